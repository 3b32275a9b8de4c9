// orvex-test-label: tsan
// The static WAN address end to end through the started app context
// against the stand-in camera: the set goes out, the camera takes the new
// address, and the record follows it there (its address, a new request
// object, online) so that the next request reaches the camera at its new
// address while the old one no longer answers. A loopback address is a
// device's own only where the deployment allows it (the stand-in lives
// on loopback); without that setting it is refused and nothing is sent.
#include <gtest/gtest.h>
#include "engine/device/ipc_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "engine/comm/comm_value_check.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const int64_t kWanCamId = 0x020A0B000001;
const IPCDeviceId kWanCam{kWanCamId, IPC_LIST_LOCAL, -1};
const char kNewAddress[] = "127.0.0.2";

// Whether something listens on address:port.
bool Listening(const char* address, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in to;
  memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &to.sin_addr);
  const bool open = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
  close(fd);
  return open;
}

class WanStaticEndToEnd : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    // The camera may take a second loopback address.
    ASSERT_TRUE(peer.WriteFixture("camera-moves.json",
                                  R"({"includes": ["modules/camera", "camera.json"], "addresses": ["127.0.0.1", "127.0.0.2"]})"));
    peer.AddDevice("cam", "camera-moves.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
    cam = taskkit::ListServedDevice(ctx.get(), peer.Port("cam"), kWanCam, 0, "Cam-pass-1");
    // The list alone holds the record, as for a device the user added: a
    // record someone else holds keeps its request object until it is free,
    // and the move to the new address would wait for the test's own hold.
    if (cam != nullptr) IPCDEVICE::Release(cam);
  }
  void TearDown() override {
    CommSetLoopbackHostsAllowed(0);
    StartedEngine::TearDown();
    peer.Stop();
  }
  int Sets() {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam")) n += taskkit::Has(r.body, "\"static\"") ? 1 : 0;
    return n;
  }
  std::string Address() {
    return taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return std::string(d->GetIP()); });
  }

  kit::DevicePeer peer;
  IPCDEVICE* cam = nullptr;  // the list holds it
};

QZWWanStatic_s StaticAddress(const char* address) {
  QZWWanStatic_s s;
  memset(&s, 0, sizeof(s));
  in_addr a;
  inet_pton(AF_INET, address, &a);
  s.ipaddr = ntohl(a.s_addr);
  s.netmask = 0xFF000000u;
  s.mtu = 1500;
  return s;
}

TEST_F(WanStaticEndToEnd, TheCameraMovesToItsNewAddressAndStaysOnlineThere) {
  CommSetLoopbackHostsAllowed(1);
  const int port = peer.Port("cam");
  const QZWWanStatic_s settings = StaticAddress(kNewAddress);
  uint32_t id = 0;
  // A session first: the set then goes out once.
  ASSERT_EQ(IPC_OK, ctx->DevReqGetDeviceNetStatus(&id, &kWanCam));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceWanStatic(&id, &kWanCam, &settings));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ(1, Sets());
  EXPECT_EQ(kNewAddress, Address());
  EXPECT_EQ(1, taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return d->GetListOnline(IPC_LIST_LOCAL); }));
  EXPECT_FALSE(Listening("127.0.0.1", port));
  EXPECT_TRUE(Listening(kNewAddress, port));
  // The next request finds the camera at its new address.
  const size_t before = peer.RequestsOf("cam").size();
  ASSERT_EQ(IPC_OK, ctx->DevReqGetDeviceNetStatus(&id, &kWanCam));
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_GT(peer.RequestsOf("cam").size(), before);
}

// No device takes a loopback address as its own: without the deployment's
// setting the address is refused before anything is sent.
TEST_F(WanStaticEndToEnd, ALoopbackAddressIsRefusedWhereTheDeploymentDoesNotAllowIt) {
  const QZWWanStatic_s settings = StaticAddress(kNewAddress);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceWanStatic(&id, &kWanCam, &settings));
  QZMESSAGE m = OneResult(id);
  EXPECT_NE(IPC_OK, m.iParam0);
  EXPECT_EQ(0, Sets());
  EXPECT_EQ("127.0.0.1", Address());
  EXPECT_TRUE(Listening("127.0.0.1", peer.Port("cam")));
}

}  // namespace
