// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/util/thread_class.h"

#include <atomic>
#include <string>

#include "tests/kit/eventually.h"

namespace {

class Looper : public QZThreadClass {
 public:
  std::atomic<int> rounds{0};
  std::atomic<uint32_t> threadId{0};
  void Run() override {
    threadId = UtilThreadCurrentId();
    while (IsRunning()) {
      rounds++;
      SleepMs(1);
    }
  }
};

TEST(ThreadClass, RunsOnItsOwnThreadUntilStopped) {
  Looper t;
  EXPECT_EQ(t.IsRunning(), 0);
  ASSERT_EQ(t.Start(), 0);
  EXPECT_EQ(t.IsRunning(), 1);
  EXPECT_EQ(t.Start(), -1) << "started and not joined";
  EXPECT_TRUE(kit::Eventually([&] { return t.rounds.load() >= 3; }));
  EXPECT_NE(t.threadId.load(), UtilThreadCurrentId());
  EXPECT_EQ(t.Stop(), 0);
  EXPECT_EQ(t.Join(), 0);
  EXPECT_EQ(t.IsRunning(), 0);
  EXPECT_EQ(t.Join(), -1) << "joined already";
  // Once joined it can start again.
  ASSERT_EQ(t.Start(), 0);
  t.Stop();
  EXPECT_EQ(t.Join(), 0);
}

TEST(ThreadClass, NamesAreCutTo64Characters) {
  Looper t;
  EXPECT_STREQ(t.GetName(), "");
  std::string longName(100, 'n');
  EXPECT_EQ(t.SetName(longName.c_str()), 0);
  EXPECT_EQ(std::string(t.GetName()), std::string(64, 'n'));
  EXPECT_EQ(t.SetName("looper"), 0);
  EXPECT_STREQ(t.GetName(), "looper");
  ASSERT_EQ(t.Start(), 0);
  t.Stop();
  EXPECT_EQ(t.Join(), 0);
  Looper never;
  EXPECT_EQ(never.Join(), -1) << "never started";
}

}  // namespace
