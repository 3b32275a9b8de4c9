// The bridge status block of the device record: each half lands in its own
// fields and leaves the other's alone; signal and noise lose the bridge's
// offset; MACs and addresses become their texts; a text longer than its
// field is cut to the field, never past it; a reset keeps the block.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_cpe_status.h"

namespace {

IPCCpeWdsStatus BlockOf(const IPCDEVICE& d) {
  IPCCpeWdsStatus block;
  d.GetCPEWdsStatus(&block);
  return block;
}

TEST(DeviceCpeStatus, EachHalfFillsItsFieldsBounded) {
  const std::string longText(400, 'L');
  struct Case {
    const char* name;
    int32_t signal, noise;
    const char* linkTime;
    const char* ssid;
    int64_t mac;
    const char* alias;
    uint32_t ip, mask;
    int32_t signalDbm, noiseDbm;
    std::string expectedTime, expectedSsid, expectedMac, expectedPeer, expectedAlias, expectedIp, expectedMask;
  } cases[] = {
      {"plain", 68, 25, "3600", "bridge-link", 0x020A0B000201LL, "Bridge near end", 0x7F000001u, 0xFF000000u, -52, -95,
       "3600", "bridge-link", "02-0A-0B-00-02-01", "02-0A-0B-00-02-02", "Bridge near end", "127.0.0.1", "255.0.0.0"},
      {"texts past their fields", 0, 200, longText.c_str(), longText.c_str(), -1LL, longText.c_str(), 0xFFFFFFFFu, 0u,
       -120, 80, std::string(IPC_CPE_LINK_TIME_TEXT_SIZE - 1, 'L'), std::string(IPC_CPE_SSID_TEXT_SIZE - 1, 'L'),
       "FF-FF-FF-FF-FF-FF", "00-00-00-00-00-00", std::string(IPC_CPE_ALIAS_TEXT_SIZE - 1, 'L'), "255.255.255.255",
       "0.0.0.0"},
      {"null texts", 120, 120, nullptr, nullptr, 0, nullptr, 0u, 0u, 0, 0, "", "", "00-00-00-00-00-00",
       "00-00-00-00-00-01", "", "0.0.0.0", "0.0.0.0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IPCDEVICE* d = new IPCDEVICE();
    IPCCpeLinkReading link = {{1, k.signal, k.noise, 98, 300, 270, 30}, k.linkTime, k.mac + 1, k.ssid, k.mac};
    d->SetCPEWdsStatus(link);
    IPCCpeWdsStatus block = BlockOf(*d);
    EXPECT_EQ(1, block.connectStatus);
    EXPECT_EQ(k.signalDbm, block.signalDbm);
    EXPECT_EQ(k.noiseDbm, block.noiseDbm);
    EXPECT_EQ(98, block.ccq);
    EXPECT_EQ(300, block.txRate);
    EXPECT_EQ(270, block.rxRate);
    EXPECT_EQ(30, block.ackNumber);
    EXPECT_EQ(k.expectedTime, block.linkTime);
    EXPECT_EQ(k.expectedSsid, block.linkSsid);
    EXPECT_EQ(k.expectedMac, block.linkBssid);
    EXPECT_EQ(k.expectedPeer, block.peerLanMac);
    // The WAN half is not written yet.
    EXPECT_STREQ("", block.alias);
    EXPECT_STREQ("", block.wanIp);
    d->SetCPEWanStatus(k.alias, k.ip, k.mask);
    block = BlockOf(*d);
    EXPECT_EQ(k.expectedAlias, block.alias);
    EXPECT_EQ(k.expectedIp, block.wanIp);
    EXPECT_EQ(k.expectedMask, block.wanNetmask);
    // ... and it left the link half as it was.
    EXPECT_EQ(k.signalDbm, block.signalDbm);
    EXPECT_EQ(k.expectedSsid, block.linkSsid);
    // A reset of the record keeps the block.
    d->Reset();
    EXPECT_EQ(k.expectedAlias, BlockOf(*d).alias);
    IPCDEVICE::Release(d);
  }
}

}  // namespace
