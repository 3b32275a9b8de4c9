// The stand-in cloud's services and its scripting driven by libcurl: the
// business token and its expiry, a reply that follows a paging cursor, the
// device groups, the log upload, every kind of scripted fault, what the
// program writes, and a clear failure without python3.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/peers/cloud/cloud_curl.h"

namespace {

using namespace cloudtest;

// Checks the cloud peer's token expiry, cursor paging, device groups, log upload and scripted
// faults, then how its program starts and ends. The first group of tests uses the fixture's
// running cloud: sign in, post with libcurl, and compare the reply with the record that Requests
// returns. Faults are set as JSON rules before the request they should hit, and stay in force
// until they are replaced or cleared. The start tests make their own peer, because they need a
// start that fails or a parent process that dies.
class CloudPeerServiceTest : public CloudPeerFixture {};

TEST_F(CloudPeerServiceTest, ABizTokenOpensTheServiceUntilItsScriptedExpiry) {
  const std::string token = SignIn();
  const std::string biz = BizToken(token);
  ASSERT_EQ(biz.size(), 32u);
  const std::string config = cloud_.Url() + "/biz/appConfig/v1/getConfig?bizToken=" + biz;
  const std::string body = "{\"ospf\":\"pc\",\"versionCode\":1,\"configNames\":[\"showMallConfig\"]}";
  Answer a = Post(cloud_, config, body);
  EXPECT_EQ(Value(a.body, "error_code"), "0");
  EXPECT_EQ(Value(a.body, "result.configValues.showMallConfig"), "true");

  // In each pass the scripted code comes first and -81700 second, even when the script says
  // -82400: the rule acts once and revokes the token, and the repeat then meets the ordinary
  // refusal of an unknown token.
  for (const char* code : {"-81700", "-82400"}) {
    SCOPED_TRACE(code);
    // The count for nth begins with these rules. Earlier getConfig calls do not use it up,
    // otherwise the rule would not fire in the second pass.
    ASSERT_TRUE(cloud_.SetFaults(std::string("{\"rules\":[{\"comm\":\"getConfig\",\"nth\":1,\"fault\":\"biz_expired\","
                                             "\"code\":") + code + "}]}"));
    const std::string fresh = BizToken(token);
    const std::string url = cloud_.Url() + "/biz/appConfig/v1/getConfig?bizToken=" + fresh;
    EXPECT_EQ(Value(Post(cloud_, url, body).body, "error_code"), code);
    // The revoked token stays refused; a new one works again.
    EXPECT_EQ(Value(Post(cloud_, url, body).body, "error_code"), "-81700");
    const std::string renewed = cloud_.Url() + "/biz/appConfig/v1/getConfig?bizToken=" + BizToken(token);
    EXPECT_EQ(Value(Post(cloud_, renewed, body).body, "error_code"), "0");
  }
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/biz/appConfig/v1/getConfig?bizToken=unknown", body).body, "error_code"),
            "-81700");
}

// The cursor "0" has two roles: sent, it asks for the first page, and received, it says that no
// page follows. The chain is "0" to "s-2" to "0".
TEST_F(CloudPeerServiceTest, APagedReplyFollowsTheRequestsCursor) {
  const std::string url =
      cloud_.Url() + "/qcss/face/v1/getVisitorListOfComparisonByPage?bizToken=" + BizToken(SignIn());
  const struct Case {
    const char* cursor;
    const char* next;
    const char* first;
  } cases[] = {{"0", "s-2", "vis-1"}, {"s-2", "0", "vis-3"}, {"s-9", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    Answer a = Post(cloud_, url, std::string("{\"deviceId\":\"d\",\"sequenceId\":\"") + c.cursor + "\"}");
    EXPECT_EQ(Value(a.body, "error_code"), "0");
    EXPECT_EQ(Value(a.body, "result.nextSequenceId"), c.next);
    // A cursor the fixture does not list gets an empty result.
    const std::string seen = c.first[0] != '\0' ? c.first : "visitorList";
    EXPECT_EQ(a.body.find(seen) != std::string::npos, c.first[0] != '\0') << a.body;
  }
}

TEST_F(CloudPeerServiceTest, TheGroupListAndItsDevicesPageByPage) {
  const std::string dm = cloud_.Url() + "/app?token=" + SignIn();
  Answer list = Post(cloud_, dm, Classic("getDeviceGroupList", "{}"));
  EXPECT_EQ(Value(list.body, "error_code"), "0");
  cJSON* root = cJSON_Parse(list.body.c_str());
  const cJSON* groups = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "result"), "deviceGroupList");
  // Stops the test before the lines below follow pointers into the list: a missing list has size 0
  // and fails here.
  ASSERT_EQ(cJSON_GetArraySize(groups), 2);
  EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(groups, 0), "deviceGroupId")->valuestring, "-1");
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(groups, 1), "deviceNumber")->valueint, 2);
  cJSON_Delete(root);

  const std::string first = "{\"deviceGroupId\":\"g-shop\",\"seqId\":\"\",\"limit\":1}";
  Answer page1 = Post(cloud_, dm, Classic("getDeviceListInDeviceGroupByPage", first));
  // The cursor is the id of the last device on the page. The alarm configuration call below takes
  // the one returned by the device list call, so both calls walk the group's devices in the same
  // order.
  const std::string last = Value(page1.body, "result.lastSeqId");
  EXPECT_EQ(last, "8000000000000000000000000000000000000002");
  Answer page2 = Post(cloud_, dm, Classic("getDeviceAlarmConfigByPage",
                                          "{\"deviceGroupId\":\"g-shop\",\"modeId\":0,\"seqId\":\"" + last +
                                              "\",\"limit\":1}"));
  EXPECT_EQ(Value(page2.body, "result.lastSeqId"), "") << "the last page";
  // A plain text search, so the space after the colon is part of the match. It depends on how the
  // cloud prints its JSON, and a more compact printing would fail here with the same data.
  EXPECT_NE(page2.body.find("\"videoBlockSwitch\": \"1\""), std::string::npos) << page2.body;

  Answer added = Post(cloud_, dm, Classic("addDeviceGroup", "{\"deviceGroupName\":\"Yard\"}"));
  const std::string id = Value(added.body, "result.deviceGroupId");
  ASSERT_FALSE(id.empty());
  // The device leaves group "-1" for the group just created, whose id comes from the reply.
  // Listing the new group afterwards proves that the move was stored and not just answered.
  Answer moved = Post(cloud_, dm, Classic("moveDeviceBetweenDeviceGroup",
                                          "{\"srcDeviceGroupId\":\"-1\",\"destDeviceGroupId\":\"" + id +
                                              "\",\"deviceList\":[{\"deviceId\":"
                                              "\"8000000000000000000000000000000000000001\",\"channelBitmap\":\"1\"}]}"));
  EXPECT_EQ(Value(moved.body, "error_code"), "0");
  Answer yard = Post(cloud_, dm, Classic("getDeviceListInDeviceGroupByPage",
                                         "{\"deviceGroupId\":\"" + id + "\",\"seqId\":\"\",\"limit\":10}"));
  EXPECT_NE(yard.body.find("8000000000000000000000000000000000000001"), std::string::npos);
  EXPECT_EQ(Value(Post(cloud_, dm, Classic("deleteDeviceGroup", "{\"deviceGroupId\":\"nope\"}")).body, "error_code"),
            "-40401");
}

TEST_F(CloudPeerServiceTest, ALogUploadIsKeptWithItsAppToken) {
  const std::string token = SignIn();
  const std::string upload = "{\"version\":\"1.2\",\"clientType\":\"app\",\"data\":{\"clientInfo\":{\"appID\":\"pc\"}}}";
  // The token travels in a header with its type appended after a semicolon. The same upload
  // without the header is refused further down with -20651, whereas queryMobileInfo answers
  // without one.
  Answer a = Post(cloud_, cloud_.Url() + "/stat", upload, {"X-Token: " + token + ";tokenType=appToken"});
  EXPECT_EQ(Value(a.body, "errCode"), "0");
  Answer sw = Post(cloud_, cloud_.Url() + "/querySwitch", "{}", {"X-Token: " + token + ";tokenType=appToken"});
  EXPECT_NE(sw.body.find("\"type\": \"relay\", \"status\": \"enable\""), std::string::npos) << sw.body;
  Answer media = Post(cloud_, cloud_.Url() + "/queryMobileInfo", "{\"data\":{}}");
  EXPECT_EQ(Value(media.body, "mobileInfo.audioOutGain"), "200");
  Answer stranger = Post(cloud_, cloud_.Url() + "/stat", upload);
  EXPECT_EQ(Value(stranger.body, "errCode"), "-20651");

  std::vector<kit::CloudRequest> seen = cloud_.Requests();
  // Sign-in, upload, switch query, media query and the refused upload make five. Refused requests
  // are recorded too, and index 1 is the first upload because signing in takes one request.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1].api, "log");
  EXPECT_EQ(seen[1].comm, "activity_event");
  EXPECT_EQ(seen[1].BodyValue("data.clientInfo.appID"), "pc");
  // Compared inside EXPECT_TRUE, so a failure prints the expression; EXPECT_EQ would print the
  // token itself.
  EXPECT_TRUE(seen[1].Header("X-Token") == token + ";tokenType=appToken");
}

// Each fault kind on a sign-in: what the client gets and what the record says.
TEST_F(CloudPeerServiceTest, EachScriptedFaultActsOnTheRequestsItNames) {
  // The rule text is a piece of JSON that is pasted into a whole rule, and its fault member has to
  // come first because the check on the record cuts the name out by position. A status of 0 means
  // that no HTTP reply arrived.
  struct Case {
    const char* rule;
    CURLcode result;
    long status;
    const char* code;
  };
  const Case cases[] = {
      {"\"fault\":\"wrong_password\"", CURLE_OK, 200, "-20601"},
      {"\"fault\":\"locked\"", CURLE_OK, 200, "-2500"},
      {"\"fault\":\"error\",\"code\":-20002", CURLE_OK, 200, "-20002"},
      {"\"fault\":\"status\",\"status\":503", CURLE_OK, 503, ""},
      {"\"fault\":\"delay\",\"ms\":300", CURLE_OK, 200, "0"},
      {"\"fault\":\"close\"", CURLE_GOT_NOTHING, 0, ""},
      {"\"fault\":\"hold\",\"ms\":0", CURLE_OPERATION_TIMEDOUT, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_TRUE(cloud_.SetFaults(std::string("{\"rules\":[{\"path\":\"/\",\"comm\":\"login\",") + c.rule + "}]}"));
    // The number of requests so far is also the index of the next one, which is how the record of
    // this case is found below.
    const size_t before = cloud_.Requests().size();
    const auto start = std::chrono::steady_clock::now();
    // The hold case never gets a reply, so a short limit of 500 ms ends it. The others get 10
    // seconds, well above the scripted delay of 300 ms.
    Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, kPassword), {},
                    std::string(c.rule).find("hold") != std::string::npos ? 500 : 10000);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(Value(a.body, "error_code"), c.code);
    if (std::string(c.rule).find("delay") != std::string::npos) {
      EXPECT_GE(tookMs, 300);
    }
    // After a closed connection or a timeout the client can be done before the request shows up in
    // the record, so wait for it before indexing.
    ASSERT_TRUE(cloud_.WaitForRequests(before + 1));
    const kit::CloudRequest r = cloud_.Requests()[before];
    const std::string rule = c.rule;
    // The text before the name, quotes and colon included, is 9 characters long. For the locked
    // rule the closing quote is at 15, and 15 - 9 = 6 characters give "locked".
    EXPECT_EQ(r.fault, rule.substr(9, rule.find('"', 9) - 9));
  }
  // Outside the rule's path nothing acts; the nth rule acts once, on the second.
  ASSERT_TRUE(cloud_.SetFaults("{\"rules\":[{\"comm\":\"login\",\"nth\":2,\"fault\":\"wrong_password\"}]}"));
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, kPassword)).body, "error_code"), "0");
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, kPassword)).body, "error_code"), "-20601");
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, kPassword)).body, "error_code"), "0");
  // With no rule left, the refusal below comes from the password check itself, and carries the
  // same code as the scripted one.
  ASSERT_TRUE(cloud_.ClearFaults());
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, "Wrong-pass-9")).body, "error_code"), "-20601");
}

TEST_F(CloudPeerServiceTest, NoPasswordOrTokenReachesTheProgramsOutput) {
  const std::string token = SignIn();
  // An unknown call with the token in its URL and a body that is not JSON are both requests that
  // could tempt a server to log what it received.
  Post(cloud_, cloud_.Url() + "/?token=" + token, Classic("nosuchcall", "{}"));
  Post(cloud_, cloud_.Url() + "/", "not json");
  // Ends the program first, so that its error output is complete when the file is read.
  cloud_.Stop();
  std::string err;
  FILE* f = fopen((cloud_.Dir() + "/stderr.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) err.append(buf, n);
  fclose(f);
  EXPECT_EQ(err.find(kPassword), std::string::npos);
  EXPECT_EQ(err.find(token), std::string::npos);
  EXPECT_TRUE(err.empty()) << "the program writes nothing while it serves";
}

TEST(CloudPeerStartTest, AMissingPythonFailsClearly) {
  const char* old = getenv("PATH");
  // Copied, because changing PATH can invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  setenv("PATH", "/nonexistent-orvex-path", 1);
  kit::CloudPeer cloud;
  const bool started = cloud.Start();
  // Restored before the checks, so that a failure here does not leave the tests that follow
  // without a usable PATH.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(started);
  EXPECT_NE(cloud.Error().find("python3"), std::string::npos) << cloud.Error();
}

// /proc's state letter of a process, 0 when it is gone.
char ProcessState(int pid) {
  std::string stat;
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "rb");
  if (f == nullptr) return 0;
  char buf[512];
  size_t n = fread(buf, 1, sizeof(buf) - 1, f);
  fclose(f);
  stat.assign(buf, n);
  // The command name stands in parentheses and may itself contain spaces or a closing parenthesis,
  // so the last one is searched for. In "123 (python3) S 1" the state letter is two characters
  // after it.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

TEST(CloudPeerStartTest, TheProgramEndsWithTheProcessThatStartedIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A test process that dies without stopping its peer.
    close(fds[0]);
    // Never deleted, and _exit below runs no destructors or exit handlers, so nothing stops the
    // cloud in an orderly way. If the start fails, an empty text is sent and the parent's check
    // reports it.
    kit::CloudPeer* cloud = new kit::CloudPeer();
    std::string dir = cloud->Start() ? cloud->Dir() : std::string();
    ssize_t w = write(fds[1], dir.data(), dir.size());
    _exit(w == (ssize_t)dir.size() ? 0 : 1);
  }
  // The read loop ends when no process holds the write end open. Keeping this copy would make the
  // parent wait for itself.
  close(fds[1]);
  std::string dir;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0) dir.append(buf, (size_t)n);
  close(fds[0]);
  int status = 0;
  // Once this returns the child is dead, so the polling below measures how the cloud reacts to its
  // parent's end.
  waitpid(child, &status, 0);
  ASSERT_FALSE(dir.empty()) << "the child could not start the stand-in cloud";
  std::string ready;
  FILE* f = fopen((dir + "/ready.json").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  while ((n = (ssize_t)fread(buf, 1, sizeof(buf), f)) > 0) ready.append(buf, (size_t)n);
  fclose(f);
  const int pid = atoi(Value(ready, "pid").c_str());
  // atoi gives 0 when the file names no process id, and polling that would look like a process
  // already gone.
  ASSERT_GT(pid, 0);
  bool ended = false;
  for (int waited = 0; waited < 10000 && !ended; waited += 20) {
    char state = ProcessState(pid);
    // A zombie counts as ended: it no longer runs, and who collects it depends on the process that
    // adopted it.
    ended = state == 0 || state == 'Z' || state == 'X';
    if (!ended) usleep(20 * 1000);
  }
  EXPECT_TRUE(ended) << "the stand-in cloud outlived the process that started it";
  // The child left its folders behind.
  std::error_code ec;
  // Removes the folder above the peer's own directory, since the dead child could not clean up.
  // The error code overload reports a failure without throwing, so a leftover folder does not fail
  // the test.
  std::filesystem::remove_all(std::filesystem::path(dir).parent_path(), ec);
}

TEST(CloudPeerStartTest, AMissingScriptFailsClearly) {
  kit::CloudPeer cloud;
  // Has to come before Start, which is where the missing script is noticed and the error text is
  // set.
  cloud.UseScript(kit::CloudPeer::ScriptPath() + ".missing");
  EXPECT_FALSE(cloud.Start());
  EXPECT_NE(cloud.Error().find("program is missing"), std::string::npos) << cloud.Error();
  EXPECT_FALSE(cloud.Running());
}

}  // namespace
