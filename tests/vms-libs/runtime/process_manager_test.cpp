// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/process_manager.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/kit/eventually.h"
#include "platform/plat_clock.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

namespace {

// Signal 0 delivers nothing and only asks whether the process exists. A child that has ended but
// is not yet reaped still exists, so false also means reaped. The pid > 0 guard matters because
// kill treats 0 and negative values as process groups.
bool Alive(int pid) { return pid > 0 && kill(pid, 0) == 0; }

class ProcessManagerTest : public ::testing::Test {
 protected:
  // Puts the real clock back even when an assertion left the test early, so the next test does not
  // start with time standing still.
  void TearDown() override { PlatClockSetManual(0); }
};

TEST_F(ProcessManagerTest, SameNameStartsOneProcess) {
  ProcessManager pm;
  const char* args[] = {"30"};
  ManagedProcess* a = pm.StartProcess("sleeper", "/bin/sleep", args, 1);
  ASSERT_NE(a, nullptr);
  int pid = a->Pid();
  EXPECT_TRUE(Alive(pid));
  ManagedProcess* b = pm.StartProcess("sleeper", "/bin/sleep", args, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->Pid(), pid);
  EXPECT_EQ(pm.Find("sleeper"), a);
  EXPECT_EQ(pm.Find("other"), nullptr);
  // A program that cannot be started gives null and leaves no entry under its name.
  EXPECT_EQ(pm.StartProcess("bad", "/no/such/program", nullptr, 0), nullptr);
  EXPECT_EQ(pm.Find("bad"), nullptr);
}

TEST_F(ProcessManagerTest, ArgumentsArePassedAsTheyStand) {
  kit::TempDir tmp("orvex-pm-");
  std::string out = tmp.Path() + "/args";
  std::string script = "for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > '" + out + "'";
  // The shell takes "sh" as $0, so of the eight arguments the last five reach the loop. Spaces,
  // quotes, an empty string, a glob and a variable would all come out changed if the manager built
  // a command line for a shell.
  const char* args[] = {"-c", script.c_str(), "sh", "a b", "c\"d 'e'", "", "*", "$HOME"};
  ProcessManager pm;
  ManagedProcess* p = pm.StartProcess("printer", "/bin/sh", args, 8);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(kit::Eventually([&] { return p->GetState() == ManagedProcess::kExited; }, 5000));
  EXPECT_EQ(p->LastExitCode(), 0);
  EXPECT_EQ(kit::ReadFile(out), "<a b>\n<c\"d 'e'>\n<>\n<*>\n<$HOME>\n");
}

// A helper that keeps failing is started again after a growing pause, and
// only as often as the budget allows.
TEST_F(ProcessManagerTest, RestartsWithBackOffUntilTheBudgetIsSpent) {
  // With the manual clock time moves only when the test advances it, so each pause can be checked
  // to the millisecond.
  PlatClockSetManual(1);
  ProcessManager pm;
  const char* args[] = {"-c", "exit 3"};
  ManagedProcess* p = pm.StartProcessWithRestart("failing", "/bin/sh", args, 2);
  ASSERT_NE(p, nullptr);
  int delay = ProcessManager::kRestartFirstDelayMs;
  for (int i = 0; i < ProcessManager::kRestartBudget; ++i) {
    ASSERT_TRUE(kit::Eventually([&] { return p->GetState() == ManagedProcess::kRestartWait; }, 5000)) << i;
    EXPECT_EQ(p->LastExitCode(), 3);
    EXPECT_EQ(p->LastExitStatus(), 0);
    // The count goes up when a restart happens, not when the child fails, so it is still i during
    // the wait.
    EXPECT_EQ(p->RestartCount(), i);
    // Not before its time.
    PlatClockAdvanceMs((uint64_t)delay - 1);
    // A real sleep, since the manual clock stands still: it gives a restart that comes one
    // millisecond early the chance to show.
    usleep(50000);
    EXPECT_EQ(p->RestartCount(), i);
    EXPECT_EQ(p->GetState(), ManagedProcess::kRestartWait);
    PlatClockAdvanceMs(1);
    ASSERT_TRUE(kit::Eventually([&] { return p->RestartCount() == i + 1; }, 5000)) << i;
    // Works out the next pause as the manager should: doubled each time and held at
    // kRestartMaxDelayMs.
    delay = delay * 2 > ProcessManager::kRestartMaxDelayMs ? ProcessManager::kRestartMaxDelayMs
                                                           : delay * 2;
  }
  // The child that fails after the last allowed restart ends the series, so the program runs
  // kRestartBudget + 1 times in all.
  ASSERT_TRUE(kit::Eventually([&] { return p->GetState() == ManagedProcess::kGaveUp; }, 5000));
  PlatClockAdvanceMs(ProcessManager::kRestartMaxDelayMs * 2);
  usleep(50000);
  EXPECT_EQ(p->RestartCount(), ProcessManager::kRestartBudget);
  EXPECT_EQ(p->Pid(), 0);

  // Started again by name, with a fresh budget.
  EXPECT_EQ(pm.StartProcessWithRestart("failing", "/bin/sh", args, 2), p);
  ASSERT_TRUE(kit::Eventually([&] { return p->GetState() == ManagedProcess::kRestartWait; }, 5000));
  EXPECT_EQ(p->RestartCount(), 0);
}

TEST_F(ProcessManagerTest, CrashIsReportedAsCrash) {
  PlatClockSetManual(1);
  ProcessManager pm;
  // $$ is the shell's own pid, so the managed process itself dies from the signal.
  const char* args[] = {"-c", "kill -SEGV $$"};
  ManagedProcess* p = pm.StartProcessWithRestart("crasher", "/bin/sh", args, 2);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(kit::Eventually([&] { return p->GetState() == ManagedProcess::kRestartWait; }, 5000));
  // Status 1 marks an end by signal, and the code is then the signal number. A normal end has
  // status 0 and the exit code, as with "exit 3" above.
  EXPECT_EQ(p->LastExitStatus(), 1);
  EXPECT_EQ(p->LastExitCode(), SIGSEGV);
  PlatClockAdvanceMs(ProcessManager::kRestartFirstDelayMs);
  EXPECT_TRUE(kit::Eventually([&] { return p->RestartCount() == 1; }, 5000));
  EXPECT_EQ(pm.StopProcess("crasher"), 0);
}

TEST_F(ProcessManagerTest, StoppedHelperIsNotRestartedButCanBeStartedAgain) {
  PlatClockSetManual(1);
  ProcessManager pm;
  const char* args[] = {"30"};
  ManagedProcess* p = pm.StartProcessWithRestart("helper", "/bin/sleep", args, 1);
  ASSERT_NE(p, nullptr);
  int first = p->Pid();
  ASSERT_TRUE(Alive(first));
  EXPECT_EQ(pm.StopProcess("helper"), 0);
  // StopProcess may return before the child is gone, so the test waits for the pid to drop to 0.
  ASSERT_TRUE(kit::Eventually([&] { return p->Pid() == 0; }, 5000));
  EXPECT_EQ(p->LastExitCode(), SIGTERM);
  // Gives a restart that was wrongly left pending a whole minute of manual time to come due.
  PlatClockAdvanceMs(60000);
  usleep(50000);
  EXPECT_EQ(p->GetState(), ManagedProcess::kStopped);
  EXPECT_EQ(p->RestartCount(), 0);
  // Stopping a helper that has already stopped succeeds; only an unknown name gives -1.
  EXPECT_EQ(pm.StopProcess("helper"), 0);
  EXPECT_EQ(pm.StopProcess("unknown"), -1);

  EXPECT_EQ(pm.StartProcess("helper", "/bin/sleep", args, 1), p);
  EXPECT_EQ(p->GetState(), ManagedProcess::kRunning);
  EXPECT_TRUE(Alive(p->Pid()));
  EXPECT_NE(p->Pid(), first);
}

TEST_F(ProcessManagerTest, StartRightAfterStopReplacesTheEndingChild) {
  ProcessManager pm;
  const char* args[] = {"30"};
  ManagedProcess* p = pm.StartProcess("quick", "/bin/sleep", args, 1);
  ASSERT_NE(p, nullptr);
  int first = p->Pid();
  EXPECT_EQ(pm.StopProcess("quick"), 0);
  ASSERT_EQ(pm.StartProcess("quick", "/bin/sleep", args, 1), p);
  // Checked without waiting: StartProcess must not return before the old child is ended and
  // reaped.
  EXPECT_FALSE(Alive(first));
  EXPECT_TRUE(Alive(p->Pid()));
}

TEST_F(ProcessManagerTest, StopAllAndTeardownEndEveryChild) {
  int pids[3];
  {
    ProcessManager pm;
    const char* args[] = {"30"};
    const char* names[] = {"c", "a", "b"};
    for (int i = 0; i < 3; ++i) {
      ManagedProcess* p = pm.StartProcessWithRestart(names[i], "/bin/sleep", args, 1);
      ASSERT_NE(p, nullptr);
      pids[i] = p->Pid();
    }
    pm.StopAll();  // takes the lock once, returns
    for (const char* n : names)
      ASSERT_TRUE(kit::Eventually([&] { return pm.Find(n)->Pid() == 0; }, 5000)) << n;
    for (const char* n : names) EXPECT_EQ(pm.Find(n)->GetState(), ManagedProcess::kStopped);
    // Teardown with a child still running.
    ASSERT_NE(pm.StartProcess("a", "/bin/sleep", args, 1), nullptr);
    // Slot 0 held the pid of "c", already seen to be reaped, so it is reused for the new child of
    // "a". Slot 1 keeps the old pid of "a".
    pids[0] = pm.Find("a")->Pid();
  }
  // Leaving the scope destroyed the manager. There is no waiting here, so its destructor has to
  // reap the running child before it returns.
  for (int pid : pids) EXPECT_FALSE(Alive(pid)) << pid;  // ended and reaped
}

}  // namespace
