// orvex-test-label: tsan
// The local-server utility requests end to end: the context's request
// functions post the tasks, which send through the context's VMS request
// object (re-pointed at the stand-in as the shell does) to the real local
// server program, over HTTPS verified against the server's own
// certificate. What the server received is read back from its record.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_error_message_stash.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "engine/tasks/ipc_forward_lane.h"
#include "engine/tasks/app_update/ipc_local_server_tasks.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/standins/local_server_standin.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

const char kVms[] = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";

class LocalServerTasks : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(server_.Start(&why)) << why;
    // The tool trusts exactly the certificate the server made.
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", server_.CertPem().c_str());
    taskkit::StartedEngine::SetUp();
    ASSERT_NE(nullptr, ctx->GetVMSComm());
    ASSERT_EQ(0, ctx->GetVMSComm()->SetServer("127.0.0.1", server_.Port(), ""));
  }
  void TearDown() override {
    PlatClockSetManual(0);
    // A server that did not start leaves no engine to stop.
    if (ctx) taskkit::StartedEngine::TearDown();
    SslContextRegistry::Instance()->ResetForTest();
  }
  // The last call the server recorded, as its JSON object (owned by calls_).
  const cJSON* LastCall() {
    calls_ = server_.Calls();
    int n = cJSON_GetArraySize(calls_.get());
    return n > 0 ? cJSON_GetArrayItem(calls_.get(), n - 1) : nullptr;
  }
  standin::Json LastBody() { return standin::ParseJson(standin::Text(LastCall(), "body")); }
  // The task's one result, and that it went to appout.
  QZMESSAGE Result(uint32_t id) {
    QZMESSAGE m = OneResult(id);
    for (const auto& d : log.All()) {
      if ((uint32_t)d.message.iID == id) {
        EXPECT_EQ(0, d.queue);
      }
    }
    return m;
  }

  // The window modes of the forwards the server recorded, in its order, and
  // what became of each ("1s" open and answered, "0x" closed and silent...).
  std::string ForwardedModes() {
    std::string modes;
    standin::Json calls = server_.Calls();
    for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
      if (standin::Text(c, "path") != std::string("/api/v1/utility/") + kVms + "/messageForward") continue;
      standin::Json body = standin::ParseJson(standin::Text(c, "body"));
      const cJSON* message = cJSON_GetObjectItemCaseSensitive(body.get(), "message");
      modes += cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(message, "openModal")) ? '1' : '0';
      modes += standin::Text(c, "outcome") == "answered" ? 'a' : standin::Text(c, "outcome") == "silent" ? 's' : '?';
    }
    return modes;
  }

  standin::LocalServer server_;
  standin::Json calls_;
};

TEST_F(LocalServerTasks, TheScopeIsWrittenAndReadBack) {
  uint32_t id = 0;
  // Three starts, two ends: the common length is sent.
  ASSERT_EQ(0, ctx->AppReqSetNetworkConfig(&id, kVms, 0, {3232235777, 167772161, 99}, {3232236030, 167772170}));
  QZMESSAGE m = Result(id);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ(0, ctx->GetDownloadPathReply());

  const cJSON* call = LastCall();
  EXPECT_EQ("POST", standin::Text(call, "method"));
  EXPECT_EQ("https", standin::Text(call, "transport"));
  EXPECT_EQ(std::string("/api/v1/utility/") + kVms + "/devices/setDiscoverConfig", standin::Text(call, "path"));
  // The body went with its real length.
  EXPECT_TRUE(standin::Flag(call, "lengthGiven"));
  EXPECT_EQ(std::to_string((int)standin::Number(call, "bodyLength")), standin::HeaderOf(call, "content-length"));
  EXPECT_EQ("application/json; charset=UTF-8", standin::HeaderOf(call, "content-type"));
  EXPECT_EQ("answered", standin::Text(call, "outcome"));
  standin::Json state = server_.State();
  EXPECT_FALSE(standin::Flag(state.get(), "isDefault"));
  ASSERT_EQ(2, cJSON_GetArraySize(cJSON_GetObjectItem(state.get(), "segmentList")));

  ASSERT_EQ(0, ctx->AppReqGetNetworkConfig(&id, kVms));
  m = Result(id);
  EXPECT_EQ(0, m.iParam0);
  QZWDiscoverConfig_s reply = ctx->GetNetworkConfigReply();
  EXPECT_EQ(0, reply.errorCode);
  EXPECT_EQ(0, reply.isDefault);
  EXPECT_EQ((std::vector<int64_t>{3232235777, 167772161}), reply.starts);
  EXPECT_EQ((std::vector<int64_t>{3232236030, 167772170}), reply.ends);

  // The default scope with no ranges: the flag and an empty list.
  ASSERT_EQ(0, ctx->AppReqSetNetworkConfig(nullptr, kVms, 1, {}, {}));
  ASSERT_TRUE(kit::Eventually([&] { return standin::Flag(server_.State().get(), "isDefault"); }, 10000));
  standin::Json body = LastBody();
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(body.get(), "isDefault")));
  EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItem(body.get(), "segmentList")));
}

TEST_F(LocalServerTasks, TooManyAddressesIsTheServersCodeInTheCell) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqSetNetworkConfig(&id, kVms, 0, {1}, {2}));
  ASSERT_EQ(0, Result(id).iParam0);
  ASSERT_EQ(0, ctx->AppReqSetNetworkConfig(&id, kVms, 0, {0, 5000}, {2047, 5000}));
  QZMESSAGE m = Result(id);
  EXPECT_EQ(-10, m.iParam0);
  EXPECT_EQ(0, m.llParam);
  EXPECT_EQ(-80423, ctx->GetDownloadPathReply());
  EXPECT_EQ(1, cJSON_GetArraySize(cJSON_GetObjectItem(server_.State().get(), "segmentList")));
}

TEST_F(LocalServerTasks, TheFolderAndTheWindowModeReachTheServer) {
  const std::string folder = "/home/user/Видео/cams";
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqSetDownloadPath(&id, kVms, 0, folder.c_str()));
  QZMESSAGE m = Result(id);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(0, ctx->GetDownloadPathReply());
  standin::Json state = server_.State();
  EXPECT_EQ(folder, standin::Text(state.get(), "downloadPath"));
  EXPECT_FALSE(standin::Flag(state.get(), "downloadPathIsDefault"));

  ASSERT_EQ(0, ctx->AppReqMessageForward(&id, kVms, 1, "web", "windowMode"));
  m = Result(id);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(0, m.llParam);
  EXPECT_EQ(std::string("/api/v1/utility/") + kVms + "/messageForward", standin::Text(LastCall(), "path"));
  state = server_.State();
  const cJSON* message = cJSON_GetArrayItem(cJSON_GetObjectItem(state.get(), "messages"), 0);
  EXPECT_EQ("web", standin::Text(message, "messageTo"));
  EXPECT_EQ("windowMode", standin::Text(message, "messageType"));
  EXPECT_TRUE(standin::Flag(message, "openModal"));

  // A folder that would have to be cut is not sent at all.
  size_t before = (size_t)cJSON_GetArraySize(server_.Calls().get());
  ASSERT_EQ(0, ctx->AppReqSetDownloadPath(&id, kVms, 0, std::string(512, 'd').c_str()));
  m = Result(id);
  EXPECT_EQ(-7, m.iParam0);
  EXPECT_EQ(before, (size_t)cJSON_GetArraySize(server_.Calls().get()));
}

TEST_F(LocalServerTasks, TheServersErrorCodesAreKept) {
  ASSERT_TRUE(server_.SetMode("error", -5));
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqMessageForward(&id, kVms, 0, "web", "windowMode"));
  QZMESSAGE m = Result(id);
  EXPECT_EQ(-10, m.iParam0);
  EXPECT_EQ(-5, m.llParam);  // the forward's verdict is not dropped

  ASSERT_EQ(0, ctx->AppReqSetDownloadPath(&id, kVms, 1, ""));
  m = Result(id);
  EXPECT_EQ(-10, m.iParam0);
  EXPECT_EQ(-5, ctx->GetDownloadPathReply());

  ASSERT_EQ(0, ctx->AppReqGetNetworkConfig(&id, kVms));
  m = Result(id);
  EXPECT_EQ(-10, m.iParam0);
  QZWDiscoverConfig_s reply = ctx->GetNetworkConfigReply();
  EXPECT_EQ(-5, reply.errorCode);
  EXPECT_TRUE(reply.starts.empty());
}

TEST_F(LocalServerTasks, ForwardsReachTheServerInPostingOrder) {
  // A dialog opened and closed again and again, posted back to back: each
  // forward could go out on a connection of its own.
  const int kForwards = 40;
  std::vector<uint32_t> ids(kForwards);
  std::string expected;
  for (int i = 0; i < kForwards; ++i) {
    int open = i % 2 == 0 ? 1 : 0;
    ASSERT_EQ(0, ctx->AppReqMessageForward(&ids[(size_t)i], kVms, open, "web", "windowMode"));
    expected += open != 0 ? "1a" : "0a";
  }
  // The engine keeps the texts of its last IPC_STASH_CAPACITY results
  // (fewer than the forwards here): a text read after that many later
  // results came is gone, and the stash says so rather than giving it. Each
  // text still held is the result's own; the last one is always held.
  for (int i = 0; i < kForwards; ++i) {
    QZMESSAGE m;
    ASSERT_TRUE(log.WaitFor(ids[(size_t)i], &m, 20000)) << "forward " << i;
    EXPECT_EQ(0, m.iParam0) << "forward " << i;
    char text[IPC_STASH_TEXT_BYTES] = {};
    int32_t code = -9;
    const bool held = ctx->FetchErrorMessage(text, &code, nullptr, m.iParam1) == 0;
    if (held) {
      EXPECT_EQ(0, code) << "forward " << i;
      EXPECT_STREQ("Success", text) << "forward " << i;
    }
    if (i == kForwards - 1) {
      EXPECT_TRUE(held) << "the last result's text is gone";
    }
  }
  EXPECT_EQ(expected, ForwardedModes());
  // The page is left with the last one.
  standin::Json state = server_.State();
  const cJSON* messages = cJSON_GetObjectItem(state.get(), "messages");
  EXPECT_FALSE(standin::Flag(cJSON_GetArrayItem(messages, cJSON_GetArraySize(messages) - 1), "openModal"));
  EXPECT_EQ(0u, IPCForwardLane::Taken(ctx.get()));
}

TEST_F(LocalServerTasks, AForwardThatGetsNoAnswerDoesNotHoldUpTheNext) {
  ASSERT_TRUE(server_.SetMode("silent"));
  PlatClockSetManual(1);
  uint32_t open = 0;
  ASSERT_EQ(0, ctx->AppReqMessageForward(&open, kVms, 1, "web", "windowMode"));
  ASSERT_TRUE(kit::Eventually([&] { return ForwardedModes() == "1s"; }, 10000));
  // The second lives longer than the time the first may take, so that how
  // fast this test moves the clock cannot end it before its turn.
  uint32_t close = 0;
  auto* task = new IPCMessageForward(&close, ctx.get(), ctx->GetVMSComm(), kVms, 0, "web", "windowMode");
  task->SetTimeout(60);
  ASSERT_EQ(0, ctx->PostTask(task, 1));
  // It waits for the first: by the time it goes out the server answers.
  ASSERT_TRUE(server_.SetMode("normal"));
  // The clock moves only while the first holds its place. Once the second
  // is sent it stands still: its request has a time-out of its own on the
  // same clock, which a clock run on past the send would end before the
  // answer is read.
  ASSERT_TRUE(kit::Eventually(
      [&] {
        if (IPCForwardLane::Taken(ctx.get()) < 2) return true;
        PlatClockAdvanceMs(1000);
        return false;
      },
      15000));
  QZMESSAGE m;
  ASSERT_TRUE(log.WaitFor(open, &m, 15000));
  EXPECT_EQ(-2, m.iParam0);
  EXPECT_EQ("Timeout", TextOf(m));
  // Its turn came with the first one's time-out: sent, and answered.
  ASSERT_TRUE(log.WaitFor(close, &m, 15000));
  PlatClockSetManual(0);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("1s0a", ForwardedModes());
  EXPECT_EQ(0u, IPCForwardLane::Taken(ctx.get()));
}

TEST_F(LocalServerTasks, TheTimeAForwardWaitsInLineIsNotCountedAgainstIt) {
  ASSERT_TRUE(server_.SetMode("silent"));
  PlatClockSetManual(1);
  uint32_t open = 0;
  uint32_t close = 0;
  ASSERT_EQ(0, ctx->AppReqMessageForward(&open, kVms, 1, "web", "windowMode"));
  ASSERT_TRUE(kit::Eventually([&] { return ForwardedModes() == "1s"; }, 10000));
  // Both with the usual time-out; the second waits behind the first.
  ASSERT_EQ(0, ctx->AppReqMessageForward(&close, kVms, 0, "web", "windowMode"));
  ASSERT_TRUE(server_.SetMode("normal"));
  // Past the first one's time-out in one step: the second has waited as long
  // in line, yet it goes out then and has its own time to be answered.
  PlatClockAdvanceMs(16000);
  QZMESSAGE m;
  ASSERT_TRUE(log.WaitFor(open, &m, 15000));
  EXPECT_EQ(-2, m.iParam0);
  ASSERT_TRUE(log.WaitFor(close, &m, 15000));
  PlatClockSetManual(0);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("1s0a", ForwardedModes());
}

TEST_F(LocalServerTasks, AForwardThatNeverRunsGivesItsPlaceUp) {
  // Made but refused before it ran (as by a full or stopped executor).
  auto* unrun = new IPCMessageForward(nullptr, ctx.get(), ctx->GetVMSComm(), kVms, 1, "web", "windowMode");
  uint32_t next = 0;
  ASSERT_EQ(0, ctx->AppReqMessageForward(&next, kVms, 0, "web", "windowMode"));
  EXPECT_EQ(2u, IPCForwardLane::Taken(ctx.get()));
  delete unrun;
  QZMESSAGE m = Result(next);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("0a", ForwardedModes());
}

TEST_F(LocalServerTasks, ASilentServerTimesOut) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqSetNetworkConfig(&id, kVms, 1, {}, {}));
  ASSERT_EQ(0, Result(id).iParam0);
  ASSERT_EQ(0, ctx->GetDownloadPathReply());

  ASSERT_TRUE(server_.SetMode("silent"));
  PlatClockSetManual(1);
  uint32_t set = 0;
  uint32_t get = 0;
  ASSERT_EQ(0, ctx->AppReqSetNetworkConfig(&set, kVms, 0, {1}, {2}));
  ASSERT_EQ(0, ctx->AppReqGetNetworkConfig(&get, kVms));
  ASSERT_TRUE(kit::Eventually(
      [&] {
        standin::Json calls = server_.Calls();
        int silent = 0;
        for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
          silent += standin::Text(c, "outcome") == "silent";
        }
        return silent == 2;
      },
      10000));
  QZMESSAGE m;
  ASSERT_TRUE(kit::Eventually(
      [&] {
        PlatClockAdvanceMs(1000);
        return log.WaitFor(set, &m, 1) && log.WaitFor(get, nullptr, 1);
      },
      15000));
  PlatClockSetManual(0);
  EXPECT_EQ(-2, m.iParam0);
  EXPECT_EQ("Timeout", TextOf(m));
  EXPECT_EQ(1, log.Count(set));
  // No answer came: the cell says so instead of keeping the earlier 0.
  EXPECT_EQ(-2, ctx->GetDownloadPathReply());
  ASSERT_TRUE(log.WaitFor(get, &m, 1));
  EXPECT_EQ(-2, m.iParam0);
  EXPECT_EQ(-2, ctx->GetNetworkConfigReply().errorCode);
}

TEST_F(LocalServerTasks, AServerThatIsGoneIsANetworkFailure) {
  server_.Stop();
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqSetDownloadPath(&id, kVms, 0, "/srv"));
  QZMESSAGE m = Result(id);
  EXPECT_EQ(-15, m.iParam0);
  EXPECT_EQ(-15, ctx->GetDownloadPathReply());
}

}  // namespace
