// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/util/util_thread.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "tests/kit/eventually.h"
#include "vms-libs/util/util_result.h"

namespace {

std::atomic<uint32_t> g_seenId{0};

int64_t ReturnArgument(void* arg) {
  g_seenId = UtilThreadCurrentId();
  return (int64_t)(intptr_t)arg;
}

std::atomic<int> g_detachedRan{0};
std::atomic<int> g_detachedGone{0};
// Ends with its thread, after the thread's own clean-up has freed the record.
struct GoneMark {
  ~GoneMark() { g_detachedGone++; }
};
int64_t MarkAndReturn(void*) {
  thread_local GoneMark mark;
  (void)mark;
  g_detachedRan++;
  return 7;
}

int64_t SleepUntilEnded(void* flag) {
  ((std::atomic<int>*)flag)->store(1);
  for (;;) SleepMs(1);
  return 0;
}

}  // namespace

TEST(UtilThread, JoinGivesTheRoutinesResultAndTheThreadItsOwnId) {
  UtilThread t{};
  ASSERT_EQ(0, UtilThreadStart(ReturnArgument, (void*)(intptr_t)0x123456789LL, 0, &t));
  EXPECT_EQ(0, t.closed);
  EXPECT_EQ(0, UtilThreadJoin(&t));
  EXPECT_EQ(0x123456789LL, UtilThreadGetResult(&t));
  EXPECT_EQ(t.threadId, g_seenId.load());
  EXPECT_NE(UtilThreadCurrentId(), t.threadId);
  EXPECT_EQ(UTIL_ERR_FAILED, UtilThreadJoin(&t));  // joined already
}

TEST(UtilThread, JoinAfterDetachOrFailedStartIsRefused) {
  // The thread still writes its result into the record after a detach, so
  // the record outlives the test.
  static UtilThread t{};
  ASSERT_EQ(0, UtilThreadStart(ReturnArgument, nullptr, 0, &t));
  EXPECT_EQ(0, UtilThreadDetach(&t));
  EXPECT_EQ(0, UtilThreadDetach(&t));  // once only, still 0
  EXPECT_EQ(UTIL_ERR_FAILED, UtilThreadJoin(&t));

  UtilThread failed{};
  EXPECT_EQ(UTIL_ERR_FAILED, UtilThreadStart(nullptr, nullptr, 0, &failed));
  EXPECT_EQ(nullptr, failed.routine);
  EXPECT_EQ(1, failed.closed);
  EXPECT_EQ(UTIL_ERR_FAILED, UtilThreadJoin(&failed));

  UtilThread never{};
  EXPECT_EQ(UTIL_ERR_FAILED, UtilThreadJoin(&never));
}

TEST(UtilThread, DetachedThreadFreesItsOwnRecord) {
  // Many at once, so that some end before their starter stored the handle;
  // the sanitizers catch a record that is freed early, twice or never.
  const int kThreads = 32;
  g_detachedRan = 0;
  g_detachedGone = 0;
  for (int i = 0; i < kThreads; i++) {
    UtilThread* t = (UtilThread*)malloc(sizeof(UtilThread));
    ASSERT_EQ(0, UtilThreadStart(MarkAndReturn, nullptr, 1, t));
  }
  EXPECT_TRUE(kit::Eventually([] { return g_detachedGone.load() == kThreads; }, 5000));
  EXPECT_EQ(kThreads, g_detachedRan.load());
}

TEST(UtilThread, TerminateEndsAThreadThatNeverReturns) {
  std::atomic<int> started{0};
  UtilThread t{};
  ASSERT_EQ(0, UtilThreadStart(SleepUntilEnded, &started, 0, &t));
  ASSERT_TRUE(kit::Eventually([&] { return started.load() != 0; }));
  EXPECT_EQ(0, UtilThreadTerminate(&t));
  EXPECT_EQ(0, UtilThreadJoin(&t));
  EXPECT_EQ(0, UtilThreadGetResult(&t));
  EXPECT_EQ(UTIL_ERR_FAILED, UtilThreadTerminate(&t));
}

TEST(UtilThread, SetNameAnswersByNameOnly) {
  EXPECT_EQ(UTIL_ERR_FAILED, UtilThreadSetName(nullptr));
  EXPECT_EQ(0, UtilThreadSetName("executor"));
  EXPECT_EQ(0, UtilThreadSetName(""));
}

TEST(UtilThread, SleepsLastAtLeastTheirTime) {
  auto t0 = std::chrono::steady_clock::now();
  SleepMs(3);
  SleepSeconds(0);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_GE(ms.count(), 3);
}
