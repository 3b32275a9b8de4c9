#include "vms-libs/util/thread_class.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

namespace {

class Looper : public QZThreadClass {
 public:
  std::atomic<int> rounds{0};
  std::string seenName;
  void Run() override {
    char buf[32] = {0};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    seenName = buf;
    while (IsRunning()) {
      rounds++;
      SleepMs(1);
    }
  }
};

std::string CurrentName() {
  char buf[32] = {0};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

TEST(ThreadClass, RunsUntilStopped) {
  Looper t;
  EXPECT_EQ(t.IsRunning(), 0);
  t.SetName("looper");
  ASSERT_EQ(t.Start(), 0);
  EXPECT_EQ(t.IsRunning(), 1);
  EXPECT_EQ(t.Start(), -1) << "started and not joined";
  while (t.rounds.load() < 3) SleepMs(1);
  EXPECT_EQ(t.Stop(), 0);
  EXPECT_EQ(t.Join(), 0);
  EXPECT_EQ(t.IsRunning(), 0);
  EXPECT_EQ(t.seenName, "looper");
  EXPECT_EQ(t.Join(), -1);
  // Joined: it can start again.
  ASSERT_EQ(t.Start(), 0);
  t.Stop();
  EXPECT_EQ(t.Join(), 0);
}

TEST(ThreadClass, EmptyNameLeavesTheThreadName) {
  Looper t;
  ASSERT_EQ(t.Start(), 0);
  t.Stop();
  t.Join();
  EXPECT_EQ(t.seenName, CurrentName()) << "no name set: the new thread keeps its inherited name";
  Looper never;
  EXPECT_EQ(never.Join(), -1);
}

TEST(ThreadClass, LongNamesAreCut) {
  Looper t;
  std::string longName(100, 'n');
  EXPECT_EQ(t.SetName(longName.c_str()), 0);
  ASSERT_EQ(t.Start(), 0);
  t.Stop();
  t.Join();
  EXPECT_EQ(t.seenName, std::string(15, 'n')) << "the system keeps 15 bytes";
}

}  // namespace
