// orvex-test-label: tsan
// Waiting for results by id and the code mappings.
#include <gtest/gtest.h>

#include "engine/context/ipc_utils_results.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"

namespace {

class Wait : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RecordQueueInit(1, 1, 16, 64, &q), 0); }
  void TearDown() override { RecordQueueDestroy(&q); }
  void Put(int32_t id, int32_t p0, int32_t p1) {
    QZMESSAGE m;
    QZMessageClear(&m);
    m.iID = id;
    m.iParam0 = p0;
    m.iParam1 = p1;
    ASSERT_EQ(QZMessageSend(&m, &q), 0);
  }
  RecordQueue q{};
};

TEST_F(Wait, TakesTheMessageOfItsIdOnly) {
  Put(1, 0, 10);
  Put(2, 0, 20);
  QZMESSAGE m;
  ASSERT_EQ(IPCUtils::WaitForResult(2, 0, &m, &q), 0);
  EXPECT_EQ(m.iParam1, 20);
  EXPECT_EQ(IPCUtils::WaitForResult(2, 0, &m, &q), -2);  // consumed
  ASSERT_EQ(IPCUtils::WaitForResult(1, 0, &m, &q), 0);
  EXPECT_EQ(m.iParam1, 10);
}

TEST_F(Wait, LimitsRunOnTheMonotonicClock) {
  QZMESSAGE m;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(IPCUtils::WaitForResult(7, 5, &m, &q), -2);
  // Millisecond readings: the limit may end up to 1 ms early in real time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4));
  // Under the manual clock the wait ends when the clock passes the limit.
  PlatClockSetManual(1);
  std::atomic<bool> done{false};
  std::thread stepper([&done] {
    while (!done.load()) {
      PlatClockAdvanceMs(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(IPCUtils::WaitForResult(7, 15000, &m, &q), -2);
  done = true;
  stepper.join();
  PlatClockSetManual(0);
}

TEST_F(Wait, AMessageThatComesWhileWaiting) {
  QZMESSAGE m;
  std::thread poster([this] { Put(9, 0, 90); });
  EXPECT_EQ(IPCUtils::WaitForResult(9, 5000, &m, &q), 0);
  poster.join();
  EXPECT_EQ(m.iParam1, 90);
  EXPECT_EQ(IPCUtils::WaitForResult(9, 0, &m, nullptr), -1);
}

// Waiting on a bell that the queue rings: a message put right as the waiter
// goes to sleep wakes it. The look again after recheckMs is set far beyond
// the wait's limit, so only the bell can end a wait in time.
TEST_F(Wait, OnABellAMessageSentAsTheWaiterSleepsWakesIt) {
  NotifyEvent bell{};
  ASSERT_NE(NotifyEventCreate(&bell), nullptr);
  ASSERT_EQ(RecordQueueAddNotify(&bell, &q), 0);
  auto sleeping = [&] {
    if (UtilMutexLock(&bell.event.waitersLock) != 0) return false;
    bool waiting = bell.event.waiters > 0;
    UtilMutexUnlock(&bell.event.waitersLock);
    return waiting;
  };
  for (int32_t round = 1; round <= 200; ++round) {
    std::atomic<int32_t> result{1};
    std::thread waiter([&] {
      QZMESSAGE m;
      result = IPCUtils::WaitForResultOn(round, 20000, &m, &q, &bell, 60000);
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sleeping() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    Put(round, 0, 0);
    waiter.join();
    ASSERT_EQ(result.load(), 0) << "round " << round;
  }
  RecordQueueSetNotify(nullptr, nullptr, &q);
  NotifyEventDestroy(&bell);
}

TEST_F(Wait, OnABellTheLimitStillHolds) {
  NotifyEvent bell{};
  ASSERT_NE(NotifyEventCreate(&bell), nullptr);
  ASSERT_EQ(RecordQueueAddNotify(&bell, &q), 0);
  Put(5, 0, 0);
  QZMESSAGE m;
  EXPECT_EQ(IPCUtils::WaitForResultOn(6, 0, &m, &q, &bell), -2);
  EXPECT_EQ(IPCUtils::WaitForResultOn(6, 30, &m, &q, &bell), -2);
  EXPECT_EQ(IPCUtils::WaitForResultOn(5, 30, &m, &q, &bell), 0);
  RecordQueueSetNotify(nullptr, nullptr, &q);
  NotifyEventDestroy(&bell);
}

TEST_F(Wait, TaskResultMapping) {
  struct Case {
    int32_t p0, p1, result, value;
  } cases[] = {{0, 0, 0, 0},        {0, -20651, -10, -20651}, {-6, 0, -16, 0}, {-5, 0, -15, 0},
               {-2, 0, -2, 0},      {-1, 0, -1, 0},           {-3, 7, -1, 7},  {0, 5, -10, 5}};
  NotifyEvent bell{};
  ASSERT_NE(NotifyEventCreate(&bell), nullptr);
  ASSERT_EQ(RecordQueueAddNotify(&bell, &q), 0);
  int32_t id = 100;
  // The polling wait and the one on a bell map alike.
  for (NotifyEvent* on : {static_cast<NotifyEvent*>(nullptr), &bell}) {
    for (const Case& c : cases) {
      Put(id, c.p0, c.p1);
      QZMESSAGE m;
      int32_t value = 1234;
      EXPECT_EQ(IPCUtils::WaitForTaskResultOn(&value, id, 0, &m, &q, on), c.result) << c.p0 << "/" << c.p1;
      EXPECT_EQ(value, c.value);
      ++id;
    }
    int32_t value = 1234;
    QZMESSAGE m;
    EXPECT_EQ(IPCUtils::WaitForTaskResultOn(&value, 999, 0, &m, &q, on), -2);
    EXPECT_EQ(value, 0);
  }
  int32_t value = 1234;
  QZMESSAGE m;
  Put(id, 0, 5);
  EXPECT_EQ(IPCUtils::WaitForTaskResult(&value, id, 0, &m, &q), -10);
  EXPECT_EQ(value, 5);
  // A task result that comes while the waiter sleeps on the bell wakes it;
  // the look again is far beyond the limit, so only the bell ends it in time.
  std::atomic<int32_t> result{1};
  std::atomic<int32_t> seen{0};
  std::thread waiter([&] {
    QZMESSAGE got;
    int32_t v = 0;
    result = IPCUtils::WaitForTaskResultOn(&v, 4321, 20000, &got, &q, &bell, 60000);
    seen = v;
  });
  Put(4321, 0, -40209);
  waiter.join();
  EXPECT_EQ(result.load(), -10);
  EXPECT_EQ(seen.load(), -40209);
  RecordQueueSetNotify(nullptr, nullptr, &q);
  NotifyEventDestroy(&bell);
}

TEST_F(Wait, SeveralResultsInOnePass) {
  Put(11, 0, 110);
  Put(13, 0, 130);
  uint32_t ids[3] = {11, 12, 13};
  QZMESSAGE m[3];
  // One pass takes what is there; -2 because ids were pending when looked at.
  EXPECT_EQ(IPCUtils::WaitForResults(ids, 3, m, &q, 0), -2);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], 12u);
  EXPECT_EQ(ids[2], 0u);
  EXPECT_EQ(m[0].iParam1, 110);
  EXPECT_EQ(m[2].iParam1, 130);
  Put(12, 0, 120);
  EXPECT_EQ(IPCUtils::WaitForResults(ids, 3, nullptr, &q, 0), -2);  // scratch buffer
  EXPECT_EQ(ids[1], 0u);
  EXPECT_EQ(IPCUtils::WaitForResults(ids, 3, m, &q, 0), 0);  // none left
  EXPECT_EQ(IPCUtils::WaitForResults(ids, 0, m, &q, 1), 0);
  EXPECT_EQ(IPCUtils::WaitForResults(nullptr, 3, m, &q, 0), -1);
  EXPECT_EQ(IPCUtils::WaitForResults(ids, 3, m, nullptr, 0), -1);
}

TEST_F(Wait, SeveralResultsUntilAllCame) {
  uint32_t ids[2] = {21, 22};
  QZMESSAGE m[2];
  std::thread poster([this] {
    Put(22, 0, 220);
    Put(21, 0, 210);
  });
  EXPECT_EQ(IPCUtils::WaitForResults(ids, 2, m, &q, 1), 0);
  poster.join();
  EXPECT_EQ(ids[0] | ids[1], 0u);
  EXPECT_EQ(m[0].iParam1, 210);
  EXPECT_EQ(m[1].iParam1, 220);
}

TEST_F(Wait, SeveralResultsWaitIsBounded) {
  Put(31, 0, 310);
  uint32_t ids[2] = {31, 32};
  QZMESSAGE m[2];
  PlatClockSetManual(1);
  std::atomic<bool> done{false};
  std::thread stepper([&done] {
    while (!done.load()) {
      PlatClockAdvanceMs(60000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(IPCUtils::WaitForResults(ids, 2, m, &q, 1), -2);
  done = true;
  stepper.join();
  PlatClockSetManual(0);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], 32u);  // the one that never came stays set
}

TEST(CodeMaps, Tables) {
  struct Case {
    int32_t in, post, comm, download;
  } cases[] = {{0, 0, 0, 0},      {-1, -1, -1, -1},  {-2, -1, -2, -3},  {-3, -3, -1, -3},
               {-4, -1, -1, -17}, {-5, -1, -15, -19}, {-6, -1, -16, -1}, {-7, -1, -1, -24},
               {-8, -1, -1, -25}, {-9, -1, -1, -15},  {-10, -1, -1, -27}, {-11, -1, -1, -28},
               {-12, -1, -1, -1}, {3, -1, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(IPCUtils::MapPostResult(c.in), c.post) << c.in;
    EXPECT_EQ(IPCUtils::MapCommError(c.in), c.comm) << c.in;
    EXPECT_EQ(IPCUtils::MapDownloadError(c.in), c.download) << c.in;
  }
}

}  // namespace
