/*
 * Checks which folder is chosen for runtime files. XDG_RUNTIME_DIR is taken when it names a
 * private folder, and otherwise a per-user folder under TMPDIR is made or reused, provided it is
 * private too. The fixture points TMPDIR at a temp folder and clears both variables afterwards, so
 * the tests share no folder.
 */
#include <gtest/gtest.h>

#include "platform/plat_runtime_dir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/kit/temp_dir.h"

namespace {

class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(base.c_str(), 0700);
    setenv("TMPDIR", base.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
  }
  std::string Fallback() const { return base + "/orvex-run-" + std::to_string(getuid()); }
  std::string Resolve() {
    char out[4096];
    return PlatRuntimeDir(out, sizeof(out)) == 0 ? out : "<none>";
  }

  kit::TempDir tmp{"orvex-rundir-"};
  std::string base = tmp.Path();
};

TEST_F(RuntimeDirTest, PrivateSessionFolderIsTaken) {
  std::string run = base + "/run";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  EXPECT_EQ(Resolve(), run);
}

TEST_F(RuntimeDirTest, UnsetOrUnsafeSessionFolderFallsBackToPrivateOne) {
  std::string open = base + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  // mkdir's mode is cut by the umask, so chmod is needed to really open the folder to all.
  chmod(open.c_str(), 0777);
  const char* sessions[] = {nullptr, "", "relative/run", open.c_str(), "/no/such/folder"};
  // The first pass finds no fallback folder and has it made; the later passes must accept the one
  // already there.
  for (const char* session : sessions) {
    if (session) setenv("XDG_RUNTIME_DIR", session, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Resolve(), Fallback()) << (session ? session : "(unset)");
    struct stat st;
    ASSERT_EQ(lstat(Fallback().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST_F(RuntimeDirTest, ForeignLookingFallbackIsRefused) {
  unsetenv("XDG_RUNTIME_DIR");
  // Someone made the name readable for all, or a link to elsewhere: refused.
  ASSERT_EQ(mkdir(Fallback().c_str(), 0755), 0);
  chmod(Fallback().c_str(), 0755);
  EXPECT_EQ(Resolve(), "<none>");
  rmdir(Fallback().c_str());
  std::string target = base + "/target";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.c_str(), Fallback().c_str()), 0);
  EXPECT_EQ(Resolve(), "<none>");
  // The target is private in itself, so the refusal above comes from the link alone.
  EXPECT_EQ(PlatIsPrivateDir(target.c_str()), 1);
  EXPECT_EQ(PlatIsPrivateDir(Fallback().c_str()), 0);
}

TEST_F(RuntimeDirTest, SmallBufferFails) {
  unsetenv("XDG_RUNTIME_DIR");
  char out[4];
  EXPECT_EQ(PlatRuntimeDir(out, sizeof(out)), -1);
  EXPECT_EQ(PlatRuntimeDir(nullptr, 10), -1);
}

}  // namespace
