// The stand-in VMS server's launch and what it keeps between calls, driven
// by libcurl alone: the status sequence of a launch and the launched
// instance on a listener of its own, the scripted launch faults, an expired
// session and a late or missing answer, the temporary-key login, and the
// alarms a batch deletion or marking changed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/cloud_peer.h"
#include "tests/peers/cloud/cloud_curl.h"
#include "tests/peers/cloud/cloud_vms_suite.h"

namespace {

using namespace cloudtest;
using vmstest::At;

// These tests check what the VMS peer remembers from one call to the next: how far a launch has
// come, whether a session or temporary key is still good, which faults are set and which alarms
// are left. Requests go out through Call with the suite's session, or through Send where the test
// picks the listener, headers or timeout itself. Replies are read with At, which gives a scalar as
// text, an array as its length in brackets and a missing path as "<absent>". Because the state
// moves with each request, the order of calls inside a test is part of what it checks. The peer's
// own request log, read through Requests(), then tells which listener, route and fault took part.
class CloudPeerVmsLaunchTest : public vmstest::CloudPeerVmsTest {};

TEST_F(CloudPeerVmsLaunchTest, ALaunchReportsItsStatusSequenceAndEachLaunchStartsItAgain) {
  const std::string status = "/api/v1/vms/cloud-access/org-1/getLaunchStatus";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(At(Call("POST", "/api/v1/vms/cloud-access/org-1/launch/startLaunch").body, "errorCode"), "0");
    // The test never waits between its calls, so the sequence moves on by being asked: the first
    // status after a start is 1 without a URL, and the next is 2 with it. An extra status call
    // here would use up the first step.
    Answer first = Call("GET", status);
    EXPECT_EQ(At(first.body, "result.status"), "1");
    EXPECT_EQ(At(first.body, "result.vmsCloudUrl"), "<absent>");
    // Asked twice to show that status 2 stays until another startLaunch. The second round of the
    // outer loop then expects 1 again.
    for (int again = 0; again < 2; ++again) {
      Answer ready = Call("GET", status);
      EXPECT_EQ(At(ready.body, "result.status"), "2");
      EXPECT_EQ(At(ready.body, "result.vmsCloudUrl"), InstanceUrl());
    }
  }
  // These organisations answer without a startLaunch before them. The fields vary independently:
  // org-7 fails with a URL and org-8 without one, while org-3 is at status 2 with a URL that is
  // present but empty.
  const struct Case {
    const char* vmsId;
    const char* status;
    const char* failedCode;
    // A std::string rather than a char pointer, because the instance's URL and port are known only
    // while the test runs.
    std::string url;
  } cases[] = {
      {"org-3", "2", "<absent>", ""},
      {"org-4", "5", "<absent>", "<absent>"},
      {"org-7", "3", "-30007", InstanceUrl()},
      {"org-8", "3", "-30008", "<absent>"},
      {"org-9", "2", "<absent>", "http://vms1.cloud.test:" + std::to_string(cloud_.Port("vms1"))},
      {"org-other", "1", "<absent>", "<absent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vmsId);
    Answer a = Call("GET", std::string("/api/v1/vms/cloud-access/") + c.vmsId + "/getLaunchStatus");
    EXPECT_EQ(At(a.body, "result.status"), c.status);
    EXPECT_EQ(At(a.body, "result.failedCode"), c.failedCode);
    EXPECT_EQ(At(a.body, "result.vmsCloudUrl"), c.url);
  }
}

// The launched instance answers on its own listener by the name its
// status gave, through the cloud-access forwarder: one instance for org-1,
// two for org-2; the cloud's own listener forwards too.
TEST_F(CloudPeerVmsLaunchTest, TheLaunchedInstanceListsItselfThroughTheForwarder) {
  const struct Case {
    const char* vmsId;
    // The array length as At writes it, so "[0]" is a list that is there but empty. Its first
    // element is then "<absent>".
    const char* count;
    const char* firstId;
  } cases[] = {{"org-1", "[1]", "org-1"}, {"org-2", "[2]", "org-2"}, {"org-empty", "[0]", "<absent>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vmsId);
    const std::string path = std::string("/api/v1/vms/cloud-access/") + c.vmsId + "/forward/api/v1/app/vms/getUserVmsList";
    // Names under .test do not exist in public DNS, so curl has to be given the address for the
    // instance's host name. That is why ResolveInstance() goes with the calls to InstanceUrl().
    Answer a = Send(cloud_, "POST", InstanceUrl() + path, "{}", Session(), 10000, ResolveInstance());
    // Without a completed transfer there is no reply to read, so the test stops here with curl's
    // own reason instead of failing on an empty body.
    ASSERT_EQ(a.result, CURLE_OK) << curl_easy_strerror(a.result);
    EXPECT_EQ(At(a.body, "result.vmsInfoList"), c.count);
    EXPECT_EQ(At(a.body, "result.vmsInfoList.0.vmsId"), c.firstId);
    // The last log entry is copied before the next Call adds its own. Further down, back() already
    // means the request to the cloud's own listener.
    const kit::CloudRequest r = cloud_.Requests().back();
    EXPECT_EQ(r.listener, "vms1");
    EXPECT_EQ(r.comm, "getUserVmsList");
    // The Host header carries the name and port of the URL and not the address that curl connected
    // to.
    EXPECT_EQ(r.Header("Host"), "vms1.cloud.test:" + std::to_string(cloud_.Port("vms1")));
    EXPECT_EQ(At(Call("POST", path).body, "result.vmsInfoList"), c.count);
    EXPECT_EQ(cloud_.Requests().back().listener, "main");
  }
  // The temporary key comes through the forwarder too.
  Answer key = Send(cloud_, "GET", InstanceUrl() + "/api/v1/vms/cloud-access/org-1/forward/api/v1/vms/tempkey", "",
                    Session(), 10000, ResolveInstance());
  EXPECT_EQ(At(key.body, "result").size(), 32u);
}

TEST_F(CloudPeerVmsLaunchTest, ScriptedLaunchFaultsFailItOrHoldItAtLaunching) {
  const std::string status = "/api/v1/vms/cloud-access/org-1/getLaunchStatus";
  const struct Case {
    // One JSON rule object, which the loop wraps into a rules array. The "{url:vms1}" in the first
    // rule comes back as the instance's URL; the second rule gives no url, and its reply has none.
    const char* rule;
    const char* fault;
    const char* status;
    const char* failedCode;
    std::string url;
  } cases[] = {
      {R"({"comm":"getLaunchStatus","fault":"launch_failed","code":-20002,"url":"{url:vms1}"})", "launch_failed",
       "3", "-20002", InstanceUrl()},
      {R"({"comm":"getLaunchStatus","fault":"launch_failed","code":-20003})", "launch_failed", "3", "-20003",
       "<absent>"},
      {R"({"comm":"getLaunchStatus","fault":"launch_stuck"})", "launch_stuck", "1", "<absent>", "<absent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_TRUE(cloud_.SetFaults(std::string("{\"rules\":[") + c.rule + "]}"));
    // The rules have no nth, so they hold for repeated calls. For launch_stuck the second call is
    // the telling one: in the normal sequence it would already answer status 2.
    for (int again = 0; again < 2; ++again) {
      Answer a = Call("GET", status);
      // A failed launch is still a successful status call: errorCode stays 0, and the failure is
      // told by status and failedCode inside the result.
      EXPECT_EQ(At(a.body, "errorCode"), "0");
      EXPECT_EQ(At(a.body, "result.status"), c.status);
      EXPECT_EQ(At(a.body, "result.failedCode"), c.failedCode);
      EXPECT_EQ(At(a.body, "result.vmsCloudUrl"), c.url);
    }
    // The log names the fault that was applied, which shows that the answer came from the rule and
    // not from the launch sequence of org-1.
    EXPECT_EQ(cloud_.Requests().back().fault, c.fault);
  }
}

TEST_F(CloudPeerVmsLaunchTest, ASessionExpiresOrAnAnswerComesLateOrNever) {
  const std::string path = "/api/v1/app/vms/org-1/alarm-messages/unread-num";
  // With nth 1 the rule hits the first unread-num request only. The second one is refused because
  // the session itself has ended.
  ASSERT_TRUE(cloud_.SetFaults(R"({"rules":[{"comm":"unread-num","nth":1,"fault":"session_expired"}]})"));
  EXPECT_EQ(At(Call("POST", path).body, "errorCode"), "-20651");
  EXPECT_EQ(At(Call("POST", path).body, "errorCode"), "-20651") << "the session stays ended";

  // A new session is needed before going on; with the old one the calls below would get -20651
  // again.
  SignIn();
  ASSERT_TRUE(cloud_.SetFaults(R"({"rules":[{"comm":"unread-num","fault":"delay","ms":300},)"
                               R"({"comm":"get-types","fault":"hold"}]})"));
  const auto start = std::chrono::steady_clock::now();
  // The late answer is still complete. Its value is 3 * 2^32 + 2, which cut to 32 bits would read
  // as 2.
  EXPECT_EQ(At(Call("POST", path).body, "result"), "12884901890");
  // Only a lower bound is checked, so a slow machine cannot fail the test. The steady clock keeps
  // changes of the system time out of the measurement.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // The held request gets no answer, so the 500 ms timeout is what ends it; the other direct calls
  // here that set one allow 10000.
  Answer never = Send(cloud_, "POST", cloud_.Url() + "/api/v1/app/vms/org-1/alarm-events/get-types", "{}", Session(),
                      500);
  EXPECT_EQ(never.result, CURLE_OPERATION_TIMEDOUT);
  // The request is logged although no answer was sent, and status 0 stands for that.
  EXPECT_EQ(cloud_.Requests().back().status, 0);
  EXPECT_EQ(cloud_.Requests().back().fault, "hold");
}

// The temporary key of a session opens one new session on the organisation;
// its reply's type is what the temporary-key reader tells QEMS by.
TEST_F(CloudPeerVmsLaunchTest, ATemporaryKeyOpensOneSession) {
  const struct Case {
    const char* vmsId;
    // Compared exactly: "QEMS " with its trailing space is another value than "QEMS", and org-nt
    // sends no type at all.
    const char* type;
    // Where the key travels: as the VMS_SID cookie, as a cookie without a name, in a tempKey
    // header or in the JSON body. Each round uses one place only, so each has to be enough by
    // itself.
    const char* carry;
  } cases[] = {{"org-1", "VMS", "cookie"}, {"org-q", "QEMS", "header"}, {"org-qs", "QEMS ", "bare cookie"},
               {"org-nt", "<absent>", "body"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vmsId);
    // A fresh key for each round, since a key serves once. Asking for it takes the signed-in
    // session, while the login below sends nothing of that session, so the key alone opens the new
    // one.
    const std::string key = At(Call("GET", "/api/v1/vms/tempkey", "").body, "result");
    ASSERT_EQ(key.size(), 32u);
    std::vector<std::string> headers;
    std::string body = "{}";
    if (std::string(c.carry) == "cookie") headers = {"Cookie: VMS_SID=" + key};
    if (std::string(c.carry) == "bare cookie") headers = {"Cookie: " + key};
    if (std::string(c.carry) == "header") headers = {"tempKey: " + key};
    if (std::string(c.carry) == "body") body = "{\"tempKey\":\"" + key + "\"}";
    const std::string url = cloud_.Url() + "/api/v1/app/vms/" + c.vmsId + "/tempkeylogin";
    Answer login = Send(cloud_, "POST", url, body, headers);
    EXPECT_EQ(At(login.body, "errorCode"), "0");
    EXPECT_EQ(At(login.body, "result.type"), c.type);
    const std::string session = At(login.body, "result.sessionId");
    ASSERT_EQ(session.size(), 32u);
    EXPECT_NE(session, token_);
    // The new session is tried with its own CSRF token, as the server refuses a token of another
    // session. The request goes to org-1 whichever organisation the key was used for.
    Answer roots = Send(cloud_, "POST", cloud_.Url() + "/api/v1/app/vms/org-1/sites/get-roots", "{}",
                        {"Cookie: VMS_SID=" + session, "CSRF-TOKEN: " + At(login.body, "result.csrfToken")});
    EXPECT_EQ(At(roots.body, "result"), "[3]");
    // Nothing differs from the first login except that the key has been used, so the refusal can
    // only come from that.
    EXPECT_EQ(At(Send(cloud_, "POST", url, body, headers).body, "errorCode"), "-20651") << "a key serves once";
  }
  EXPECT_EQ(At(Send(cloud_, "POST", cloud_.Url() + "/api/v1/app/vms/org-1/tempkeylogin", "{}", {}).body, "errorCode"),
            "-20651");
}

// A batch deletion takes its alarms out of later lists and pages of the
// organisation; a batch mark leaves them in, read; a refused one changes
// nothing, and another organisation keeps its own.
TEST_F(CloudPeerVmsLaunchTest, BatchDeletionAndMarkingChangeWhatLaterListsHold) {
  const std::string list = "/api/v1/app/vms/org-1/alarm-messages/alarm-messages-list";
  const std::string page = "/api/v1/app/vms/org-1/alarm-messages/alarm-messages-page";
  // Pages count from 0, so this asks for the first two alarms.
  const std::string first = "{\"page\":{\"size\":2,\"number\":0}}";
  ASSERT_EQ(At(Call("POST", list).body, "result"), "[4]");
  EXPECT_EQ(At(Call("POST", list).body, "result.1.readMark"), "0");

  EXPECT_EQ(At(Call("POST", "/api/v1/app/vms/org-1/alarm-messages/read-mark", "{\"ids\":[8001]}").body,
               "errorCode"), "0");
  // The marked alarm keeps its place at index 1; only its readMark changes, in the list and in the
  // page alike.
  EXPECT_EQ(At(Call("POST", list).body, "result.1.id"), "8001");
  EXPECT_EQ(At(Call("POST", list).body, "result.1.readMark"), "1");
  EXPECT_EQ(At(Call("POST", page, first).body, "result.content.1.readMark"), "1");

  // The first id is 2^53 + 1, which a double cannot hold exactly: going through one it would
  // become 9007199254740992 and match no alarm. Two of the four alarms go, and 8001 moves up to
  // index 0.
  EXPECT_EQ(At(Call("POST", "/api/v1/app/vms/org-1/alarm-messages/batch-delete",
                    "{\"ids\":[9007199254740993,8003]}").body, "errorCode"), "0");
  Answer after = Call("POST", list);
  EXPECT_EQ(At(after.body, "result"), "[2]");
  EXPECT_EQ(At(after.body, "result.0.id"), "8001");
  // The page shrinks to one element and is not filled up to its size of 2, although the list still
  // holds two alarms.
  EXPECT_EQ(At(Call("POST", page, first).body, "result.content"), "[1]");
  EXPECT_EQ(At(Call("POST", "/api/v1/app/vms/org-2/alarm-messages/alarm-messages-list").body, "result"), "[4]");

  const std::string refused = "/api/v1/app/vms/org-refused/alarm-messages/";
  EXPECT_EQ(At(Call("POST", refused + "batch-delete", "{\"ids\":[8001]}").body, "errorCode"), "-30301");
  EXPECT_EQ(At(Call("POST", refused + "read-mark", "{\"ids\":[8001]}").body, "errorCode"), "-30302");
  // Still four alarms, and the second still unread, so both refused requests were turned down
  // before they changed anything.
  EXPECT_EQ(At(Call("POST", refused + "alarm-messages-list").body, "result"), "[4]");
  EXPECT_EQ(At(Call("POST", refused + "alarm-messages-list").body, "result.1.readMark"), "0");
}

// A route a fixture gives listeners is served there alone: a test can tell
// that a request went to the launched instance and not to the cloud.
TEST_F(CloudPeerVmsLaunchTest, ARouteGivenListenersIsServedThereAlone) {
  // The fixture text is changed as a JSON tree, so this test does not depend on how the text is
  // laid out. The root owns the whole tree until cJSON_Delete below.
  cJSON* fixture = cJSON_Parse(kit::CloudPeer::FixtureText("vms").c_str());
  cJSON* route = nullptr;
  cJSON_ArrayForEach(route, cJSON_GetObjectItemCaseSensitive(fixture, "vmsRoutes")) {
    const char* comm = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(route, "comm"));
    // cJSON_GetStringValue gives null when comm is missing or not a string, and building a
    // std::string from null is undefined, so the null check has to come first.
    if (comm != nullptr && std::string(comm) == "get-roots") {
      // The new array belongs to the route and the string to the array, so deleting the root frees
      // them too. Changing the children of a route does not disturb the loop, which walks from
      // route to route.
      cJSON* only = cJSON_AddArrayToObject(route, "listeners");
      cJSON_AddItemToArray(only, cJSON_CreateString("vms1"));
    }
  }
  char* text = cJSON_PrintUnformatted(fixture);
  // cJSON allocates the printed text, so it is copied into a string and then released with
  // cJSON_free.
  const std::string json = text;
  cJSON_free(text);
  cJSON_Delete(fixture);
  // A second peer, because the suite's own one already runs on the unchanged fixture. Its sessions
  // are its own too, so the test signs in by hand instead of using Call.
  kit::CloudPeer cloud;
  ASSERT_TRUE(cloud.Start(json)) << cloud.Error();
  Answer login = Post(cloud, cloud.Url() + "/api/v1/app/vms/login",
                      std::string("{\"username\":\"") + kUser + "\",\"password\":\"" + kPassword + "\"}");
  const std::vector<std::string> session = {"Cookie: VMS_SID=" + At(login.body, "result.token")};
  const std::string path = "/api/v1/app/vms/org-1/sites/get-roots";
  Answer cloudSide = Send(cloud, "POST", cloud.Url() + path, "{}", session);
  EXPECT_EQ(cloudSide.status, 404);
  // The session was opened through the main listener and works on this one as well; only the route
  // is bound to a listener. The URL comes from the peer directly, so no name has to be resolved.
  Answer instance = Send(cloud, "POST", cloud.Url("vms1") + path, "{}", session);
  EXPECT_EQ(instance.status, 200);
  EXPECT_EQ(At(instance.body, "result"), "[3]");
  EXPECT_EQ(cloud.Requests().back().listener, "vms1");
  // The other routes stay served everywhere.
  EXPECT_EQ(Send(cloud, "POST", cloud.Url() + "/api/v1/app/vms/org-1/sites/get-children", "{\"siteId\":7}",
                 session).status, 200);
}

}  // namespace
