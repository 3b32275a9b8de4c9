// A wireless bridge's onboarding requests: what each builder sends to the
// far unit (unwrapped from the bridge's forward) for each band choice, the
// refusals, and what the readers take from an answer; and the onboarding
// device's connection status request and read.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <cjson/cJSON.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/requests/onboarding/qzwcommhlipc_cpe_records.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// The inner request a forward to the far unit carries, URL-decoded; the
// body itself when it is no forward.
std::string CpeOnbFarRequest(const std::string& body) {
  cJSON* root = cJSON_Parse(body.c_str());
  if (root == nullptr) return body;
  cJSON* content = cJSON_GetObjectItemCaseSensitive(root, "content");
  // A body that is no JSON or has no content text comes back as it is, which lets the connect
  // status row go through the same check as the forwards.
  std::string out = body;
  if (cJSON_IsString(content)) {
    out.clear();
    const char* s = content->valuestring;
    for (size_t i = 0; s[i] != '\0'; ++i) {
      // Takes an escape when both characters after % exist, tested left to right so the read stops
      // at the terminator. "%7B" becomes "{", i moves on by 2 and the loop steps past the last
      // digit. A cut-off escape is copied as plain text.
      if (s[i] == '%' && s[i + 1] != '\0' && s[i + 2] != '\0') {
        char hex[3] = {s[i + 1], s[i + 2], 0};
        out += (char)strtol(hex, nullptr, 16);
        i += 2;
      } else {
        out += s[i];
      }
    }
  }
  cJSON_Delete(root);
  return out;
}

// A refused row has a null comm and a null inner: the build must return a negative id and leave
// the queue empty.
struct CpeOnbBuildCase {
  const char* name;
  std::function<int(QZWCOMMHLIPC*)> build;
  const char* comm;   // the comm the near unit receives; null: refused, nothing queued
  const char* inner;  // the request the far unit receives
};

TEST(CpeOnboardingRequests, EachBuilderAndWhatTheFarUnitReceives) {
  // Static, so the lambdas can use both settings without capturing them. The empty key makes an
  // open link: encryption "0" and no key entry. With link-key-1, encryption is "1" and the key
  // comes first.
  static const QZWCPEWdsSettings_s open = {"far-link", ""};
  static const QZWCPEWdsSettings_s keyed = {"far-link", "link-key-1"};
  // The inner requests are compared as text, so the order of keys counts, 2.4 GHz before 5 GHz
  // when both bands are asked for. Scan start sends an empty object, while scan stop and motor
  // search send the text "null". The rows with no band chosen expect a refusal, except motor
  // search, which goes out with an empty wireless object.
  const CpeOnbBuildCase cases[] = {
      {"WDS link, open, 5 GHz",
       [](QZWCOMMHLIPC* d) { return d->CPESetWdsConfig(&open, 1, nullptr, kDirect); }, "forward",
       R"({"method":"set","wireless":{"wlan_wds_5g":{"ssid":"far-link","encryption":"0","enable":"1","locktoap":"0","auto_distance":"1"}}})"},
      {"WDS link, keyed, 2.4 GHz",
       [](QZWCOMMHLIPC* d) { return d->CPESetWdsConfig(&keyed, 0, nullptr, kDirect); }, "forward",
       R"({"method":"set","wireless":{"wlan_wds_2g":{"key":"link-key-1","ssid":"far-link","encryption":"1","enable":"1","locktoap":"0","auto_distance":"1"}}})"},
      {"distance, both bands",
       [](QZWCOMMHLIPC* d) { return d->CPESetWdsDistance(1, 30, 1, 1, nullptr, kDirect); }, "forward",
       R"({"method":"set","wireless":{"wlan_wds_2g":{"auto_distance":"1","ack_number":"30"},"wlan_wds_5g":{"auto_distance":"1","ack_number":"30"}}})"},
      {"distance, 5 GHz", [](QZWCOMMHLIPC* d) { return d->CPESetWdsDistance(0, 12, 0, 1, nullptr, kDirect); },
       "forward", R"({"method":"set","wireless":{"wlan_wds_5g":{"auto_distance":"0","ack_number":"12"}}})"},
      {"distance, no band", [](QZWCOMMHLIPC* d) { return d->CPESetWdsDistance(0, 12, 0, 0, nullptr, kDirect); },
       nullptr, nullptr},
      {"motor scan start, 5 GHz", [](QZWCOMMHLIPC* d) { return d->CPEStartMotorScan(0, 1, nullptr, kDirect); },
       "forward", R"({"method":"do","wireless":{"wlan_motor_start_scan_5g":{}}})"},
      {"motor scan start, both", [](QZWCOMMHLIPC* d) { return d->CPEStartMotorScan(1, 1, nullptr, kDirect); },
       "forward", R"({"method":"do","wireless":{"wlan_motor_start_scan_2g":{},"wlan_motor_start_scan_5g":{}}})"},
      {"motor scan start, none", [](QZWCOMMHLIPC* d) { return d->CPEStartMotorScan(0, 0, nullptr, kDirect); },
       nullptr, nullptr},
      {"motor scan stop, 5 GHz", [](QZWCOMMHLIPC* d) { return d->CPEStopMotorScan(0, 1, nullptr, kDirect); },
       "forward", R"({"method":"do","wireless":{"wlan_motor_stop_scan_5g":"null"}})"},
      {"motor scan stop, none", [](QZWCOMMHLIPC* d) { return d->CPEStopMotorScan(0, 0, nullptr, kDirect); },
       nullptr, nullptr},
      {"motor search, 5 GHz", [](QZWCOMMHLIPC* d) { return d->CPEMotorSearch(0, 1, nullptr, kDirect); }, "forward",
       R"({"method":"do","wireless":{"wlan_motor_search_5g":"null"}})"},
      {"motor search, none: still sent", [](QZWCOMMHLIPC* d) { return d->CPEMotorSearch(0, 0, nullptr, kDirect); },
       "forward", R"({"method":"do","wireless":{}})"},
      {"motor scan list, 5 GHz",
       [](QZWCOMMHLIPC* d) { return d->CPEGetMotorScanResult(0, 1, nullptr, kDirect); }, "forward", R"({"method":"get","wireless":{"table":["wlan_motor_scan_5g"]}})"},
      {"fresh scan list, both", [](QZWCOMMHLIPC* d) { return d->CPEGetFreshScanList(1, 1, nullptr, kDirect); },
       "forward", R"({"method":"get","wireless":{"table":["wlan_fresh_scanlist_2g","wlan_fresh_scanlist_5g"]}})"},
      {"fresh scan list, none", [](QZWCOMMHLIPC* d) { return d->CPEGetFreshScanList(0, 0, nullptr, kDirect); },
       nullptr, nullptr},
      {"search result, 5 GHz",
       [](QZWCOMMHLIPC* d) { return d->CPEGetMotorSearchResult(0, 1, nullptr, kDirect); }, "forward", R"({"method":"get","wireless":{"name":["motor_search_result_5g"]}})"},
      {"search result, none", [](QZWCOMMHLIPC* d) { return d->CPEGetMotorSearchResult(0, 0, nullptr, kDirect); },
       nullptr, nullptr},
      {"connect status", [](QZWCOMMHLIPC* d) { return d->GetConnectStatus(nullptr, kDirect); }, "onboarding", R"({"method":"do","onboarding":{"get_connect_status":{}}})"},
  };
  for (const CpeOnbBuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    // New objects for each row, so a request left in the queue by one cannot pass for the next
    // one's.
    ipckit::Objects o(false, false);
    const int id = c.build(o.device.get());
    ipckit::Queued q;
    // Taken before the refusal is judged, since a builder that fails must not have queued a
    // request either.
    const bool queued = ipckit::TakeQueued(o.device->GetComm(), &q);
    if (c.comm == nullptr) {
      EXPECT_LT(id, 0);
      EXPECT_FALSE(queued) << q.body;
      continue;
    }
    ASSERT_GT(id, 0);
    ASSERT_TRUE(queued);
    EXPECT_EQ(c.comm, q.comm);
    EXPECT_EQ(c.inner, CpeOnbFarRequest(q.body));
  }
}

// One answer holding both bands' lists, the search results and a wait.
const char kCpeOnbWirelessAnswer[] =
    R"({"error_code": 0, "wireless": {)"
    R"("wlan_motor_scan_2g": [{"wlan_motor_scan_2g_1": {"ssid": "far-2g", "bssid": "02-0A-0B-20-00-01",)"
    R"( "encryption": "1", "rssi": "-61", "snr": "20", "noise": "-90", "signal": "55", "tdma_enable": "0",)"
    R"( "device_name": "B-2"}}],)"
    R"( "wlan_motor_scan_5g": [{"wlan_motor_scan_5g_1": {"ssid": "far-5a", "bssid": "02-0A-0B-50-00-01",)"
    R"( "encryption": "1", "rssi": "-52", "snr": "31", "noise": "-95", "signal": "70", "tdma_enable": "1",)"
    R"( "device_name": "B-5"}}, {"wlan_motor_scan_5g_2": {"bssid": "02-0A-0B-50-00-02", "encryption": "0",)"
    R"( "rssi": "-77", "snr": "9", "noise": "-92", "signal": "30", "tdma_enable": "0", "device_name": ""}}],)"
    R"( "motor_search_result_5g": {"monitor_search_res": "-50243"},)"
    R"( "motor_search_result_2g": {"monitor_search_res": "0"}}})";
// Asks for both bands and both searches at once, so one answer serves each read below. The fresh
// lists are left out and must count 0.
const char kCpeOnbAllLists[] =
    "wlan_motor_scan_2g wlan_motor_scan_5g motor_search_result_2g motor_search_result_5g";

struct CpeOnbScanRead {
  const char* name;
  // 1 picks the 2.4 GHz list here, while CPESetWdsConfig and the search result read take 1 for 5
  // GHz.
  int is2g;
  int count;
  const char* firstSsid;
  // The dashed text read as one hex number: 02-0A-0B-20-00-01 is 0x020A0B200001, too wide for 32
  // bits.
  int64_t firstBssid;
  int32_t firstRssi, firstTdma;
  const char* lastName;
};

TEST(CpeOnboardingRequests, TheScanListOfEachBandAndTheSearchAndWaitReads) {
  const CpeOnbScanRead cases[] = {
      {"2.4 GHz list (band flag set)", 1, 1, "far-2g", 0x020A0B200001LL, -61, 0, "B-2"},
      {"5 GHz list, a hidden network last", 0, 2, "far-5a", 0x020A0B500001LL, -52, 1, ""},
  };
  for (const CpeOnbScanRead& c : cases) {
    SCOPED_TRACE(c.name);
    ipckit::Objects o(false, false);
    const int id =
        o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, kCpeOnbAllLists, 15000, "wireless", &o.replies.q, -1, kDirect);
    ASSERT_GT(id, 0);
    // The answer has to be in before the reads, which find it by the request's id. Its numbers are
    // texts and come out as integers, "-61" as -61.
    ASSERT_EQ(5, ipckit::Answer(o.device->GetComm(), id, kCpeOnbWirelessAnswer));
    // The 1 before is2g picks the motor scan lists, and a 0 there the fresh ones.
    ASSERT_EQ(c.count, o.device->CPEScanListCount(id, 1, c.is2g));
    // Room for two, the longest list in the answer. The second 5 GHz entry has no ssid and an
    // empty device name, yet it counts as an entry.
    QZWCPEScanEntry_s entries[2] = {};
    EXPECT_EQ(0, o.device->OnCPEGetScanList(entries, c.count, 1, c.is2g, id));
    EXPECT_STREQ(c.firstSsid, entries[0].ssid);
    EXPECT_EQ(c.firstBssid, entries[0].bssid);
    EXPECT_EQ(c.firstRssi, entries[0].rssi);
    EXPECT_EQ(c.firstTdma, entries[0].tdmaEnable);
    EXPECT_STREQ(c.lastName, entries[c.count - 1].deviceName);
    // The fresh lists are not in this answer.
    EXPECT_EQ(0, o.device->CPEScanListCount(id, 0, c.is2g));
    // Starts at a value the answer does not hold, so a read that wrote nothing would show. Band 1
    // gives -50243, which is QZW_CPE_SEARCH_RUNNING, and band 0 gives 0.
    int value = 7;
    EXPECT_EQ(0, o.device->OnCPEGetMotorSearchResult(&value, 1, id));
    EXPECT_EQ(QZW_CPE_SEARCH_RUNNING, value);
    EXPECT_EQ(0, o.device->OnCPEGetMotorSearchResult(&value, 0, id));
    EXPECT_EQ(0, value);
  }
  // The wait of a command's answer (asked directly: the forward is the
  // send path's, tested with it).
  for (auto read : {&QZWCOMMHLIPC::OnCPEConnectWaitTime, &QZWCOMMHLIPC::OnCPEScanWaitTime,
                    &QZWCOMMHLIPC::OnCPEWaitTime}) {
    ipckit::Objects o(false, false);
    const int id = o.device->SendDeviceRequest(QZWCOMM_METHOD_DO, "wlan_motor_start_scan_5g", 15000, "wireless",
                                               &o.replies.q, -1, kDirect);
    ASSERT_GT(id, 0);
    ASSERT_EQ(5, ipckit::Answer(o.device->GetComm(), id, R"({"error_code": 0, "wireless": {"wait_time": "45"}})"));
    int seconds = 0;
    // The three readers share one signature and take the same wait_time, so they are called
    // through a member pointer.
    EXPECT_EQ(0, (o.device.get()->*read)(&seconds, id));
    EXPECT_EQ(45, seconds);
  }
  ipckit::Objects o(false, false);
  // These calls need no request: a null output is answered with -1, while id 1 was never issued by
  // this device.
  EXPECT_EQ(-1, o.device->OnCPEGetScanList(nullptr, 1, 1, 0, 1));
  EXPECT_EQ(-1, o.device->OnCPEGetMotorSearchResult(nullptr, 1, 1));
  EXPECT_EQ(-1, o.device->OnCPEWaitTime(nullptr, 1));
  EXPECT_EQ(-1, o.device->OnGetConnectStatus(1, nullptr));
}

TEST(CpeOnboardingRequests, TheConnectStatusRead) {
  struct Case {
    const char* answer;
    int read, status;
  } cases[] = {
      {R"({"error_code": 0, "onboarding": {"status": "2"}})", 0, 2},
      {R"({"error_code": 0, "onboarding": {"status": "-3"}})", 0, -3},
      {R"({"error_code": 0, "onboarding": {}})", -1, 99},
  };
  // A negative status is a value from the device, not a failure: "-3" reads as -3 with success.
  // Callers must judge the return before the status.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ipckit::Objects o(false, false);
    const int id = o.device->GetConnectStatus(&o.replies.q, kDirect);
    ASSERT_GT(id, 0);
    ASSERT_EQ(5, ipckit::Answer(o.device->GetComm(), id, c.answer));
    // 99 is in none of the answers, so it shows that a reply without a status leaves the output
    // untouched.
    int status = 99;
    // Folds a nonzero return into -1, as the test asks whether the read failed and not with which
    // code.
    EXPECT_EQ(c.read, o.device->OnGetConnectStatus(id, &status) != 0 ? -1 : 0);
    EXPECT_EQ(c.status, status);
  }
}

}  // namespace
