// orvex-test-label: tsan
// The comm executor: engine slots and their rules, the pause after slow
// push passes, and a device request driven end to end on the executor's
// own thread (woken by an executor thread) to its result message.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include "engine/comm/qzwcomm_executor.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/kit/peers/http_responder.h"
#include "platform/plat_clock.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "vms-libs/runtime/qz_executor_thread.h"

namespace {

using e2e::Queue;

TEST(CommExecutorTest, SlotsAndRegistrationRules) {
  QZWCOMMEXECUTOR ex;
  EXPECT_EQ(100, ex.GetTickPeriod());
  EXPECT_STREQ("comm executor", ex.GetName());
  // Engines are large flat records: made on the heap.
  std::unique_ptr<QZWCOMMUNICATION> ea(new QZWCOMMUNICATION()), eb(new QZWCOMMUNICATION()),
      ec(new QZWCOMMUNICATION()), ed(new QZWCOMMUNICATION());
  QZWCOMMUNICATION& a = *ea;
  QZWCOMMUNICATION& b = *eb;
  QZWCOMMUNICATION& c = *ec;
  QZWCOMMUNICATION& d = *ed;
  EXPECT_EQ(-1, ex.SetMaxComm(0));
  EXPECT_EQ(0, ex.GetMaxComm());
  EXPECT_EQ(-1, ex.RegisterComm(&a));  // no slots
  EXPECT_EQ(-1, ex.SetOutQueue(nullptr));

  Queue out;
  ASSERT_EQ(0, ex.SetMaxComm(3));
  ASSERT_EQ(0, ex.SetOutQueue(&out.q));
  EXPECT_EQ(-1, ex.RegisterComm(nullptr));
  EXPECT_EQ(0, ex.RegisterComm(&a));
  EXPECT_EQ(&out.q, a.defaultOutQueue);
  EXPECT_EQ(-1, ex.RegisterComm(&a));  // the same engine twice would run twice per pass
  EXPECT_EQ(1, ex.RegisterComm(&b));
  EXPECT_EQ(2, ex.RegisterComm(&c));
  EXPECT_EQ(-1, ex.RegisterComm(&d));  // full
  EXPECT_EQ(-1, ex.UnregisterComm(&d));
  EXPECT_EQ(-1, ex.UnregisterComm(nullptr));
  EXPECT_EQ(0, ex.UnregisterComm(&b));
  EXPECT_EQ(1, ex.RegisterComm(&d));  // the freed slot is reused
  EXPECT_EQ(0, ex.UnregisterComm(&a));
  EXPECT_EQ(0, ex.UnregisterComm(&c));
  EXPECT_EQ(0, ex.UnregisterComm(&d));
}

TEST(CommExecutorTest, FillsAllSlotsOfTheContextSize) {
  QZWCOMMEXECUTOR ex;
  ASSERT_EQ(0, ex.SetMaxComm(368));
  // Registration without an out queue never touches the engine, so distinct
  // addresses stand in for 369 engines of 4.5 MB each.
  alignas(QZWCOMMUNICATION) static char stand[369][sizeof(void*)];
  auto engine = [](int i) { return reinterpret_cast<QZWCOMMUNICATION*>(stand[i]); };
  for (int i = 0; i < 368; ++i) ASSERT_EQ(i, ex.RegisterComm(engine(i)));
  EXPECT_EQ(-1, ex.RegisterComm(engine(368)));
  for (int i = 0; i < 368; ++i) ASSERT_EQ(0, ex.UnregisterComm(engine(i)));
}

TEST(CommExecutorTest, IdleReportsQueuedWork) {
  auto schema = e2e::DeviceSchema();
  QZWCOMMEXECUTOR ex;
  ASSERT_EQ(0, ex.SetMaxComm(4));
  EXPECT_EQ(1, ex.IsIdle());  // no engines: the thread waits for its wake
  e2e::TestRequests dev(schema.get(), "127.0.0.1", 9, 0x20002, 1);
  ASSERT_EQ(0, ex.RegisterComm(dev.GetComm()));
  EXPECT_EQ(1, ex.IsIdle());
  int id = dev.GetComm()->CallMethodTyped(QZWCOMM_METHOD_GET, "sys", 1000, nullptr, "system", -1);
  ASSERT_GT(id, 0);
  EXPECT_EQ(0, ex.IsIdle());
  EXPECT_EQ(0, dev.CancelMethod(id));
  EXPECT_EQ(1, ex.IsIdle());
  ex.UnregisterComm(dev.GetComm());
}

// The 100 ms ticks serve push channels only: none without one (so an idle
// engine is not woken), back while one is logged in or its close is
// pending, gone again after the round that closed it.
TEST(CommExecutorTest, TicksOnlyWhileAPushChannelIsToBeServed) {
  auto schema = e2e::PushSchema();
  QZWCOMMEXECUTOR ex;
  Queue out, pushed;
  ASSERT_EQ(0, ex.SetMaxComm(2));
  ASSERT_EQ(0, ex.SetOutQueue(&out.q));
  EXPECT_EQ(QZWCOMM_EXECUTOR_TICK_MS, ex.GetTickPeriod());
  EXPECT_EQ(0, ex.UpdateTickPeriod());  // no engine
  e2e::TestRequests cloud(schema.get(), "127.0.0.1", 443, 0x40004, 0);
  ASSERT_EQ(0, ex.RegisterComm(cloud.GetComm()));
  ex.Execute();
  EXPECT_EQ(0, ex.GetTickPeriod());
  ASSERT_EQ(0, cloud.GetComm()->SetPushOutQueue(&pushed.q, 60000));
  EXPECT_EQ(QZWCOMM_EXECUTOR_TICK_MS, ex.UpdateTickPeriod());
  ASSERT_EQ(0, cloud.GetComm()->DisablePush());
  EXPECT_EQ(QZWCOMM_EXECUTOR_TICK_MS, ex.UpdateTickPeriod());  // its close is still to come
  ex.OnTick();
  EXPECT_EQ(0, ex.GetTickPeriod());
  ASSERT_EQ(0, ex.UnregisterComm(cloud.GetComm()));
}

TEST(CommExecutorTest, SlowPushPassesSkipThePauseElevenTimes) {
  PlatClockSetManual(1);
  QZWCOMMEXECUTOR ex;
  ex.SetSleepTime(0);  // the pause itself is not under test
  ASSERT_EQ(0, ex.SetMaxComm(1));
  for (int round = 1; round <= 11; ++round) {
    ex.OnTick();
    PlatClockAdvanceMs(2);
    ex.Idle();
    EXPECT_EQ(round, ex.GetSkipCount());
  }
  ex.OnTick();
  PlatClockAdvanceMs(2);
  ex.Idle();  // the 12th round pauses
  EXPECT_EQ(0, ex.GetSkipCount());
  ex.OnTick();
  ex.Idle();  // a quick pass pauses too
  EXPECT_EQ(0, ex.GetSkipCount());
  PlatClockSetManual(0);
}

kit::HttpReply Json(const std::string& body) {
  kit::HttpReply r;
  r.body = body;
  return r;
}

TEST(CommExecutorTest, DeviceRequestRunsToItsResultOnTheExecutorThread) {
  auto schema = e2e::DeviceSchema();
  kit::HttpResponder http;
  http.On("/stok=S1/ds", [](const kit::HttpRequestSeen&) {
    return Json("{\"error_code\":0,\"system\":{\"sys\":{\"dev_name\":\"garage\"}}}");
  });
  int port = http.StartPlain();
  ASSERT_GT(port, 0);

  Queue results;
  e2e::ExecutorOnThread run;
  ASSERT_EQ(0, run.Start(8, &results.q));

  e2e::TestRequests dev(schema.get(), "127.0.0.1", port, 0x20002, 1);
  dev.SetToken("S1");
  ASSERT_GE(run.ex.RegisterComm(dev.GetComm()), 0);

  // Several request threads at once; each result reaches the default queue.
  const int kThreads = 4;
  std::vector<int> ids(kThreads, -1);
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&dev, &ids, t]() {
      ids[(size_t)t] = dev.GetComm()->CallMethodTypedDefault(QZWCOMM_METHOD_GET, "sys", "system", -1);
    });
  }
  for (auto& c : callers) c.join();
  std::vector<RecordQueueHeader> got;
  RecordQueueHeader next;
  while ((int)got.size() < kThreads && e2e::TakeWithin(&results, &next)) got.push_back(next);
  ASSERT_EQ((size_t)kThreads, got.size());
  for (const RecordQueueHeader& m : got) {
    EXPECT_EQ(0, m.iParam0);
    EXPECT_EQ(0, m.iParam1);
    char name[64] = {0};
    EXPECT_EQ(0, dev.GetComm()->GetGroupValueChar(name, "dev_name", "sys", m.iID, "system"));
    EXPECT_STREQ("garage", name);
  }
  for (int id : ids) EXPECT_GT(id, 0);

  ASSERT_EQ(0, run.ex.UnregisterComm(dev.GetComm()));
  run.Stop();
}

}  // namespace
