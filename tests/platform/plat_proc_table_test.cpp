#include "platform/plat_proc_table.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/plat_process.h"
#include "tests/kit/eventually.h"

namespace {

TEST(PlatProcTable, ShowsPathParentAndOwnerOfOurChild) {
  const char* args[] = {"30"};
  int pid = 0;
  ASSERT_EQ(PlatProcessSpawn("/bin/sleep", args, 1, &pid), 0);
  char sleepPath[PATH_MAX];
  ASSERT_NE(realpath("/bin/sleep", sleepPath), nullptr);
  PlatProcEntry e;
  ASSERT_TRUE(kit::Eventually([&] { return PlatProcTableRead(pid, &e) == 0 && e.exe == sleepPath; }));
  EXPECT_EQ(e.ppid, (int)getpid());
  EXPECT_EQ(e.uid, (unsigned)geteuid());
  EXPECT_EQ(PlatProcExeName(e.exe), "sleep");
  std::vector<PlatProcEntry> table;
  ASSERT_EQ(PlatProcTableSnapshot(&table), 0);
  bool self = false, child = false;
  for (const auto& t : table) {
    if (t.pid == (int)getpid()) self = true;
    if (t.pid == pid) child = true;
  }
  EXPECT_TRUE(self);
  EXPECT_TRUE(child);
  // Ended but not reaped: listed without an executable, so it never matches.
  PlatProcessKill(pid);
  ASSERT_TRUE(kit::Eventually([&] { return PlatProcTableRead(pid, &e) == 0 && e.state == 'Z'; }));
  EXPECT_TRUE(e.exe.empty());
  int code, crashed;
  ASSERT_EQ(PlatProcessWait(pid, 5000, &code, &crashed), 1);
  EXPECT_EQ(PlatProcTableRead(pid, &e), -2);
  EXPECT_EQ(PlatProcTableRead(0, &e), -1);
  EXPECT_EQ(PlatProcExeName("plain"), "plain");
}

}  // namespace
