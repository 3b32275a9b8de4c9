// orvex-test-label: tsan
// The push channel against a loopback TLS push server: connect result, push
// login, a message pushed while the login waits for its reply, the
// acknowledgement of every message by its id, an over-long frame read past,
// heartbeats after silence (through the clock seam), and a login reply that
// is not JSON.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "platform/plat_clock.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "engine/comm/qzwcomm_executor.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

using e2e::Queue;
using e2e::TestRequests;

std::string Frame(const std::string& payload) {
  std::string f;
  f.push_back((char)((payload.size() >> 8) & 0xff));
  f.push_back((char)(payload.size() & 0xff));
  return f + payload;
}

bool ReadExact(kit::KitStream& s, char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    int r = s.Read(out + got, n - got);
    if (r <= 0) return false;
    got += (size_t)r;
  }
  return true;
}

bool ReadFrame(kit::KitStream& s, std::string* payload) {
  unsigned char head[2];
  if (!ReadExact(s, (char*)head, 2)) return false;
  size_t n = ((size_t)head[0] << 8) | head[1];
  payload->assign(n, '\0');
  return n == 0 || ReadExact(s, &(*payload)[0], n);
}

// The id the client put into its request frame.
std::string IdOf(const std::string& json) {
  size_t at = json.find("\"id\":");
  if (at == std::string::npos) return "";
  size_t end = json.find_first_of(",}", at);
  return json.substr(at + 5, end - at - 5);
}

struct Seen {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> frames;
  void Add(const std::string& f) {
    std::lock_guard<std::mutex> lock(mu);
    frames.push_back(f);
    cv.notify_all();
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mu);
    return frames.size();
  }
  std::string At(size_t i) {
    std::lock_guard<std::mutex> lock(mu);
    return i < frames.size() ? frames[i] : "";
  }
};

class PushTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = &kit::TestPki::Shared();
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", pki_->CaPem().c_str());
  }
  static void TearDownTestSuite() {
    SslContextRegistry::Instance()->ResetForTest();
  }
  void TearDown() override { PlatClockSetManual(0); }

  // Ticks (both passes) until pred holds, at most ms of real time.
  template <typename Pred>
  static bool TickUntil(QZWCOMMUNICATION* e, Pred pred, int ms = 5000) {
    return kit::Eventually(
        [&]() {
          e->Tick();
          e->PushTick();
          return pred();
        },
        ms);
  }

  static const kit::TestPki* pki_;
};
const kit::TestPki* PushTest::pki_ = nullptr;

TEST_F(PushTest, LoginAcknowledgementsLongFrameAndHeartbeat) {
  auto schema = e2e::PushSchema();
  ASSERT_NE(nullptr, schema);
  Seen seen;
  kit::LoopbackStreamServer server;
  server.SetTls(pki_->MakeLeaf("push.test", {"IP:127.0.0.1"}));
  int port = server.Start([&seen](kit::KitStream& s) {
    std::string f;
    if (!ReadFrame(s, &f)) return;
    seen.Add(f);  // the login
    // A message pushed before the login's reply: matched by its id.
    s.WriteAll(Frame("{\"id\":77,\"title\":\"hi\"}"));
    s.WriteAll(Frame("{\"id\":" + IdOf(f) + ",\"errorCode\":0}"));
    if (!ReadFrame(s, &f)) return;
    seen.Add(f);  // acknowledgement of 77
    std::string longFrame = Frame(std::string(3000, 'x'));
    s.WriteAll(longFrame + Frame("{\"id\":78,\"title\":\"after\"}"));
    while (ReadFrame(s, &f)) seen.Add(f);  // acknowledgement of 78, heartbeats
  });
  ASSERT_GT(port, 0);

  PlatClockSetManual(1);
  TestRequests cloud(schema.get(), "127.0.0.1", 443, 0x40004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue pushQ, initQ, q;
  int pushId = e->EnablePush("127.0.0.1", port, &pushQ.q, &initQ.q, 5000);
  ASSERT_GT(pushId, 0);
  RecordQueueHeader m;
  kit::Eventually([&]() { return initQ.Take(&m); }, 5000);
  EXPECT_EQ(pushId, m.iID);
  EXPECT_EQ(0, m.iParam0);

  int login = QZWCOMMUNICATION::GenCommID();
  e->SetValueChar(login, "app-1", "appId", "postAppInfo");
  ASSERT_EQ(login, e->CallPushMethod("appId", 5000, &q.q, "postAppInfo", login));
  ASSERT_TRUE(TickUntil(e, [&q]() { return q.Count() > 0; }));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(login, m.iID);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(0, m.iParam1);
  EXPECT_EQ(1, e->IsPushInited());
  EXPECT_NE(std::string::npos, seen.At(0).find("\"appId\":\"app-1\""));
  EXPECT_EQ(std::to_string(login), IdOf(seen.At(0)));

  // 77 came during the login, 78 after the skipped long frame.
  ASSERT_TRUE(TickUntil(e, [&pushQ, &seen]() { return pushQ.Count() >= 2 && seen.Count() >= 3; }));
  ASSERT_TRUE(pushQ.Take(&m));
  EXPECT_EQ(0, m.iParam0);
  char title[64] = {0};
  ASSERT_EQ(0, e->GetValueChar(title, "title", m.iID, "push"));
  EXPECT_STREQ("hi", title);
  ASSERT_TRUE(pushQ.Take(&m));
  ASSERT_EQ(0, e->GetValueChar(title, "title", m.iID, "push"));
  EXPECT_STREQ("after", title);
  EXPECT_EQ("77", IdOf(seen.At(1)));
  EXPECT_NE(std::string::npos, seen.At(1).find("\"error_code\":0"));
  EXPECT_EQ("78", IdOf(seen.At(2)));

  // Silence for the heartbeat interval: "H" goes out, and reports nothing.
  e2e::TickPasses(e, 5, true);
  EXPECT_EQ(3u, seen.Count());
  PlatClockAdvanceMs(5001);
  ASSERT_TRUE(TickUntil(e, [&seen]() { return seen.Count() >= 4; }));
  EXPECT_EQ("H", seen.At(3));
  e2e::TickPasses(e, 5, true);
  EXPECT_EQ(0, pushQ.Count());
  EXPECT_EQ(0, q.Count());
  EXPECT_EQ(1, e->IsIdle());

  e->DisablePush();
  e->PushTick();
  server.Stop();
}

TEST_F(PushTest, LoginReplyThatIsNotJsonEndsWithError) {
  auto schema = e2e::PushSchema();
  kit::LoopbackStreamServer server;
  server.SetTls(pki_->MakeLeaf("push.test", {"IP:127.0.0.1"}));
  int port = server.Start([](kit::KitStream& s) {
    std::string f;
    if (!ReadFrame(s, &f)) return;
    s.WriteAll(Frame("<html>busy</html>"));
    while (ReadFrame(s, &f)) {
    }
  });
  TestRequests cloud(schema.get(), "127.0.0.1", 443, 0x40004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue pushQ, initQ, q;
  ASSERT_GT(e->EnablePush("127.0.0.1", port, &pushQ.q, &initQ.q, 5000), 0);
  RecordQueueHeader m;
  kit::Eventually([&]() { return initQ.Take(&m); }, 5000);
  int login = e->CallPushMethod("", 5000, &q.q, "postAppInfo", -1);
  ASSERT_TRUE(TickUntil(e, [&q]() { return q.Count() > 0; }));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(login, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_ERROR, m.iParam0);
  EXPECT_EQ(0, e->IsPushInited());
  server.Stop();
}

// A push frame built in one pass and sent in a later one is not the text
// of an HTTP request that the engine built meanwhile.
TEST_F(PushTest, FrameGoesOutUnchangedWhileHttpRequestsAreBuilt) {
  auto schema = e2e::PushSchema();
  Seen seen;
  kit::LoopbackStreamServer server;
  server.SetTls(pki_->MakeLeaf("push.test", {"IP:127.0.0.1"}));
  int port = server.Start([&seen](kit::KitStream& s) {
    std::string f;
    while (ReadFrame(s, &f)) seen.Add(f);
  });
  kit::HttpResponder http;
  http.OnAny([](const kit::HttpRequestSeen&) {
    kit::HttpReply r;
    r.body = "{\"errorCode\":0}";
    return r;
  });
  int httpPort = http.StartTls(pki_->MakeLeaf("cloud.test", {"IP:127.0.0.1"}));
  TestRequests cloud(schema.get(), "127.0.0.1", httpPort, 0x40004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue pushQ, initQ, q;
  ASSERT_GT(e->EnablePush("127.0.0.1", port, &pushQ.q, &initQ.q, 60000), 0);
  RecordQueueHeader m;
  ASSERT_TRUE(kit::Eventually([&]() { return initQ.Take(&m); }, 5000));
  ASSERT_EQ(0, m.iParam0);

  int login = QZWCOMMUNICATION::GenCommID();
  ASSERT_EQ(0, e->SetValueChar(login, "from-push", "appId", "postAppInfo"));
  ASSERT_EQ(login, e->CallPushMethod("appId", 5000, &q.q, "postAppInfo", login));
  e->Tick();      // the push method is taken for the channel
  e->PushTick();  // its frame is built
  int request = QZWCOMMUNICATION::GenCommID();
  ASSERT_EQ(0, e->SetValueChar(request, "from-http", "appId", "postAppInfo"));
  ASSERT_EQ(request, e->CallMethodPlain("appId", 5000, &q.q, "postAppInfo", request));
  e->Tick();  // the HTTP request is built and sent
  ASSERT_TRUE(TickUntil(e, [&]() { return seen.Count() >= 1 && http.RequestCount() >= 1; }));
  EXPECT_NE(std::string::npos, seen.At(0).find("\"appId\":\"from-push\"")) << seen.At(0);
  EXPECT_EQ(std::string::npos, seen.At(0).find("from-http"));
  EXPECT_NE(std::string::npos, http.Requests()[0].body.find("from-http"));
  e->DisablePush();
  e->PushTick();
  server.Stop();
}

// The channel run by the comm executor on its own thread, enabled through
// the request class base and disabled by the owner while the executor runs.
// The executor, idle before, has no ticks; while the channel is logged in
// its 100 ms ticks read what comes with nothing queued; once the channel is
// closed it has none again.
TEST_F(PushTest, ExecutorThreadRunsTheChannelAndOwnerDisablesIt) {
  auto schema = e2e::PushSchema();
  kit::LoopbackStreamServer server;
  server.SetTls(pki_->MakeLeaf("push.test", {"IP:127.0.0.1"}));
  std::atomic<int> closed{0};
  std::atomic<int> sendSecond{0};
  int port = server.Start([&closed, &sendSecond](kit::KitStream& s) {
    std::string f;
    if (!ReadFrame(s, &f)) return;
    s.WriteAll(Frame("{\"id\":" + IdOf(f) + ",\"errorCode\":0}"));
    s.WriteAll(Frame("{\"id\":5,\"title\":\"door\"}"));
    // The second message once the executor is idle: only a tick reads it.
    if (!kit::Eventually([&] { return sendSecond.load() != 0; }, 30000)) return;
    s.WriteAll(Frame("{\"id\":6,\"title\":\"bell\"}"));
    while (ReadFrame(s, &f)) {
    }
    closed.store(1);  // the owner's disable closed the connection
  });
  Queue results, pushQ, initQ, q;
  e2e::ExecutorOnThread run;
  ASSERT_EQ(0, run.Start(4, &results.q));
  TestRequests cloud(schema.get(), "127.0.0.1", 443, 0x40004, 0);
  ASSERT_GE(run.ex.RegisterComm(cloud.GetComm()), 0);
  ASSERT_TRUE(kit::Eventually([&] { return run.ex.GetTickPeriod() == 0; }, 10000));

  int pushId = cloud.EnablePush("127.0.0.1", port, &pushQ.q, &initQ.q);
  ASSERT_GT(pushId, 0);
  EXPECT_EQ(60000, cloud.GetComm()->GetPushHeartbeatForTest());
  RecordQueueHeader m;
  ASSERT_TRUE(e2e::TakeWithin(&initQ, &m));
  EXPECT_EQ(0, m.iParam0);
  int login = cloud.GetComm()->CallPushMethod("", 5000, &q.q, "postAppInfo", -1);
  ASSERT_TRUE(e2e::TakeWithin(&q, &m));
  EXPECT_EQ(login, m.iID);
  EXPECT_EQ(0, m.iParam0);
  ASSERT_TRUE(e2e::TakeWithin(&pushQ, &m));  // the pushed message, read on the executor thread
  char title[64] = {0};
  ASSERT_EQ(0, cloud.GetComm()->GetValueChar(title, "title", m.iID, "push"));
  EXPECT_STREQ("door", title);
  EXPECT_EQ(QZWCOMM_EXECUTOR_TICK_MS, run.ex.GetTickPeriod());
  ASSERT_TRUE(kit::Eventually([&] { return run.ex.IsIdle() != 0; }, 8000));
  sendSecond.store(1);
  ASSERT_TRUE(e2e::TakeWithin(&pushQ, &m));
  ASSERT_EQ(0, cloud.GetComm()->GetValueChar(title, "title", m.iID, "push"));
  EXPECT_STREQ("bell", title);

  ASSERT_EQ(0, cloud.DisablePush());
  kit::Eventually([&]() { return closed.load() != 0; }, 8000);
  EXPECT_EQ(1, closed.load());
  EXPECT_TRUE(kit::Eventually([&] { return run.ex.GetTickPeriod() == 0; }, 8000));

  ASSERT_EQ(0, run.ex.UnregisterComm(cloud.GetComm()));
  run.Stop();
  server.Stop();
}

}  // namespace
