// The stand-in device's onboarding devices against a plain client: a camera
// on its own access point (scan, the send of a network, its connection
// status as it advances to success, to a wrong key or never), a wireless
// bridge with its far unit (link, LAN, WAN, antenna scans and searches) and
// the maker's router answering its Wi-Fi settings through the passthrough.
#include <string>
#include <vector>

#include "tests/peers/device/device_peer_fixture.h"

namespace devicepeer {
namespace {

// Session() is given this one password for all the camera variants, and the next one for all the
// bridge variants, so the fixture files of each kind have to agree with it.
constexpr char kOnboardPassword[] = "Onboard-pass-15";
constexpr char kBridgePassword[] = "Bridge-pass-1";
// Sending this is not neutral: the device moves its connection status on by request, so one more
// send anywhere in a test shifts the expected sequence.
constexpr char kConnectStatus[] = R"({"method":"do","onboarding":{"get_connect_status":"null"}})";

// Each test gets a fixture object of its own and so a newly started peer with all the devices,
// which lets a test change networks or addresses without disturbing the next one.
class DevicePeerOnboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each row is a device name and its fixture file. The devices have to be added before Start,
    // which fails when there are none.
    for (const char* const* d : kDevices) peer_.AddDevice(d[0], d[1]);
    ASSERT_TRUE(peer_.Start()) << peer_.Error();
  }

  // The HTTP status is 200 even when the device refuses, as the refusal is in the body's
  // error_code. A body that doesn't parse gives a null pointer, which IntAt reads as 1 and TextAt
  // as empty text.
  JsonPtr Ask(const std::string& device, const std::string& path, const std::string& body) {
    devwire::Reply r = devwire::Post(peer_.Port(device), path, body);
    EXPECT_EQ(200, r.status) << device;
    return Parse(r.body);
  }
  // The session path of a keyed login with the onboarding login's user name.
  std::string Session(const std::string& device, const std::string& password) {
    // The user name is "login" here, where the other devices' tests use "admin". After a refused
    // login the token is empty and the path becomes /stok=/ds, so the test goes on and its later
    // checks fail as well.
    JsonPtr r = Ask(device, "/", LoginBody("login", 1, Encode(peer_, password)));
    EXPECT_EQ(0, IntAt(r.get(), {"error_code"})) << device;
    return "/stok=" + TextAt(r.get(), {"stok"}) + "/ds";
  }
  // The inner reply of a request to the bridge's far unit.
  JsonPtr Far(const std::string& device, const std::string& ds, const std::string& inner) {
    // The inner request travels as a JSON string, not as a nested object: {"a":1} goes out as
    // "{\"a\":1}". The far unit's answer comes back as text in the same way and is parsed a second
    // time. The error_code checked here is that of the forwarding alone, so callers check the
    // inner one themselves.
    JsonPtr r = Ask(device, ds, R"({"method":"forward","destination":"cpe","content":)" + Quote(inner) + "}");
    EXPECT_EQ(0, IntAt(r.get(), {"error_code"}));
    return Parse(TextAt(r.get(), {"content"}));
  }

  static constexpr const char* kDevices[][2] = {{"cam", "camera-onboard.json"},
                                                {"wrong", "camera-onboard-wrong-key.json"},
                                                {"nolink", "camera-onboard-no-link.json"},
                                                {"slow", "camera-onboard-slow.json"},
                                                {"crowd", "camera-onboard-crowded.json"},
                                                {"br", "bridge-onboard.json"},
                                                {"stuck", "bridge-search-stuck.json"},
                                                {"fails", "bridge-search-fails.json"},
                                                {"old", "bridge-v09.json"},
                                                {"router", "router.json"},
                                                {"open", "router-open.json"},
                                                {"hidden", "camera-onboard-hidden.json"},
                                                {"newer", "router-newer-caps.json"},
                                                {"v10", "bridge-v10.json"},
                                                {"nowait", "bridge-scan-no-wait.json"}};
  kit::DevicePeer peer_;
};

// The loop in SetUp binds a reference to the array, which before C++17 needs this definition
// outside the class. From C++17 on the member is inline and the line is a permitted redeclaration.
constexpr const char* DevicePeerOnboardTest::kDevices[][2];

// ---- the camera ----

TEST_F(DevicePeerOnboardTest, CameraScansOnItsOwnAccessPoint) {
  struct Case {
    const char* device;
    int rows;
  } cases[] = {{"cam", 5}, {"crowd", 80}, {"hidden", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    JsonPtr r = Ask(c.device, Session(c.device, kOnboardPassword), R"({"method":"do","onboarding":{"scan":{}}})");
    EXPECT_EQ(0, IntAt(r.get(), {"error_code"}));
    const cJSON* list = At(r.get(), {"onboarding", "ap_list"});
    // The assertion stops the test here when the list is missing, before its rows are counted.
    ASSERT_TRUE(cJSON_IsArray(list));
    EXPECT_EQ(c.rows, cJSON_GetArraySize(list));
  }
  JsonPtr r = Ask("cam", Session("cam", kOnboardPassword), R"({"method":"do","onboarding":{"scan":{}}})");
  // Each row is wrapped in an object whose key counts from 1 while the array counts from 0: index
  // 0 holds ap_list_1, and index 2, read below, holds ap_list_3.
  const cJSON* first = At(cJSON_GetArrayItem(At(r.get(), {"onboarding", "ap_list"}), 0), {"ap_list_1"});
  EXPECT_EQ("home-net", TextAt(first, {"ssid"}));
  EXPECT_EQ("02-0A-0B-20-00-01", TextAt(first, {"bssid"}));
  // The signal strength is sent as text. A JSON number would read as an empty string through
  // TextAt.
  EXPECT_EQ("-48", TextAt(first, {"rssi"}));
  const cJSON* longest = At(cJSON_GetArrayItem(At(r.get(), {"onboarding", "ap_list"}), 2), {"ap_list_3"});
  // 32 bytes is the longest SSID that Wi-Fi allows, so this row shows that a name of full length
  // comes through uncut.
  EXPECT_EQ(std::string(32, 'S'), TextAt(longest, {"ssid"}));
}

TEST_F(DevicePeerOnboardTest, ConnectStatusAdvancesPerRequest) {
  struct Case {
    const char* device;
    // The length of this list is also the number of status requests the test sends.
    std::vector<int> statuses;  // of the requests in order
    const char* connectTime;
  } cases[] = {
      {"cam", {1, 1, 0, 0}, "3"},
      {"wrong", {1, 1, -1, -1}, "3"},
      {"nolink", {1, 1, 1, 1, 1}, "3"},
      {"slow", {1, 1, 0}, "20500"},
  };
  // All four cameras are sent the same network and key, so the outcome comes from each device's
  // fixture and not from what the client sends. For "cam" the first two requests answer 1, the
  // third answers 0 and the fourth shows that the 0 stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string ds = Session(c.device, kOnboardPassword);
    JsonPtr sent =
        Ask(c.device, ds, R"({"method":"do","onboarding":{"connect":{"ssid":"home-net","password":"x","auth":"3"}}})");
    EXPECT_EQ(0, IntAt(sent.get(), {"error_code"}));
    // The time is text in the reply and differs by device: "slow" announces 20500 where the others
    // announce 3.
    EXPECT_EQ(c.connectTime, TextAt(sent.get(), {"onboarding", "connect_time"}));
    EXPECT_EQ("02-0A-0B-00-03-01", TextAt(sent.get(), {"onboarding", "mac"}));
    std::vector<int> seen;
    // The loop needs no sleep because the status depends on the number of requests and not on time
    // passed. The temporary reply lives until the end of the whole expression, so the pointer into
    // it stays valid while IntAt reads it.
    for (size_t i = 0; i < c.statuses.size(); ++i)
      seen.push_back(IntAt(Ask(c.device, ds, kConnectStatus).get(), {"status"}));
    // Comparing whole sequences prints all the statuses on a failure, which shows at which request
    // the device went another way.
    EXPECT_EQ(c.statuses, seen);
  }
}

TEST_F(DevicePeerOnboardTest, ExitsItsAccessPointAndTakesAStaticAddress) {
  const std::string ds = Session("cam", kOnboardPassword);
  // What it is, by either kind of the question.
  JsonPtr info = Ask("cam", ds, R"({"method":"get","device_info":{"name":["info"]},"system":{"name":["basic"]}})");
  EXPECT_EQ("C-230W", TextAt(info.get(), {"device_info", "info", "device_model"}));
  EXPECT_EQ("New camera", TextAt(info.get(), {"system", "basic", "dev_name"}));
  EXPECT_EQ(0,
            IntAt(Ask("cam", ds, R"({"method":"do","wlan":{"set_ap_status":{"status":"0"}}})").get(), {"error_code"}));
  // The address as dotted text or as its 32-bit number, first octet highest.
  struct Case {
    const char* device;
    // This is raw JSON pasted into the body, so the text form carries its own quotes and the
    // number form has none.
    const char* ipaddr;
  } cases[] = {{"cam", R"("127.0.0.5")"}, {"wrong", "2130706437"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string session = Session(c.device, kOnboardPassword);
    JsonPtr set = Ask(c.device, session,
                      std::string(R"({"method":"set","protocol":{"wan":{"wan_type":"static"},"static":{"ipaddr":)") +
                          c.ipaddr + R"(,"netmask":"255.0.0.0"}}})");
    // The reply still arrives where the request was sent, so the device has to answer first and
    // move afterwards.
    EXPECT_EQ(0, IntAt(set.get(), {"error_code"}));
    // The next request finds the camera at its new address only.
    EXPECT_EQ(0, devwire::Post(peer_.Port(c.device), session, kConnectStatus).status);
  }
}

// ---- the bridge ----

TEST_F(DevicePeerOnboardTest, BridgeAnswersTheLinkRequestsThroughItsFarUnit) {
  const std::string ds = Session("br", kBridgePassword);
  struct Case {
    const char* name;
    std::string inner;
    // The path that has to be present in the inner reply. It is walked from the top, one key for
    // each level.
    std::vector<std::string> field;
    // Empty means that only the presence of the field is checked, as for wait_time, whose amount
    // is left open.
    std::string value;
  };
  // The cases run in this order on one device and one session. The first one stores the network
  // name that is read back after the loop, so it can't be dropped or moved to another device
  // alone.
  const std::vector<Case> cases = {
      {"link settings",
       R"({"method":"set","wireless":{"wlan_wds_5g":{"ssid":"site-a-5G","key":"k","encryption":"1",)"
       R"("enable":"1","locktoap":"0","auto_distance":"1"}}})",
       {"wait_time"},
       ""},
      {"distance",
       R"({"method":"set","wireless":{"wlan_wds_2g":{"auto_distance":"0","ack_number":"40"},)"
       R"("wlan_wds_5g":{"auto_distance":"0","ack_number":"40"}}})",
       {"error_code"},
       ""},
      {"start motor scan", R"({"method":"do","wireless":{"wlan_motor_start_scan_5g":"null"}})", {"wait_time"}, ""},
      {"stop motor scan",
       R"({"method":"do","wireless":{"null":{"wlan_motor_stop_scan_5g":"null"}}})",
       {"error_code"},
       ""},
      {"motor search", R"({"method":"do","wireless":{"null":{"wlan_motor_search_5g":"null"}}})", {"wait_time"}, ""},
      {"motor scan list",
       R"({"method":"get","wireless":{"name":["wlan_motor_scan_5g"]}})",
       {"wireless", "wlan_motor_scan_5g"},
       ""},
      {"link and LAN status",
       R"({"method":"get","wireless":{"name":["wlan_wds_5g","wlan_wds_5g_status"]},"network":{"name":["lan"]}})",
       {"wireless", "wlan_wds_5g_status", "conn_time"},
       "3600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonPtr r = Far("br", ds, c.inner);
    EXPECT_EQ(0, IntAt(r.get(), {"error_code"}));
    const cJSON* v = At(r.get(), c.field);
    // At returns null as soon as a key on the path is missing, so this one check covers every
    // level of it.
    ASSERT_NE(nullptr, v);
    if (!c.value.empty()) {
      EXPECT_EQ(c.value, TextAt(r.get(), c.field));
    }
  }
  JsonPtr link = Far("br", ds, R"({"method":"get","wireless":{"name":["wlan_wds_5g"]},"network":{"name":["lan"]}})");
  EXPECT_EQ("site-a-5G", TextAt(link.get(), {"wireless", "wlan_wds_5g", "ssid"}));  // the set took
  EXPECT_EQ("02-0A-0B-00-02-01", TextAt(link.get(), {"wireless", "wlan_wds_5g", "bssid"}));
  EXPECT_EQ("02-0A-0B-00-02-02", TextAt(link.get(), {"network", "lan", "macaddr"}));
  EXPECT_EQ(nullptr, At(link.get(), {"wireless", "wlan_wds_5g", "wait_time"}));  // only a set's answer has it
  // The near unit's own WAN and system state, asked directly.
  JsonPtr near = Ask("br", ds, R"({"method":"get","network":{"name":["wan_status"]},"system":{"name":["sys"]}})");
  EXPECT_EQ("1", TextAt(near.get(), {"network", "wan_status", "link_status"}));
  EXPECT_EQ("B5-000201", TextAt(near.get(), {"system", "sys", "hostname"}));
}

TEST_F(DevicePeerOnboardTest, AntennaSearchResultAdvancesPerRequest) {
  struct Case {
    const char* device;
    // The expected text of each named request in order. "br" changes to 0 at its third request and
    // stays there, "fails" changes to -50240 at its second, and "stuck" does not change within its
    // three.
    std::vector<std::string> results;
  } cases[] = {
      {"br", {"-50243", "-50243", "0", "0"}},
      {"stuck", {"-50243", "-50243", "-50243"}},
      {"fails", {"-50243", "-50240", "-50240"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string ds = Session(c.device, kBridgePassword);
    // A whole-module get shows where the search stands and does not advance it.
    JsonPtr whole = Far(c.device, ds, R"({"method":"get","wireless":{}})");
    EXPECT_EQ("-50243", TextAt(whole.get(), {"wireless", "motor_search_result_5g", "monitor_search_res"}));
    std::vector<std::string> seen;
    for (size_t i = 0; i < c.results.size(); ++i)
      seen.push_back(
          TextAt(Far(c.device, ds, R"({"method":"get","wireless":{"name":["motor_search_result_5g"]}})").get(),
                 {"wireless", "motor_search_result_5g", "monitor_search_res"}));
    // This also proves that the whole-module get before the loop took no step: if it had, "fails"
    // would begin with -50240 here and "br" would show -50243 only once.
    EXPECT_EQ(c.results, seen);
  }
}

TEST_F(DevicePeerOnboardTest, BridgeVersionsOfTheVariants) {
  struct Case {
    const char* device;
    // Versions are compared as text, so "1.0" has to keep its zero.
    const char* version;
  } cases[] = {{"br", "2.3"}, {"old", "0.9"}, {"v10", "1.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    JsonPtr r =
        Ask(c.device, Session(c.device, kBridgePassword), R"({"method":"get","function":{"name":["module_spec"]}})");
    EXPECT_EQ(c.version, TextAt(r.get(), {"function", "module_spec", "cpe_version"}));
  }
  // A scan that asks for no wait at all.
  JsonPtr scan = Far("nowait", Session("nowait", kBridgePassword),
                     R"({"method":"do","wireless":{"wlan_motor_start_scan_5g":"null"}})");
  // IntAt gives 1 for a missing field, so a 0 proves that wait_time is present and is a number.
  EXPECT_EQ(0, IntAt(scan.get(), {"wait_time"}));
  // The onboarding variants take the onboarding login's user name only.
  JsonPtr admin = Ask("br", "/", LoginBody("admin", 1, Encode(peer_, kBridgePassword)));
  // The password is the right one in its keyed form, so the user name alone causes the refusal.
  EXPECT_EQ(-2500, IntAt(admin.get(), {"error_code"}));
}

// ---- the router ----

TEST_F(DevicePeerOnboardTest, RouterAnswersItsWifiSettingsThroughThePassthrough) {
  // Every variant answers by the router's number, its MAC read as a number;
  // each is asked on its own port.
  const std::string number = "2242159575040";
  struct Case {
    const char* device;
    std::string ssid, key, steering;
  } cases[] = {{"router", "home-net", "Home-key-2026", "1"}, {"open", "cafe-open", "", "0"}};
  // These requests need no login: the path carries no session token, only the router's number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string inner = R"({"method":"get","wireless":{"name":["wlan_bs","wlan_host_2g"]}})";
    // The number is the MAC 02-0A-0B-20-00-00 read as one value: 0x020A0B200000 is 2242159575040.
    // The double slash is an empty path segment and belongs to the path as it is sent. The inner
    // request goes as text in "param", and the reply's "result" is text to be parsed again.
    JsonPtr r = Ask(c.device, "/api/v1/app/vms//devices/" + number,
                    "{\"param\":" + Quote(inner) + ",\"timeout\":15000}");
    EXPECT_EQ(0, IntAt(r.get(), {"error_code"}));
    JsonPtr in = Parse(TextAt(r.get(), {"result"}));
    EXPECT_EQ(c.ssid, TextAt(in.get(), {"wireless", "wlan_host_2g", "ssid"}));
    EXPECT_EQ(c.key, TextAt(in.get(), {"wireless", "wlan_host_2g", "key"}));
    EXPECT_EQ(c.steering, TextAt(in.get(), {"wireless", "wlan_bs", "bs_enable"}));
    JsonPtr caps = Parse(TextAt(
        Ask(c.device, "/api/v1/app/vms//devices/" + number,
            "{\"param\":" + Quote(R"({"method":"get","function":{"name":["module_spec"]}})") + ",\"timeout\":15000}")
            .get(),
        {"result"}));
    // The capability has to agree with the setting read above: "router" gives 1 for both and
    // "open" gives 0 for both.
    EXPECT_EQ(c.steering, TextAt(caps.get(), {"function", "module_spec", "wlan_bs"}));
  }
  // A router of the newer capability section only refuses the older one.
  const std::string path = "/api/v1/app/vms//devices/" + number;
  JsonPtr old = Parse(TextAt(
      Ask("newer", path, "{\"param\":" + Quote(R"({"method":"get","function":{"name":["module_spec"]}})") + "}").get(),
      {"result"}));
  // The refusal is in the inner reply, the text under "result". The code is the one the recorder
  // gives for a section it doesn't have.
  EXPECT_EQ(-40106, IntAt(old.get(), {"error_code"}));
  JsonPtr newer = Parse(TextAt(
      Ask("newer", path, "{\"param\":" + Quote(R"({"method":"get","function":{"name":["new_module_spec"]}})") + "}")
          .get(),
      {"result"}));
  EXPECT_EQ("1", TextAt(newer.get(), {"function", "new_module_spec", "wlan_bs"}));
}

}  // namespace
}  // namespace devicepeer
