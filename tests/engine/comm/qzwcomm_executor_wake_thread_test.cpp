// orvex-test-label: tsan
// A method queued on a registered engine wakes the comm executor itself.
// The executor runs in wait mode with no executor thread at all, so nothing
// else ever wakes it: a request from another thread still runs to its
// result, and the executor goes back to its wait afterwards.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include "engine/comm/qzwcomm_executor.h"

#include <thread>

#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/http_responder.h"

namespace {

using e2e::Queue;

TEST(CommExecutorWakeTest, AQueuedMethodWakesTheWaitingExecutor) {
  auto schema = e2e::DeviceSchema();
  kit::HttpResponder http;
  http.On("/stok=S1/ds", [](const kit::HttpRequestSeen&) {
    kit::HttpReply r;
    r.body = "{\"error_code\":0,\"system\":{\"sys\":{\"dev_name\":\"porch\"}}}";
    return r;
  });
  int port = http.StartPlain();
  ASSERT_GT(port, 0);

  Queue results;
  // The engine outlives the executor, whatever ends the test.
  e2e::TestRequests dev(schema.get(), "127.0.0.1", port, 0x20002, 1);
  dev.SetToken("S1");
  QZWCOMMEXECUTOR ex;
  ASSERT_EQ(0, ex.SetMaxComm(2));
  ASSERT_EQ(0, ex.SetOutQueue(&results.q));
  ex.SetWaitMode(1);
  ASSERT_GE(ex.RegisterComm(dev.GetComm()), 0);
  ASSERT_EQ(0, ex.Start());

  for (int round = 0; round < 3; ++round) {
    // Only once the thread waits can a wake not be missed.
    ASSERT_TRUE(kit::Eventually([&]() { return ex.WaitingForWakeForTest() == 1; })) << round;
    int id = -1;
    std::thread caller([&]() { id = dev.GetComm()->CallMethodTypedDefault(QZWCOMM_METHOD_GET, "sys", "system", -1); });
    caller.join();
    ASSERT_GT(id, 0);
    RecordQueueHeader m;
    ASSERT_TRUE(e2e::TakeWithin(&results, &m)) << round;
    EXPECT_EQ(id, m.iID);
    EXPECT_EQ(0, m.iParam0);
    char name[64] = {0};
    EXPECT_EQ(0, dev.GetComm()->GetGroupValueChar(name, "dev_name", "sys", m.iID, "system"));
    EXPECT_STREQ("porch", name);
  }

  ASSERT_EQ(0, ex.UnregisterComm(dev.GetComm()));
  ex.Stop();
  ex.Join();
}

}  // namespace
