/*
 * Checks killing and terminating processes, alone and as a whole tree, against real children of
 * the test. The result codes keep two cases apart: -1 refuses a pid that must not be signalled, -2
 * says that the process has already ended. An ended child stays in the process table until
 * PlatProcessWait reaps it, so the order of kill, wait and reap matters here.
 */
#include <gtest/gtest.h>

#include "platform/plat_proc_kill.h"

#include <signal.h>
#include <unistd.h>

#include "platform/plat_proc_table.h"
#include "platform/plat_process.h"
#include "tests/kit/eventually.h"

namespace {

// Children of pid in the process table.
std::vector<int> Children(int pid) {
  std::vector<PlatProcEntry> table;
  PlatProcTableSnapshot(&table);
  std::vector<int> out;
  // A process in state Z has ended and only waits to be reaped, so it does not count as a child.
  for (const auto& e : table)
    if (e.ppid == pid && e.state != 'Z') out.push_back(e.pid);
  return out;
}

TEST(PlatProcKill, ATreeEndsWithItsRoot) {
  // A shell with two generations below it.
  const char* args[] = {"-c", "sh -c 'sleep 60 & sleep 60 & wait' & sleep 60 & wait"};
  // The root shell starts an inner shell and a sleep, the inner shell two sleeps more: 1 + 2 + 2 =
  // 5 processes. The closing wait keeps each shell alive.
  int root = 0;
  ASSERT_EQ(PlatProcessSpawn("/bin/sh", args, 2, &root), 0);
  std::vector<int> kids, grandkids;
  // The shells start their children in their own time; a kill before the tree is complete would
  // count fewer than five.
  ASSERT_TRUE(kit::Eventually([&] {
    kids = Children(root);
    grandkids.clear();
    for (int k : kids)
      for (int g : Children(k)) grandkids.push_back(g);
    return kids.size() == 2 && grandkids.size() == 2;
  }, 5000));
  int killed = 0;
  ASSERT_EQ(PlatProcKillTree(root, &killed), 0);
  EXPECT_EQ(killed, 5);
  int code, crashed;
  ASSERT_EQ(PlatProcessWait(root, 5000, &code, &crashed), 1);
  EXPECT_EQ(code, SIGKILL);
  // These are not children of the test, so it cannot reap them and only watches them go.
  for (int k : kids) EXPECT_EQ(PlatProcWaitGone(k, 5000), 1) << k;
  for (int g : grandkids) EXPECT_EQ(PlatProcWaitGone(g, 5000), 1) << g;
}

TEST(PlatProcKill, OnlyRealProcessesOfOursAreSignalled) {
  // To the system's kill call, 0 and negative numbers mean process groups, so they must not get
  // through.
  EXPECT_EQ(PlatProcKill(0), -1);
  EXPECT_EQ(PlatProcKill(1), -1);  // never init, whoever asks
  EXPECT_EQ(PlatProcKill(-5), -1);
  EXPECT_EQ(PlatProcKillTree(1, nullptr), -1);
  const char* args[] = {"30"};
  int pid = 0;
  ASSERT_EQ(PlatProcessSpawn("/bin/sleep", args, 1, &pid), 0);
  EXPECT_EQ(PlatProcWaitGone(pid, 0), 0);
  EXPECT_EQ(PlatProcKill(pid), 0);
  // Gone already, although the child is reaped only further down.
  EXPECT_EQ(PlatProcWaitGone(pid, 5000), 1);
  EXPECT_EQ(PlatProcKill(pid), -2);  // ended, waiting to be reaped
  int code, crashed;
  ASSERT_EQ(PlatProcessWait(pid, 5000, &code, &crashed), 1);
  EXPECT_EQ(PlatProcKill(pid), -2);
}

TEST(PlatProcKill, TerminateTellsAGoneProcessFromARefusal) {
  EXPECT_EQ(PlatProcTerminate(0), -1);
  EXPECT_EQ(PlatProcTerminate(1), -1);
  const char* args[] = {"30"};
  int pid = 0;
  ASSERT_EQ(PlatProcessSpawn("/bin/sleep", args, 1, &pid), 0);
  EXPECT_EQ(PlatProcTerminate(pid), 0);
  int code, crashed;
  ASSERT_EQ(PlatProcessWait(pid, 5000, &code, &crashed), 1);
  EXPECT_EQ(code, SIGTERM);
  EXPECT_EQ(PlatProcTerminate(pid), -2);  // gone: nothing refused
}

}  // namespace
