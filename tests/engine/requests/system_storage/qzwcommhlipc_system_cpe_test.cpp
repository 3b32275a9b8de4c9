// A wireless bridge's link reads: the request each band choice sends (the
// WDS pair forwarded to the far unit, the WAN and system state asked of the
// addressed unit itself) and, row by row, what the readers take from one
// combined answer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_cpe_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

struct RequestCase {
  const char* name;
  int use2g, use5g;  // -1: the network status request
  const char* comm;  // the comm the device receives
  const char* body;
};

TEST(CpeLink, EachRequestAndTheBodyTheDeviceReceives) {
  // The WDS reads reach the far unit wrapped in a forward to "cpe" (the
  // inner request URL-encoded); the network status goes out as it is.
  const RequestCase cases[] = {
      {"5 GHz", 0, 1, "forward",
       "{\"method\":\"forward\",\"destination\":\"cpe\",\"content\":\"%7b%22method%22%3a%22get%22%2c%22wireless%22%3a%7b%22name%22%3a%5b%22wlan_wds_5g%22%2c%22wlan_wds_5g_status%22%5d%7d%2c%22network%22%3a%7b%22name%22%3a%5b%22lan%22%5d%7d%7d\"}"},
      {"both bands", 1, 1, "forward",
       "{\"method\":\"forward\",\"destination\":\"cpe\",\"content\":\"%7b%22method%22%3a%22get%22%2c%22wireless%22%3a%7b%22name%22%3a%5b%22wlan_wds_2g%22%2c%22wlan_wds_2g_status%22%2c%22wlan_wds_5g%22%2c%22wlan_wds_5g_status%22%5d%7d%2c%22network%22%3a%7b%22name%22%3a%5b%22lan%22%5d%7d%7d\"}"},
      {"neither band: the LAN side alone", 0, 0, "forward",
       "{\"method\":\"forward\",\"destination\":\"cpe\",\"content\":\"%7b%22method%22%3a%22get%22%2c%22network%22%3a%7b%22name%22%3a%5b%22lan%22%5d%7d%7d\"}"},
      {"the network status", -1, -1, "network",
       "{\"method\":\"get\",\"network\":{\"name\":[\"wan_status\"]},\"system\":{\"name\":[\"sys\"]}}"},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    ipckit::Objects o(false, false);
    const int id = c.use2g < 0 ? o.device->CPEGetNetworkStatus(&o.replies.q, kDirect)
                               : o.device->CPEGetWdsStatus(c.use2g, c.use5g, &o.replies.q, kDirect);
    ASSERT_GT(id, 0);
    ipckit::Queued q;
    ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
    // A forward goes out under its own id, the inner one returned.
    if (c.use2g < 0) {
      EXPECT_EQ(id, q.commId);
    }
    EXPECT_EQ(c.comm, q.comm);
    EXPECT_EQ(c.body, q.body);
  }
}

const char kAllSections[] =
    "[wireless wlan_wds_2g wlan_wds_2g_status wlan_wds_5g wlan_wds_5g_status [network lan wan_status ";

struct ReadCase {
  const char* name;
  const char* answer;  // the answer's sections after its error code
  int is5g;
  int configRead, statusRead, lanRead;  // the readers' results
  const char* ssid;
  int64_t bssid;
  int32_t signal, ackNumber;
  const char* connTime;
  int32_t ipMode;
  int64_t mac;
  uint32_t ipaddr;
};

TEST(CpeLink, EachAnswerAndWhatTheReadersTake) {
  const char* both =
      R"("wireless": {"wlan_wds_5g": {"ssid": "far-5", "bssid": "02-0A-0B-00-00-05"},)"
      R"( "wlan_wds_5g_status": {"connect_status": "1", "signal": "62", "noise": "25", "ccq": "98",)"
      R"( "tx_rate": "300", "rx_rate": "270", "ack_number": "40", "conn_time": "0d 01:02:03"},)"
      R"( "wlan_wds_2g": {"ssid": "far-2", "bssid": "02-0A-0B-00-00-02"},)"
      R"( "wlan_wds_2g_status": {"signal": "50", "ack_number": "7", "conn_time": "2m"}},)"
      R"( "network": {"lan": {"ip_mode": "1", "macaddr": "02-0A-0B-00-00-10", "ipaddr": "127.0.1.20",)"
      R"( "netmask": "255.255.255.0"}})";
  const ReadCase cases[] = {
      {"the 5 GHz link", both, 1, 0, 0, 0, "far-5", 0x020A0B000005LL, 62, 40, "0d 01:02:03", 1, 0x020A0B000010LL,
       0x7F000114u},
      {"the 2.4 GHz link, partly sent", both, 0, 0, -1, 0, "far-2", 0x020A0B000002LL, 50, 7, "2m", 1,
       0x020A0B000010LL, 0x7F000114u},
      {"no link and no LAN", R"("network": {"wan_status": {"link_status": "1"}})", 1, -1, -1, -1, "kept", 9, -5, -5,
       "kept", -5, 9, 5u},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ipckit::Objects o(false, false);
    // The sections of both reads asked directly, so that one answer holds
    // them (the bridge's forward is the send path's, tested with it).
    const int id = o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, kAllSections, 15000, nullptr, &o.replies.q, -1,
                                               kDirect);
    ASSERT_GT(id, 0);
    const std::string reply = std::string("{\"error_code\": 0, ") + c.answer + "}";
    EXPECT_EQ(5, ipckit::Answer(o.device->GetComm(), id, reply.c_str()));
    // What the records held before: a value the answer lacks stays.
    QZWCPEWdsConfig_s config = {"kept", 9};
    QZWCPEWdsStatus_s status = {-5, -5, -5, -5, -5, -5, -5, "kept"};
    QZWCPELanInfo_s lan = {-5, 9, 5u, 5u};
    EXPECT_EQ(c.configRead, o.device->OnCPEGetWdsConfig(&config, c.is5g, id) != 0 ? -1 : 0);
    EXPECT_EQ(c.statusRead, o.device->OnCPEGetWdsStatus(&status, c.is5g, id) != 0 ? -1 : 0);
    EXPECT_EQ(c.lanRead, o.device->OnCPEGetLanInfo(&lan, id) != 0 ? -1 : 0);
    EXPECT_STREQ(c.ssid, config.ssid);
    EXPECT_EQ(c.bssid, config.bssid);
    EXPECT_EQ(c.signal, status.signal);
    EXPECT_EQ(c.ackNumber, status.ackNumber);
    EXPECT_STREQ(c.connTime, status.connTime);
    EXPECT_EQ(c.ipMode, lan.ipMode);
    EXPECT_EQ(c.mac, lan.macaddr);
    EXPECT_EQ(c.ipaddr, lan.ipaddr);
  }
  ipckit::Objects o(false, false);
  EXPECT_EQ(-1, o.device->OnCPEGetWdsConfig(nullptr, 1, 1));
  EXPECT_EQ(-1, o.device->OnCPEGetWdsStatus(nullptr, 1, 1));
  EXPECT_EQ(-1, o.device->OnCPEGetLanInfo(nullptr, 1));
}

}  // namespace
