/*
 * Checks that DeleteFolderContents empties a folder tree but keeps the folder itself, does not
 * follow symbolic links and reports entries it could not remove. The fixture builds small trees in
 * a temporary folder and inspects them afterwards. The permission test runs the delete in a child
 * process under another user when the tests run as root, because root would get past the folder
 * modes it depends on.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/QZFileDeleteUtil.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/kit/other_user.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

class FolderDeleteTest : public ::testing::Test {
 protected:
  void File(const std::string& rel) { std::ofstream(root + "/" + rel) << "x"; }
  void Dir(const std::string& rel) { ASSERT_EQ(mkdir((root + "/" + rel).c_str(), 0755), 0); }
  bool Exists(const std::string& rel) {
    // lstat looks at the link itself, so a link counts as existing even when its target is gone.
    struct stat st;
    return lstat((root + "/" + rel).c_str(), &st) == 0;
  }
  int Entries(const std::string& rel) {
    DIR* d = opendir((root + "/" + rel).c_str());
    // -1 keeps a folder that cannot be opened apart from an empty one, which gives 0.
    if (!d) return -1;
    int n = 0;
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") n++;
    }
    closedir(d);
    return n;
  }
  // Must stay above root: members are initialised in order of declaration, and root is read from
  // this object.
  kit::TempDir tmp_{"orvex-delete-"};
  std::string root = tmp_.Path();
};

TEST_F(FolderDeleteTest, LeavesOnlyTheEmptyFolder) {
  Dir("target");
  File("target/a.txt");
  File("target/b.bin");
  Dir("target/sub");
  File("target/sub/c.txt");
  Dir("target/sub/deeper");
  EXPECT_EQ(QZFileDeleteUtil::DeleteFolderContents((root + "/target/").c_str()), 0);
  EXPECT_TRUE(Exists("target"));
  EXPECT_EQ(Entries("target"), 0);
}

TEST_F(FolderDeleteTest, BackslashPathsAndMissingFolders) {
  Dir("target");
  File("target/a.txt");
  // A backslash is an ordinary file name character on POSIX systems, so this only empties the
  // folder if the path is converted first.
  EXPECT_EQ(QZFileDeleteUtil::DeleteFolderContents((root + "\\target\\").c_str()), 0);
  EXPECT_EQ(Entries("target"), 0);
  // A missing folder counts as success, since nothing is left to delete; an empty or null path is
  // an error.
  EXPECT_EQ(QZFileDeleteUtil::DeleteFolderContents((root + "/absent/").c_str()), 0);
  EXPECT_EQ(QZFileDeleteUtil::DeleteFolderContents(""), -1);
  EXPECT_EQ(QZFileDeleteUtil::DeleteFolderContents(nullptr), -1);
}

TEST_F(FolderDeleteTest, NeverFollowsSymbolicLinks) {
  Dir("outside");
  File("outside/keep.txt");
  Dir("target");
  File("target/a.txt");
  ASSERT_EQ(symlink((root + "/outside").c_str(), (root + "/target/link").c_str()), 0);
  ASSERT_EQ(symlink((root + "/outside/keep.txt").c_str(), (root + "/target/filelink").c_str()), 0);
  EXPECT_EQ(QZFileDeleteUtil::DeleteFolderContents((root + "/target/").c_str()), 0);
  EXPECT_EQ(Entries("target"), 0) << "the links themselves are removed";
  EXPECT_TRUE(Exists("outside/keep.txt")) << "what they point at is not";

  // A folder path that is itself a link is refused.
  ASSERT_EQ(symlink((root + "/outside").c_str(), (root + "/alias").c_str()), 0);
  EXPECT_EQ(QZFileDeleteUtil::DeleteFolderContents((root + "/alias/").c_str()), -1);
  EXPECT_TRUE(Exists("outside/keep.txt"));
}

// Runs the delete as an unprivileged user (root ignores folder permissions)
// and returns its result.
int DeleteAsUser(const std::string& path) {
  if (geteuid() != 0) return QZFileDeleteUtil::DeleteFolderContents(path.c_str());
  // Giving up root with setuid cannot be undone, so it happens in a child and the test process
  // keeps its rights.
  pid_t pid = fork();
  if (pid == 0) {
    // The group has to change first, because after setuid the process may no longer change it.
    if (setgid(kit::kOtherGid) != 0 || setuid(kit::kOtherUid) != 0) _exit(99);
    int rc = QZFileDeleteUtil::DeleteFolderContents(path.c_str());
    // An exit status holds only 0 to 255, so -1 travels as 1 and the parent turns it back. Codes
    // 97 to 99 mark an abnormal end, an unexpected result and a failed user change. _exit skips
    // the parent's exit handlers and buffered output copied by fork.
    _exit(rc == -1 ? 1 : (rc == 0 ? 0 : 98));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return 97;
  int code = WEXITSTATUS(status);
  return code == 1 ? -1 : code;
}

TEST_F(FolderDeleteTest, ReportsWhatRemained) {
  const std::string refused = kit::OtherUserRefused();
  if (geteuid() == 0 && !refused.empty()) GTEST_SKIP() << "root ignores folder permissions, and " << refused;
  Dir("target");
  File("target/a.txt");
  Dir("target/locked");
  File("target/locked/stuck.txt");
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  // chmod sets the modes exactly, where the mode passed to mkdir is cut by the umask. The other
  // user can pass through the root folder, may remove entries from target, but may not remove
  // stuck.txt from the 0555 folder.
  ASSERT_EQ(chmod((root + "/target").c_str(), 0777), 0);
  ASSERT_EQ(chmod((root + "/target/locked").c_str(), 0555), 0);
  EXPECT_EQ(DeleteAsUser(root + "/target/"), UTIL_ERR_FAILED);
  EXPECT_FALSE(Exists("target/a.txt")) << "the walk goes on after a failure";
  EXPECT_TRUE(Exists("target/locked/stuck.txt"));
}

}  // namespace
