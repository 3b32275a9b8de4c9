// The stand-in device's wrapped forms and faults: a recorder's and a
// bridge's forward, the passthrough, each scripted fault and HTTPS with the
// test CA.
#include <string>
#include <vector>

#include "tests/peers/device/device_peer_fixture.h"

namespace devicepeer {

// Its own suite, so that it runs beside the other one.
using DevicePeerWrapTest = DevicePeerTest;

// ---- forwarding and passthrough ----

TEST_F(DevicePeerWrapTest, RecorderAndBridgeForwardToTheirDevices) {
  // Both logins come before the table because the rows' paths carry these sessions. The request
  // counts below are taken inside the loop, so the logins do not disturb them.
  const std::string nvr = Ds(Login("nvr", "Nvr-pass-1"));
  const std::string br = Ds(Login("br", "Bridge-pass-1"));
  // The inner request travels as a JSON string inside the outer one, so Quote() has to supply the
  // quotation marks and escapes around it. The percent-encoded row writes its own marks instead.
  const std::string inner = R"({"method":"get","video":{"name":["main"]}})";
  // errorCode is the outer reply's. An empty value skips the comparison of the field, and a null
  // reached marks a forward that must be refused without a second request on record.
  struct Case {
    const char* name;
    const char* device;
    std::string path;
    std::string body;
    int errorCode;
    std::vector<std::string> field;  // in the inner reply
    std::string value;
    const char* reached;
  };
  const std::vector<Case> cases = {
      {"channel 2", "nvr", nvr,
       R"({"method":"forward","destination":"ipc","channel":"2","content":)" + Quote(inner) + "}", 0,
       {"video", "main", "resolution"}, "2560*1440", "nvr/ch2"},
      {"channel 1 set", "nvr", nvr,
       R"({"method":"forward","destination":"ipc","channel":"1","content":)" +
           Quote(R"({"method":"set","image":{"common":{"brightness":"70"}}})") + "}",
       0, {"error_code"}, "", "nvr/ch1"},
      {"far bridge unit", "br", br,
       R"({"method":"forward","destination":"cpe","content":)" +
           Quote(R"({"method":"get","wireless":{"name":["wds_status_5g"]}})") + "}",
       0, {"wireless", "wds_status_5g", "signal"}, "-52", "br/cpe"},
      {"content percent-encoded", "nvr", nvr,
       R"({"method":"forward","destination":"ipc","channel":"2","content":")"
       R"(%7B%22method%22%3A%22get%22%2C%22video%22%3A%7B%22name%22%3A%5B%22main%22%5D%7D%7D"})",
       0, {"video", "main", "resolution"}, "2560*1440", "nvr/ch2"},
      {"no such channel", "nvr", nvr,
       R"({"method":"forward","destination":"ipc","channel":"7","content":)" + Quote(inner) + "}", -40107, {}, "",
       nullptr},
      {"forward needs the recorder's session", "nvr", "/stok=/ds",
       R"({"method":"forward","destination":"ipc","channel":"2","content":)" + Quote(inner) + "}", -2500, {}, "",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With 5 requests on record before a row, a delivered forward leaves 7: index 5 is the outer
    // request and the last one is what the inner device got. A refused forward leaves 6.
    const size_t before = peer_.Requests().size();
    JsonPtr r = Ask(c.device, c.path, c.body);
    EXPECT_EQ(c.errorCode, IntAt(r.get(), {"error_code"}));
    std::vector<kit::DeviceRequestSeen> seen = peer_.Requests();
    // seen[before] is read further down, so the outer request has to be on record first.
    ASSERT_GE(seen.size(), before + 1);
    if (c.reached == nullptr) {
      EXPECT_EQ(before + 1, seen.size());
      continue;
    }
    // content is text that holds a whole JSON document, hence the second parse. Its own error code
    // is separate from the outer one.
    JsonPtr content = Parse(TextAt(r.get(), {"content"}));
    ASSERT_NE(nullptr, content.get());
    EXPECT_EQ(0, IntAt(content.get(), {"error_code"}));
    // The set row has no value to compare; its effect is read back after the loop.
    if (!c.value.empty()) {
      EXPECT_EQ(c.value, TextAt(content.get(), c.field));
    }
    ASSERT_EQ(before + 2, seen.size());
    EXPECT_EQ(c.reached, seen.back().device);
    EXPECT_EQ("forward", seen.back().via);
    // The forwarded request names the outer one as its parent, which ties the two records together
    // by more than their order.
    EXPECT_EQ(seen[before].seq, seen.back().parent);
  }
  // The set reached channel 1 and stays there.
  JsonPtr r = Ask("nvr", nvr,
                  R"({"method":"forward","destination":"ipc","channel":"1","content":)" +
                      Quote(R"({"method":"get","image":{"name":["common"]}})") + "}");
  // This relies on the "channel 1 set" row having run in the loop above. The temporary document
  // lives until the end of the statement, so the raw pointer taken from it stays valid for
  // TextAt().
  EXPECT_EQ("70", TextAt(Parse(TextAt(r.get(), {"content"})).get(), {"image", "common", "brightness"}));
}

// Each row is posted to the camera's port, and the last segment of the path decides where it ends:
// 1102 at the recorder's second channel, 1001 at the camera itself, while 9999 is refused with
// -40107.
TEST_F(DevicePeerWrapTest, PassthroughReachesTheDeviceOfTheId) {
  const std::string inner = R"({"method":"get","system":{"name":["clock_status"]}})";
  struct Case {
    const char* path;
    std::string body;
    int errorCode;
    const char* reached;
  };
  // The inner request may come under param or under requestData. The deviceId "x" in the second
  // body does not change the device that the path chose.
  const Case cases[] = {
      {"/api/v1/app/vms/org-1/devices/1102", R"({"param":)" + Quote(inner) + R"(,"timeout":15000})", 0, "nvr/ch2"},
      {"/api/v1/app/vms/org-1/devices/1001", R"({"deviceId":"x","requestData":)" + Quote(inner) + "}", 0, "cam"},
      {"/api/v1/app/vms/org-1/devices/9999", R"({"param":)" + Quote(inner) + "}", -40107, nullptr},
  };
  for (const Case& c : cases) {
    JsonPtr r = Ask("cam", c.path, c.body);
    EXPECT_EQ(c.errorCode, IntAt(r.get(), {"error_code"})) << c.path;
    // A refused row has no result to parse and no delivered request to compare.
    if (c.reached == nullptr) continue;
    JsonPtr result = Parse(TextAt(r.get(), {"result"}));
    EXPECT_TRUE(cJSON_IsObject(At(result.get(), {"system", "clock_status"}))) << c.path;
    EXPECT_EQ(c.reached, peer_.Requests().back().device);
    EXPECT_EQ("passthrough", peer_.Requests().back().via);
  }
}

// The share form tells, beside the device's own reply, how the device took
// each share it names: the camera takes them, the side gate refuses them.
class DevicePeerShareTest : public ::testing::Test {
 protected:
  // Both devices are added before Start(). A fatal failure here keeps the test body from running,
  // so a failed start shows its own error and not a row of failed posts.
  void SetUp() override {
    peer_.AddDevice("cam", "camera.json");
    peer_.AddDevice("gate", "camera-share-refused.json");
    ASSERT_TRUE(peer_.Start()) << peer_.Error();
  }
  kit::DevicePeer peer_;
};

// Even the gate's row is posted to the camera's port; the id 1003 in the path takes it to the
// other device.
TEST_F(DevicePeerShareTest, AShareKnockIsCheckedPerShare) {
  const std::string knock =
      R"({"method":"do","device_share":{"update_share_info":[{"share_id":"is-1001","seq":3,)"
      R"("share_type":"korvatId","mandatory":1},{"share_id":"ss-3001","seq":7,"share_type":"social",)"
      R"("mandatory":1}]}})";
  // The order of this list matters: the rows of shareIdCheckResult are compared with it by
  // position.
  const std::string shares = R"("shareList":[{"shareId":"is-1001","subDevice":"0"},)"
                             R"({"shareId":"ss-3001","subDevice":"2"}])";
  // This is a fragment without its outer braces, so that a row can wrap it directly or place it
  // inside params. Its deviceId is the same for the camera and the gate, so it is not what selects
  // the device.
  const std::string entries = R"("deviceId":"8000A1B2C3D4E5F60000000000000001","requestData":)" + Quote(knock);
  struct Case {
    const char* name;
    const char* vmsId;
    std::string body;
    std::vector<int> checks;  // error_code of each share, in the order sent
    const char* reached;
  };
  const std::vector<Case> cases = {
      {"the camera takes both", "1001", "{" + entries + "," + shares + "}", {0, 0}, "cam"},
      {"the entries inside params", "1001", R"({"method":"passthroughForShare","params":{)" + entries + "," + shares + "}}",
       {0, 0}, "cam"},
      {"no share named", "1001", "{" + entries + "}", {}, "cam"},
      {"the side gate refuses both", "1003", "{" + entries + "," + shares + "}", {-20680, -20680}, "gate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devwire::Reply reply =
        devwire::Post(peer_.Port("cam"), std::string("/api/v1/app/vms/org-1/devices/") + c.vmsId, c.body);
    ASSERT_EQ(200, reply.status);
    JsonPtr r = Parse(reply.body);
    // Both the outer and the inner code are 0 even when the gate refuses the shares; the -20680
    // shows only in the rows of the check result.
    EXPECT_EQ(0, IntAt(r.get(), {"error_code"}));
    const std::string inner = TextAt(r.get(), {"result"});
    EXPECT_EQ(0, IntAt(Parse(inner).get(), {"error_code"})) << inner;
    // The device's reply is given twice, as the same text under result and responseData.
    EXPECT_EQ(inner, TextAt(r.get(), {"responseData"}));
    const cJSON* checks = At(r.get(), {"shareIdCheckResult"});
    // The array has to be there even when the request names no share; it is then empty, not
    // missing.
    ASSERT_TRUE(cJSON_IsArray(checks)) << reply.body;
    ASSERT_EQ(static_cast<int>(c.checks.size()), cJSON_GetArraySize(checks));
    const char* ids[] = {"is-1001", "ss-3001"};
    const char* subs[] = {"0", "2"};
    // No case lists more than two checks, so i stays within ids and subs. A case with a third
    // share needs both arrays extended.
    for (size_t i = 0; i < c.checks.size(); ++i) {
      const cJSON* row = cJSON_GetArrayItem(checks, static_cast<int>(i));
      EXPECT_EQ(ids[i], TextAt(row, {"shareId"}));
      EXPECT_EQ(subs[i], TextAt(row, {"subDevice"}));
      EXPECT_EQ(c.checks[i], IntAt(row, {"error_code"}));
    }
    const kit::DeviceRequestSeen seen = peer_.Requests().back();
    EXPECT_EQ(c.reached, seen.device);
    EXPECT_EQ("passthrough", seen.via);
    EXPECT_NE(std::string::npos, seen.body.find("update_share_info"));
  }
}

// ---- scripted faults ----

struct FaultCase {
  const char* name;
  // A JSON array for SetFaults(): device names the target and kind the fault, while nth and match
  // narrow down the request that it hits.
  const char* rules;
  // Runs against the camera with a fresh session; checks what it sees.
  std::function<void(DevicePeerTest*, kit::DevicePeer&, const std::string& ds)> check;
};

TEST_F(DevicePeerWrapTest, ScriptedFaults) {
  // The rows capture this helper by reference. That holds because they are called from the loop
  // below, while it is still in scope.
  auto code = [](const devwire::Reply& r) { return IntAt(Parse(r.body).get(), {"error_code"}); };
  const std::vector<FaultCase> cases = {
      {"session expires on the second request", R"([{"device":"cam","kind":"session_expired","nth":2}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         // nth counts from the moment the rules are set. The login came earlier and is not
         // counted, so this request is the first and passes, and the next one is hit.
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
         EXPECT_EQ(-2500, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
         EXPECT_EQ(-2500, code(devwire::Post(p.Port("cam"), ds, kGetClock)));  // the session has ended
       }},
      {"a code once", R"([{"device":"cam","kind":"code","code":-40209}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         // Without nth the rule hits the first request and is then spent.
         EXPECT_EQ(-40209, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
       }},
      {"only requests that match count", R"([{"device":"cam","kind":"code","code":-40209,"match":"video"}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         // A request that does not match passes and leaves the rule unspent for the next one.
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
         EXPECT_EQ(-40209, code(devwire::Post(p.Port("cam"), ds, R"({"method":"get","video":{"name":["main"]}})")));
       }},
      {"wrong password once", R"([{"device":"cam","kind":"wrong_password","match":"login"}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string&) {
         // The same body is posted twice, so the different outcomes come from the rule and not
         // from the password sent.
         const std::string body = LoginBody("admin", 1, Encode(p, "Cam-pass-1"));
         JsonPtr refused = Parse(devwire::Post(p.Port("cam"), "/", body).body);
         // The refusal's code is read from data.code, so the code() helper, which looks at the top
         // level, does not serve here.
         EXPECT_EQ(-40401, IntAt(refused.get(), {"data", "code"}));
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), "/", body)));
       }},
      {"a slow answer", R"([{"device":"cam","kind":"delay","ms":300}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         // Post() would sit through the delay in a single Receive(). A connection held here allows
         // two waits for the same reply.
         devwire::Connection c(p.Port("cam"), "");
         ASSERT_TRUE(c.Send(ds, kGetClock));
         // 100 ms ends well inside the 300 ms delay, so this wait must time out. Receive() leaves
         // the connection open then, and the second call picks up the reply.
         EXPECT_TRUE(c.Receive(100).heldOpen);
         devwire::Reply r = c.Receive(10000);
         EXPECT_EQ(200, r.status);
         EXPECT_EQ(0, code(r));
       }},
      {"no answer", R"([{"device":"cam","kind":"no_answer"}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         devwire::Connection c(p.Port("cam"), "");
         ASSERT_TRUE(c.Send(ds, kGetClock));
         // Status 0 alone could also mean a closed connection; heldOpen shows that the device kept
         // it open and stayed silent.
         EXPECT_TRUE(c.Receive(300).heldOpen);
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));  // the next one is answered
       }},
      {"a scripted reply", R"([{"device":"cam","kind":"reply","reply":{"error_code":-1,"note":"x"}}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         EXPECT_EQ(-1, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
       }},
      {"a forwarded channel's fault", R"([{"device":"nvr/ch1","kind":"code","code":-40209}])",
       [&](DevicePeerTest* t, kit::DevicePeer& p, const std::string&) {
         // The given ds belongs to the camera, so the recorder needs a login of its own. As the
         // rule names nvr/ch1, the recorder's outer reply stays 0 and the -40209 appears inside
         // content.
         const std::string nvr = Ds(t->Login("nvr", "Nvr-pass-1"));
         devwire::Reply r = devwire::Post(p.Port("nvr"), nvr,
                                          R"({"method":"forward","destination":"ipc","channel":"1","content":)" +
                                              Quote(kGetClock) + "}");
         EXPECT_EQ(0, code(r));
         EXPECT_EQ(-40209, IntAt(Parse(TextAt(Parse(r.body).get(), {"content"})).get(), {"error_code"}));
       }},
      {"the port closes", R"([{"device":"cam","kind":"close_port","nth":0}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         // nth 0 takes effect without waiting for a request: nothing is sent to the camera between
         // SetFaults() and this connect, which already fails.
         devwire::Connection c(p.Port("cam"), "");
         EXPECT_FALSE(c.Open());
         EXPECT_EQ(200, devwire::Post(p.Port("nvr"), "/", kChallenge).status);  // the others still answer
         // Back on the same port, its sessions kept.
         ASSERT_TRUE(p.SetFaults(R"([{"device":"cam","kind":"open_port","nth":0}])"));
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
       }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The login has to come before SetFaults(). Otherwise the wrong_password rule would refuse it,
    // and the rules that count requests would count it.
    const std::string ds = Ds(Login("cam", "Cam-pass-1"));
    ASSERT_TRUE(peer_.SetFaults(c.rules));
    c.check(this, peer_, ds);
    // Clearing the rules keeps an unspent one from hitting the next row's login.
    ASSERT_TRUE(peer_.SetFaults("[]"));
    // An ASSERT inside check leaves only that lambda, so the loop has to look for the failure and
    // stop by itself.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// ---- HTTPS ----

TEST_F(DevicePeerWrapTest, HttpsWithTheTestCa) {
  // A port of 0 means that the device offers no HTTPS, as with the recorder on the next line.
  ASSERT_GT(peer_.HttpsPort("cam"), 0);
  EXPECT_EQ(0, peer_.HttpsPort("nvr"));
  const std::string ca = kit::TestPki::Shared().CaPem();
  devwire::Reply login =
      devwire::Post(peer_.HttpsPort("cam"), "/", LoginBody("admin", 1, Encode(peer_, "Cam-pass-1")), ca);
  ASSERT_EQ(200, login.status);
  const std::string token = TextAt(Parse(login.body).get(), {"stok"});
  // The session is the device's, whichever of its ports it came by.
  devwire::Reply get = devwire::Post(peer_.HttpsPort("cam"), Ds(token), kGetClock, ca);
  EXPECT_EQ(0, IntAt(Parse(get.body).get(), {"error_code"}));
  EXPECT_EQ(0, IntAt(Ask("cam", Ds(token), kGetClock).get(), {"error_code"}));
  EXPECT_TRUE(peer_.RequestsOf("cam").front().tls);
  // A client that trusts another authority gets no session.
  devwire::Connection untrusted(peer_.HttpsPort("cam"), kit::TestPki::Shared().UnknownCaPem());
  // Connection closes itself when the TLS handshake fails, so Open() is false even though the port
  // accepts plain TCP connects.
  EXPECT_FALSE(untrusted.Open());
}

}  // namespace devicepeer
