/*
 * Checks debugger detection first on sample status texts, where only a nonzero TracerPid counts,
 * then on live processes. For the latter, a forked child returns its own finding as its exit code
 * and the parent compares it with whether it traced that child.
 */
#include <gtest/gtest.h>

#include "platform/plat_debugger.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(PlatDebuggerTest, TracerPidOfStatusText) {
  struct Case {
    const char* text;
    int present;
  } cases[] = {
      {"Name:\tx\nTracerPid:\t0\nUid:\t0\n", 0},
      {"Name:\tx\nTracerPid:\t4711\nUid:\t0\n", 1},
      {"TracerPid:\t12", 1},
      {"Name:\tx\nUid:\t0\n", 0},
      {"", 0},
      {nullptr, 0},
  };
  // The null case needs its own label, since a null char pointer must not be streamed.
  for (const Case& c : cases) EXPECT_EQ(PlatDebuggerPresentInStatus(c.text), c.present) << (c.text ? c.text : "null");
}

// A child that its parent traces sees the tracer; the untraced one does not.
TEST(PlatDebuggerTest, TracedChildSeesItsTracer) {
  for (int traced = 0; traced <= 1; ++traced) {
    pid_t pid = fork();
    if (pid == 0) {
      if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(90);
      if (traced) raise(SIGSTOP);  // the parent is attached once this stop is seen
      _exit(PlatDebuggerPresent());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (traced) {
      ASSERT_TRUE(WIFSTOPPED(status));
      // The traced child stays stopped until continued; without this the second waitpid would
      // never see it exit.
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), traced) << "traced " << traced;
  }
}

}  // namespace
