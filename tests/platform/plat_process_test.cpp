/*
 * Checks starting child processes, waiting for them and ending them. PlatProcessWait gives 1 for a
 * child that has ended, 0 when the time runs out and an error for one already reaped. A waiter
 * watches several children at once and can also be woken by hand, but it only reports that
 * something happened; the caller then asks for each child. Small shell scripts and sleeps serve as
 * children, and their exit codes carry the results back.
 */
#include <gtest/gtest.h>

#include "platform/plat_process.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/plat_result.h"

namespace {

// For a child ended by a signal the code is the signal's number and crashed is 1; for a normal
// exit it is the exit code. The third script sends the signal to its own shell, whose pid is $$.
TEST(PlatProcess, ExitCodeAndSignalAreReported) {
  struct Case {
    const char* script;
    int code;
    int crashed;
  } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"kill -SEGV $$", SIGSEGV, 1}};
  for (const auto& c : cases) {
    const char* args[] = {"-c", c.script};
    int pid = 0;
    ASSERT_EQ(PlatProcessSpawn("/bin/sh", args, 2, &pid), 0);
    int code = -1, crashed = -1;
    ASSERT_EQ(PlatProcessWait(pid, 5000, &code, &crashed), 1) << c.script;
    EXPECT_EQ(code, c.code) << c.script;
    EXPECT_EQ(crashed, c.crashed) << c.script;
    // The wait above took the child's exit status, and the system hands that out only once.
    EXPECT_EQ(PlatProcessWait(pid, 0, &code, &crashed), PLAT_ERR_FAILED);  // reaped already
  }
}

TEST(PlatProcess, TerminateEndsARunningChildAndWaitFdSignalsIt) {
  const char* args[] = {"30"};
  int pid = 0;
  ASSERT_EQ(PlatProcessSpawn("sleep", args, 1, &pid), 0);  // found in PATH
  int code, crashed;
  // A timeout of 0 only looks: the child is still asleep.
  EXPECT_EQ(PlatProcessWait(pid, 0, &code, &crashed), 0);
  int fd = PlatProcessWaitFd(pid);
  ASSERT_EQ(PlatProcessTerminate(pid), 0);
  // The descriptor may not be available, and then this part is left out. When there is one, the
  // caller has to close it.
  if (fd >= 0) {
    struct pollfd p = {fd, POLLIN, 0};
    // Being readable only tells that the child has ended; the wait below still has to reap it.
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    close(fd);
  }
  ASSERT_EQ(PlatProcessWait(pid, 5000, &code, &crashed), 1);
  EXPECT_EQ(crashed, 1);
  EXPECT_EQ(code, SIGTERM);
}

TEST(PlatProcessWaiter, WakesWhenOneOfSeveralChildrenEnds) {
  PlatProcessWaiter* waiter = PlatProcessWaiterCreate();
  ASSERT_NE(waiter, nullptr);
  const char* args[] = {"30"};
  int pids[2] = {0, 0};
  ASSERT_EQ(PlatProcessSpawn("sleep", args, 1, &pids[0]), 0);
  ASSERT_EQ(PlatProcessSpawn("sleep", args, 1, &pids[1]), 0);
  int code = 0, crashed = 0;
  // Nobody ends and nobody wakes it: the wait runs out.
  EXPECT_EQ(PlatProcessWaitAny(waiter, pids, 2, 30), 0);
  ASSERT_EQ(PlatProcessTerminate(pids[1]), 0);
  // The 1 does not say which child ended, so each pid is asked in turn: pids[1] gives its status,
  // pids[0] is still running.
  EXPECT_EQ(PlatProcessWaitAny(waiter, pids, 2, 5000), 1);
  ASSERT_EQ(PlatProcessWait(pids[1], 1000, &code, &crashed), 1);
  EXPECT_EQ(code, SIGTERM);
  EXPECT_EQ(PlatProcessWait(pids[0], 0, &code, &crashed), 0);  // still running
  // A wake given before the wait ends the next one at once.
  ASSERT_EQ(PlatProcessWaiterWake(waiter), 0);
  // From here on the count is 1: pids[1] is reaped, and only pids[0] is left to watch. As that one
  // still sleeps, the wake must be what ends this wait.
  EXPECT_EQ(PlatProcessWaitAny(waiter, pids, 1, -1), 1);
  EXPECT_EQ(PlatProcessWaitAny(waiter, pids, 1, 0), 0);  // the wake was used up
  ASSERT_EQ(PlatProcessKill(pids[0]), 0);
  EXPECT_EQ(PlatProcessWaitAny(waiter, pids, 1, 5000), 1);
  EXPECT_EQ(PlatProcessWait(pids[0], 1000, &code, &crashed), 1);
  // With no child to watch it still wakes.
  ASSERT_EQ(PlatProcessWaiterWake(waiter), 0);
  EXPECT_EQ(PlatProcessWaitAny(waiter, nullptr, 0, 5000), 1);
  // A null list is accepted only with a count of 0.
  EXPECT_EQ(PlatProcessWaitAny(waiter, nullptr, 1, 0), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatProcessWaitAny(nullptr, nullptr, 0, 0), PLAT_ERR_FAILED);
  PlatProcessWaiterDestroy(waiter);
}

// Added variables reach the child beside the inherited ones; one of a name
// the parent has replaces it. The exit code carries what the child saw.
TEST(PlatProcess, AddedVariablesReachTheChildAndReplaceTheirNamesakes) {
  setenv("ORVEX_SPAWN_TEST_KEPT", "7", 1);
  setenv("ORVEX_SPAWN_TEST_SET", "1", 1);
  // The shell takes an unset variable as 0, so each one shows in the sum: 7 * 10 + 2 + 3 = 75.
  // With the parent's old value of 1 it would be 74, and without the inherited 7 only 5.
  const char* args[] = {"-c", "exit $((ORVEX_SPAWN_TEST_KEPT * 10 + ORVEX_SPAWN_TEST_SET + ORVEX_SPAWN_TEST_NEW))"};
  const char* env[] = {"ORVEX_SPAWN_TEST_SET=2", "ORVEX_SPAWN_TEST_NEW=3"};
  int pid = 0;
  ASSERT_EQ(PlatProcessSpawnEnv("/bin/sh", args, 2, env, 2, &pid), 0);
  int code = -1, crashed = -1;
  ASSERT_EQ(PlatProcessWait(pid, 5000, &code, &crashed), 1);
  EXPECT_EQ(code, 75);
  unsetenv("ORVEX_SPAWN_TEST_KEPT");
  unsetenv("ORVEX_SPAWN_TEST_SET");
  // An entry needs a name before its '='.
  const char* nameless[] = {"=1"};
  EXPECT_EQ(PlatProcessSpawnEnv("/bin/sh", args, 2, nameless, 1, &pid), PLAT_ERR_FAILED);
}

TEST(PlatProcess, UnknownProgramIsAnError) {
  int pid = 0;
  EXPECT_EQ(PlatProcessSpawn("/no/such/program", nullptr, 0, &pid), PLAT_ERR_FAILED);
  // A name without a slash is looked for in PATH. In both cases the failure comes from the spawn
  // itself, not later as an exit code of a child.
  EXPECT_EQ(PlatProcessSpawn("no-such-program-in-path", nullptr, 0, &pid), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatProcessSpawn(nullptr, nullptr, 0, &pid), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatProcessTerminate(0), PLAT_ERR_FAILED);
}

}  // namespace
