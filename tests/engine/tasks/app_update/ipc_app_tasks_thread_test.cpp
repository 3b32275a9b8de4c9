// orvex-test-label: tsan
// The app handler tasks on a started engine: start, stop and mode change
// edge cases, broadcasts and the session-expired debounce (manual clock),
// the server check against a loopback listener and a closed port, the
// endpoint test against a TLS acceptor with a test CA, deleting files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/app_update/ipc_app_server_tasks.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/ipc_base_handler_task.h"
#include "engine/tasks/app_update/ipc_app_tasks.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/loopback_tcp_server.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

// The test CA must be registered for 127.0.0.1 before any context adds the
// catch-all entry, which would cover the address afterwards.
class TrustTestCa : public ::testing::Environment {
 public:
  void SetUp() override {
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  }
};
const ::testing::Environment* const kTrust = ::testing::AddGlobalTestEnvironment(new TrustTestCa());

using AppTasks = taskkit::StartedEngine;

TEST_F(AppTasks, StartAndStopEdgesOfTheContext) {
  EXPECT_EQ(ctx->Start(0), 0);  // already started, already foreground
  EXPECT_EQ(ctx->IsStarted(), 1);
  // A stopped context started in background mode records the mode and
  // keeps the 1 ms sleeps; a following switch to background changes nothing.
  kit::TempDir otherData{"orvex-other-"};
  IPCAPPCONTEXT other;
  EXPECT_EQ(other.Start(1), -1);  // no data folder yet
  ASSERT_EQ(other.SetDataPath(otherData.Path().c_str()), 0);
  EXPECT_EQ(other.Start(1), 0);
  EXPECT_EQ(other.GetAppMode(), 1);
  EXPECT_EQ(other.GetExecutorThread()->GetSleepTime(), 1);
  EXPECT_EQ(other.ChangeAppContextMode(1), 0);
  EXPECT_EQ(other.GetExecutorThread()->GetSleepTime(), 1);
  EXPECT_EQ(other.Stop(), 0);
  EXPECT_EQ(other.Stop(), 0);  // already stopped
  EXPECT_EQ(other.IsStopped(), 1);
}

TEST_F(AppTasks, BroadcastMessages) {
  std::unique_ptr<CommConfig> schema = taskkit::CloudSchema();
  taskkit::TestRequests cloud(schema.get(), 1, 0x20004);
  cloud.SetUserName("someone@example.invalid");
  cloud.SetToken("T-1");
  ctx->CommObjects().defaultCloud = &cloud;
  ASSERT_EQ(ctx->PostBroadcast(2, 5, 1, 99), 0);  // run at once
  ASSERT_EQ(ctx->PostBroadcast(8, 6, 0, 100), 0);  // through the handler thread
  ASSERT_EQ(ctx->PostBroadcast(1, 0, 1, 0), 0);
  std::vector<QZMESSAGE> broadcasts;
  ASSERT_TRUE(kit::Eventually([&] {
    broadcasts.clear();
    for (const ctxkit::Delivered& d : log.All()) {
      if (SequenceIdTag(static_cast<uint32_t>(d.message.iID)) == 255u) broadcasts.push_back(d.message);
    }
    return broadcasts.size() == 3;
  }));
  std::sort(broadcasts.begin(), broadcasts.end(),
            [](const QZMESSAGE& a, const QZMESSAGE& b) { return a.iParam0 < b.iParam0; });
  EXPECT_EQ(broadcasts[1].iParam1, 5);
  EXPECT_EQ(broadcasts[1].llParam, 99);
  EXPECT_EQ(broadcasts[2].iParam0, 8);
  EXPECT_EQ(broadcasts[2].iParam1, 6);
  EXPECT_EQ(broadcasts[2].llParam, 100);
  EXPECT_EQ(broadcasts[0].iParam0, 1);
  EXPECT_EQ(broadcasts[0].iLength, 0);
  // Kind 1 forgot who was logged in, and the token.
  char text[288] = {};
  cloud.GetUserName(text);
  EXPECT_STREQ(text, "");
  cloud.GetToken(text);
  EXPECT_STREQ(text, "");
  // Consecutive broadcasts have consecutive ids.
  ASSERT_EQ(ctx->PostBroadcast(3, 0, 1, 0), 0);
  ASSERT_EQ(ctx->PostBroadcast(4, 0, 1, 0), 0);
  QZMESSAGE a, b;
  ASSERT_TRUE(kit::Eventually([&] {
    std::vector<QZMESSAGE> found;
    for (const ctxkit::Delivered& d : log.All()) {
      if (d.message.iParam0 == 3 || d.message.iParam0 == 4) found.push_back(d.message);
    }
    if (found.size() != 2) return false;
    a = found[0];
    b = found[1];
    return true;
  }));
  EXPECT_EQ(static_cast<uint32_t>(b.iID), static_cast<uint32_t>(a.iID) + 1);
  ctx->CommObjects() = IPCCommObjects();
}

// Tasks of both bases that end with a given result (code, sub-code).
class EndsWithHandler : public IPCBaseHandlerTask {
 public:
  EndsWithHandler(uint32_t* id, IPCAPPCONTEXT* context, int32_t code, int32_t sub)
      : IPCBaseHandlerTask(id, context), code_(code), sub_(sub) {}
  int32_t Run() override {
    iErrorCode = code_;
    iSubCode = sub_;
    return ReportResult();
  }

 private:
  int32_t code_, sub_;
};
class EndsWithExecutor : public IPCSimpleBaseExecutorTask {
 public:
  EndsWithExecutor(uint32_t* id, IPCAPPCONTEXT* context, int32_t code, int32_t sub)
      : IPCSimpleBaseExecutorTask(id, context, nullptr, -1), code_(code), sub_(sub) {}
  int32_t OnStart() override {
    iErrorCode = code_;
    iSubCode = sub_;
    return SetStep(-1);
  }
  int32_t Send(int32_t) override { return kNoRequest; }
  int32_t OnResponse(int32_t) override { return 0; }
  int32_t OnStop() override { return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr); }

 private:
  int32_t code_, sub_;
};

TEST_F(AppTasks, SessionExpiredBroadcastAtMostOncePerMinute) {
  auto broadcastsOfKind1 = [&] {
    int n = 0;
    for (const ctxkit::Delivered& d : log.All()) {
      n += SequenceIdTag(static_cast<uint32_t>(d.message.iID)) == 255u && d.message.iParam0 == 1;
    }
    return n;
  };
  // Settled: a marker behind any broadcast on the handler thread arrived.
  auto settle = [&] {
    uint32_t marker = 0;
    EXPECT_EQ(ctx->PostTask(new ctxkit::ShapedTask(&marker, ctx.get(), {0, 0, -1, 0, 0, nullptr}), 0), 0);
    EXPECT_TRUE(log.WaitFor(marker, nullptr));
  };
  PlatClockSetManual(1);
  // A task result with -10 / -20651 triggers the first broadcast.
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new EndsWithHandler(&id, ctx.get(), -10, -20651), 0), 0);
  ASSERT_TRUE(log.WaitFor(id, nullptr));
  settle();
  EXPECT_EQ(broadcastsOfKind1(), 1);
  EXPECT_EQ(ctx->BroadcastSessionExpired(-20652), 1);
  EXPECT_EQ(ctx->BroadcastSessionExpired(-20651), 1);
  PlatClockAdvanceMs(60000);
  EXPECT_EQ(ctx->BroadcastSessionExpired(-20651), 1);  // no more than 60 s passed
  settle();
  EXPECT_EQ(broadcastsOfKind1(), 1);
  PlatClockAdvanceMs(1);
  EXPECT_EQ(ctx->BroadcastSessionExpired(-20651), 1);
  settle();
  EXPECT_EQ(broadcastsOfKind1(), 2);
  for (int32_t other : {-10, -20650, -20653, 0}) EXPECT_EQ(ctx->BroadcastSessionExpired(other), 0);
  // An executor task's result triggers it too; another code does not.
  PlatClockAdvanceMs(60001);
  ASSERT_EQ(ctx->PostTask(new EndsWithExecutor(&id, ctx.get(), -10, -40209), 1), 0);
  ASSERT_TRUE(log.WaitFor(id, nullptr));
  settle();
  EXPECT_EQ(broadcastsOfKind1(), 2);
  ASSERT_EQ(ctx->PostTask(new EndsWithExecutor(&id, ctx.get(), -10, -20652), 1), 0);
  ASSERT_TRUE(log.WaitFor(id, nullptr));
  settle();
  EXPECT_EQ(broadcastsOfKind1(), 3);
  PlatClockSetManual(0);
}

int32_t NoNetwork(int32_t* flags) {
  *flags = 0;
  return 0;
}
int32_t Network(int32_t* flags) {
  *flags = 1;
  return 1;
}

TEST_F(AppTasks, CheckServerConnected) {
  IPCAPPCHECKSERVERCONNECTED::SetNetworkAliveFunction(&Network);
  kit::LoopbackTcpServer listener;
  ASSERT_TRUE(listener.Start());
  struct Case {
    int port;
    int32_t (*network)(int32_t*);
    int32_t code;
    const char* text;
  } cases[] = {{listener.Port(), &Network, 0, "Success"},
               {taskkit::ClosedLoopbackPort(), &Network, -15, "Failed to connect to the internet. Please try again later."},
               {listener.Port(), &NoNetwork, -15, "Failed to connect to the internet. Please try again later."}};
  for (const Case& c : cases) {
    IPCAPPCHECKSERVERCONNECTED::SetNetworkAliveFunction(c.network);
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqCheckServerConnected(&id, "127.0.0.1", c.port), 0);
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(m.iParam0, c.code) << c.port;
    EXPECT_EQ(TextOf(m), c.text) << c.port;
  }
  // The listener counts a connection on its own thread, which may be after
  // the task reported it; one in all: no connect without a network.
  EXPECT_TRUE(kit::Eventually([&] { return listener.Connections() >= 1; }, 5000));
  EXPECT_EQ(listener.Connections(), 1);
  IPCAPPCHECKSERVERCONNECTED::SetNetworkAliveFunction(nullptr);
}

TEST_F(AppTasks, TestServerReportsEveryEndpointAgainstATlsAcceptor) {
  kit::TestCert leaf = kit::TestPki::Shared().MakeLeaf("", {"IP:127.0.0.1"});
  kit::LoopbackStreamServer acceptor;
  acceptor.SetTls(leaf);
  ASSERT_GT(acceptor.Start([](kit::KitStream& s) {
    char b[64];
    while (s.Read(b, sizeof(b)) > 0) {
    }
  }), 0);
  ServiceUrlTable* t = ctx->GetServiceUrlTable(IPC_REGION_DEFAULT);
  snprintf(t->deviceManager.host, sizeof(t->deviceManager.host), "127.0.0.1");
  t->deviceManager.port = acceptor.Port();
  snprintf(t->msg.host, sizeof(t->msg.host), "127.0.0.1");
  t->msg.port = acceptor.Port();
  snprintf(t->msgPush.host, sizeof(t->msgPush.host), "127.0.0.1");
  t->msgPush.port = taskkit::ClosedLoopbackPort();
  IPCAPPTESTSERVERTASK::SetFixedTestHosts("", "");
  uint32_t id = 0;
  ASSERT_EQ(ctx->AppReqTestServer(&id), 0);
  std::vector<QZMESSAGE> results;
  ASSERT_TRUE(kit::Eventually(
      [&] {
        results.clear();
        for (const ctxkit::Delivered& d : log.All()) {
          if (static_cast<uint32_t>(d.message.iID) == id) results.push_back(d.message);
        }
        return results.size() == 11;
      },
      30000));
  std::vector<std::string> lines;
  for (const QZMESSAGE& m : results) {
    EXPECT_EQ(m.iParam0, 0);
    lines.push_back(TextOf(m));
  }
  const std::string port = std::to_string(acceptor.Port());
  EXPECT_EQ(lines[0].rfind("[/443] init failed\n, errno:", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("[127.0.0.1/" + port + "](127.0.0.1) connect ok, take ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("[/443] init failed", 0), 0u);
  EXPECT_EQ(lines[3].rfind("[/443] init failed", 0), 0u);
  EXPECT_EQ(lines[4].rfind("[/443] init failed", 0), 0u);
  EXPECT_EQ(lines[5].rfind("[/50553] init failed", 0), 0u);
  EXPECT_EQ(lines[6].rfind("[127.0.0.1/" + port + "](127.0.0.1) connect ok", 0), 0u) << lines[6];
  EXPECT_NE(lines[7].find("connect failed"), std::string::npos) << lines[7];
  EXPECT_EQ(lines[8].rfind("[/0] init failed", 0), 0u) << lines[8];
  EXPECT_EQ(lines[9].rfind("[/0] init failed", 0), 0u);
  EXPECT_EQ(lines[10], "");
  // The acceptor finishes its side of a handshake on its own thread, after
  // the client may already have reported the connection.
  EXPECT_TRUE(kit::Eventually([&] { return acceptor.Handshakes() >= 2; }, 5000)) << acceptor.Handshakes();
}

TEST_F(AppTasks, DeleteFilesInFolders) {
  std::string a = tmp.Path() + "/a", b = tmp.Path() + "/b", missing = tmp.Path() + "/missing";
  ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((a + "/sub").c_str(), 0700), 0);
  for (const std::string& f : {a + "/1.txt", a + "/2.bin", b + "/3", a + "/sub/kept"}) {
    FILE* file = fopen(f.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("x", file);
    fclose(file);
  }
  struct Case {
    std::vector<std::string> folders;
    int32_t code;
    const char* text;
  } cases[] = {{{a, b}, 0, "Success"}, {{a, missing, b}, -1, "Failed"}};
  for (const Case& c : cases) {
    std::vector<const char*> list;
    for (const std::string& f : c.folders) list.push_back(f.c_str());
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqDeleteFilesInDirs(&id, list.data(), static_cast<int32_t>(list.size())), 0);
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(m.iParam0, c.code);
    EXPECT_EQ(TextOf(m), c.text);
  }
  struct stat st;
  EXPECT_NE(stat((a + "/1.txt").c_str(), &st), 0);
  EXPECT_NE(stat((b + "/3").c_str(), &st), 0);
  EXPECT_EQ(stat((a + "/sub/kept").c_str(), &st), 0);  // sub-folders are not entered
}

}  // namespace
