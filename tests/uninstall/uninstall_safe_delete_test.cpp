/*
 * Tests the three delete calls on real files: a whole tree, a single path, and a file that must
 * lie inside given roots. Each test works in tmp_ and keeps what must survive in outside_, a
 * separate folder reached only through links or ".." paths. Results are checked both by return
 * code and by what is left on disk.
 */
#include <gtest/gtest.h>

#include "uninstall/uninstall_safe_delete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/uninstall/sandbox.h"

namespace {

class SafeDelete : public ::testing::Test {
 protected:
  std::string Dir() { return tmp_.Path(); }
  kit::TempDir tmp_{"orvex-del-"};
  kit::TempDir outside_{"orvex-keep-"};
};

TEST_F(SafeDelete, TreeWalkShowsEachFileAndNeverLeavesTheTree) {
  std::string t = Dir() + "/Orvex Config Tool";
  kit::WriteText(t + "/a.exe", "x");
  kit::WriteText(t + "/sub/b.dll", "x");
  kit::WriteText(t + "/.cache/hidden", "x");  // not walked, removed with the folder
  kit::WriteText(outside_.Path() + "/precious", "keep");
  symlink(outside_.Path().c_str(), (t + "/sub/to-outside").c_str());
  symlink((outside_.Path() + "/precious").c_str(), (t + "/file-link").c_str());
  // Opening a pipe for reading blocks while it has no writer, so a delete that opened each entry
  // would hang here.
  mkfifo((t + "/pipe").c_str(), 0600);
  std::vector<std::string> status;
  int rc = UninstallDeleteFolderTree(t, [&](const std::string& s) { status.push_back(s); });
  EXPECT_EQ(rc, UNINSTALL_DELETE_OK);
  EXPECT_FALSE(kit::Exists(t));
  EXPECT_TRUE(kit::Exists(outside_.Path() + "/precious"));
  auto has = [&](const std::string& s) { return std::find(status.begin(), status.end(), s) != status.end(); };
  EXPECT_TRUE(has(" Deleting file a.exe"));  // the name, not the path
  EXPECT_TRUE(has(" Deleting file b.dll"));
  EXPECT_TRUE(has(" Deleting file file-link"));
  EXPECT_FALSE(has(" Deleting file hidden"));
  // An empty path counts as done, whereas a folder already gone is reported as missing.
  EXPECT_EQ(UninstallDeleteFolderTree("", [](const std::string&) {}), UNINSTALL_DELETE_OK);
  EXPECT_EQ(UninstallDeleteFolderTree(t, [](const std::string&) {}), UNINSTALL_DELETE_MISSING);
}

TEST_F(SafeDelete, AFolderThatStaysIsReportedWithItsPath) {
  // The super-user may delete from a folder without write permission, so the failure could not be
  // provoked.
  if (geteuid() == 0) GTEST_SKIP() << "folder rights do not bind the super-user";
  std::string t = Dir() + "/tool";
  kit::WriteText(t + "/locked/f", "x");
  // Unlinking f needs write permission on its folder; without it locked stays filled and the tree
  // cannot go.
  chmod((t + "/locked").c_str(), 0500);
  std::vector<std::string> status;
  EXPECT_EQ(UninstallDeleteFolderTree(t, [&](const std::string& s) { status.push_back(s); }),
            UNINSTALL_DELETE_FAILED);
  // Restored before the assertions, since a failing ASSERT returns early and would leave a folder
  // that cannot be cleaned up.
  chmod((t + "/locked").c_str(), 0700);
  ASSERT_FALSE(status.empty());
  // The last message names the top folder, not the entry inside it that could not be removed.
  EXPECT_EQ(status.back(), " Delete " + t + " failed!");
}

TEST_F(SafeDelete, DeletePathRemovesALinkNotItsTarget) {
  kit::WriteText(outside_.Path() + "/data/x", "keep");
  std::string link = Dir() + "/data-link";
  symlink((outside_.Path() + "/data").c_str(), link.c_str());
  EXPECT_EQ(UninstallDeletePath(link), UNINSTALL_DELETE_OK);
  EXPECT_FALSE(kit::Exists(link));
  EXPECT_TRUE(kit::Exists(outside_.Path() + "/data/x"));
  EXPECT_EQ(UninstallDeletePath(link), UNINSTALL_DELETE_MISSING);
}

TEST_F(SafeDelete, FilesGoOnlyInsideTheRoots) {
  std::string root = Dir() + "/Downloads";
  kit::WriteText(root + "/r/a.inf", "x");
  // A plain prefix comparison would take this file as inside the root, since ".../Downloads2"
  // begins with ".../Downloads".
  kit::WriteText(root + "2/b.inf", "x");  // a sibling whose name starts alike
  kit::WriteText(outside_.Path() + "/c.inf", "keep");
  symlink((outside_.Path() + "/c.inf").c_str(), (root + "/r/l.inf").c_str());
  std::vector<std::string> roots{root};
  // The order matters: the first case deletes a.inf, so the second finds it missing. In the
  // climbing case "r/.." returns to the root and two more ".." reach /tmp; substr(5) drops "/tmp/"
  // from the outside path, so the result is the real c.inf.
  struct Case {
    std::string path;
    int rc;
  } cases[] = {
      {root + "/r/a.inf", UNINSTALL_DELETE_OK},
      {root + "/r/a.inf", UNINSTALL_DELETE_MISSING},
      {root + "2/b.inf", UNINSTALL_DELETE_REFUSED},
      {outside_.Path() + "/c.inf", UNINSTALL_DELETE_REFUSED},
      {root + "/r/l.inf", UNINSTALL_DELETE_REFUSED},
      {root + "/r/../../../" + outside_.Path().substr(5) + "/c.inf", UNINSTALL_DELETE_REFUSED},
      {root + "/r", UNINSTALL_DELETE_REFUSED},
  };
  for (const auto& c : cases) EXPECT_EQ(UninstallDeleteFileInside(c.path, roots), c.rc) << c.path;
  // The file does lie under "/", so the refusal shows that "/" does not count as a root.
  EXPECT_EQ(UninstallDeleteFileInside(outside_.Path() + "/c.inf", {"/"}), UNINSTALL_DELETE_REFUSED);
  EXPECT_TRUE(kit::Exists(outside_.Path() + "/c.inf"));
}

}  // namespace
