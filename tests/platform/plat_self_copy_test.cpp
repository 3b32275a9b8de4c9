#include <gtest/gtest.h>

#include "platform/plat_self_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/plat_process.h"
#include "tests/kit/temp_dir.h"

namespace {

TEST(PlatSelfCopy, CopyLandsInAFreshPrivateFolderAndRuns) {
  kit::TempDir tmp("orvex-self-t-");
  char copy[4096];
  ASSERT_EQ(PlatSelfCopyMake(tmp.Path().c_str(), "Copy.exe", copy, sizeof copy), 0);
  std::string c = copy;
  std::string dir = c.substr(0, c.rfind('/'));
  EXPECT_EQ(dir.rfind(tmp.Path() + "/orvex-self-", 0), 0u);
  struct stat st;
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(copy, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  char self[4096];
  ASSERT_EQ(PlatSelfPath(self, sizeof self), 0);
  struct stat mine;
  ASSERT_EQ(stat(self, &mine), 0);
  EXPECT_EQ(st.st_size, mine.st_size);
  // A second copy gets a folder of its own.
  char other[4096];
  ASSERT_EQ(PlatSelfCopyMake(tmp.Path().c_str(), "Copy.exe", other, sizeof other), 0);
  EXPECT_STRNE(copy, other);
  // Started by its exact path, the copy runs (it lists no tests and ends).
  const char* args[] = {"--gtest_filter=NoSuchTest"};
  int pid = 0;
  ASSERT_EQ(PlatSelfCopyStart(copy, args, 1, &pid), 0);
  int code = -1, crashed = -1;
  ASSERT_EQ(PlatProcessWait(pid, 20000, &code, &crashed), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(PlatSelfCopyStart("Copy.exe", args, 1, &pid), -1);  // never looked up in PATH
  // The test program is no such copy: nothing of it is removed.
  EXPECT_EQ(PlatSelfCopyRemoveRunning(tmp.Path().c_str()), 0);
  EXPECT_EQ(lstat(self, &st), 0);
  EXPECT_EQ(PlatSelfCopyMake(tmp.Path().c_str(), "../escape", copy, sizeof copy), -1);
  EXPECT_EQ(PlatSelfCopyMake("relative", "Copy.exe", copy, sizeof copy), -1);
}

}  // namespace
