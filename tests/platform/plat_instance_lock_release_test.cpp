/*
 * Checks that an instance lock given up by its holder can be taken by another process and
 * afterwards by the first one again. A forked child plays the other program.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/plat_instance_lock.h"
#include "tests/kit/temp_dir.h"

namespace {

int AcquireInChild(const char* name) {
  pid_t pid = fork();
  // An exit code holds 0 to 255, so 10 is added on the way out and taken off again by the parent:
  // -1 travels as 9.
  if (pid == 0) _exit(PlatInstanceLockAcquire(name) + 10);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) - 10 : -100;
}

TEST(InstanceLockRelease, AReleasedLockCanBeTakenByAnotherProgram) {
  kit::TempDir tmp("orvex-lockrel-");
  setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
  const char* name = "Korvat-Orvex-WARDLINE-UNINSTALL-V1";
  EXPECT_EQ(PlatInstanceLockRelease(name), -1);  // not held
  ASSERT_EQ(PlatInstanceLockAcquire(name), 1);
  EXPECT_EQ(AcquireInChild(name), 0);
  EXPECT_EQ(PlatInstanceLockRelease(name), 0);
  EXPECT_EQ(AcquireInChild(name), 1);
  EXPECT_EQ(PlatInstanceLockAcquire(name), 1);  // ours again
  EXPECT_EQ(PlatInstanceLockRelease(name), 0);
  EXPECT_EQ(PlatInstanceLockRelease(name), -1);
}

}  // namespace
