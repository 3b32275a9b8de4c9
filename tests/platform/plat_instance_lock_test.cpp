/*
 * Checks that an instance lock keeps a second process out, ends with the process that held it and
 * maps each tested name to a file of its own. Forked children act as the rival processes, and the
 * runtime folder is a temporary one, so locks of real programs are not touched.
 */
#include <gtest/gtest.h>

#include "platform/plat_instance_lock.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/kit/temp_dir.h"
#include "platform/plat_result.h"

namespace {

// What PlatInstanceLockAcquire(name) gives in a separate process.
int AcquireLockInChild(const char* name) {
  pid_t pid = fork();
  // The offset of 10 lets a small negative result through the exit code; _exit skips the cleanup
  // handlers inherited from the test program.
  if (pid == 0) _exit(PlatInstanceLockAcquire(name) + 10);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) - 10 : -100;
}

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1); }
  kit::TempDir tmp_{"orvex-lock-"};
  std::string dir_ = tmp_.Path();
};

TEST_F(InstanceLockTest, SecondProcessIsRefused) {
  EXPECT_EQ(PlatInstanceLockAcquire("Korvat Orvex Config Tool.exe"), 1);
  EXPECT_EQ(AcquireLockInChild("Korvat Orvex Config Tool.exe"), 0);
  // The holder itself also gets 0 on a second call, not another 1.
  EXPECT_EQ(PlatInstanceLockAcquire("Korvat Orvex Config Tool.exe"), 0);
  EXPECT_EQ(AcquireLockInChild("another name"), 1);
}

TEST_F(InstanceLockTest, LockEndsWithItsProcess) {
  // The child exits without a release, so its end alone must free the name.
  EXPECT_EQ(AcquireLockInChild("released"), 1);
  EXPECT_EQ(PlatInstanceLockAcquire("released"), 1);
}

TEST_F(InstanceLockTest, NamesMapToDistinctFilesInTheRuntimeFolder) {
  char a[512], b[512];
  ASSERT_EQ(PlatInstanceLockPath("a/b", a, sizeof a), 0);
  ASSERT_EQ(PlatInstanceLockPath("a_b", b, sizeof b), 0);
  // A plain swap of '/' for '_' would give both names the same file.
  EXPECT_STRNE(a, b);
  EXPECT_EQ(std::string(a).rfind(dir_ + "/orvex-", 0), 0u) << a;
  EXPECT_EQ(std::string(a).find('/', dir_.size() + 1), std::string::npos);
  EXPECT_EQ(PlatInstanceLockAcquire(""), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatInstanceLockAcquire(nullptr), PLAT_ERR_FAILED);
}

}  // namespace
