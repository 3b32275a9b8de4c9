/*
 * Runs the folder and file helpers against real files in a temporary folder that each test fills
 * for itself. The listing helpers take a wildcard pattern and a caller-owned DirScan, whose handle
 * carries the position from one call to the next and is null once a listing has ended. The other
 * helpers take plain paths. Failures are checked through return values, mostly -1, along with what
 * is left on disk.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/dir_scan.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DirScanTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, size_t bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << std::string(bytes, 'z');
  }
  kit::TempDir tmp_{"dirscan-"};
  std::string dir = tmp_.Path();
};

TEST_F(DirScanTest, FolderSizeCountsFilesOnly) {
  Write("a", 10);
  Write("b.jpg", 20);
  fs::create_directory(dir + "/sub");
  std::ofstream(dir + "/sub/c") << std::string(40, 'c');
  DirScan scan;
  // 10 + 20 = 30: the 40 bytes in sub/c are not counted, so the sum does not descend into folders.
  EXPECT_EQ(GetFolderSize((dir + "/*").c_str(), &scan), 30);
  EXPECT_EQ(scan.handle, nullptr);
  // A backslash works as the separator too, and the pattern narrows the sum to b.jpg.
  EXPECT_EQ(GetFolderSize((dir + "\\*.jpg").c_str(), &scan), 20);
  EXPECT_EQ(GetFolderSize((dir + "/none/*").c_str(), &scan), -1);
  EXPECT_EQ(GetFolderSize(nullptr, &scan), -1);
}

TEST_F(DirScanTest, FileListPagesThroughTheListing) {
  for (int i = 0; i < 5; i++) Write("f" + std::to_string(i), static_cast<size_t>(i));
  fs::create_directory(dir + "/d");
  std::string pattern = dir + "/*";
  DirScan scan;
  UtilFileInfo entries[2];
  // Five files are read in pages of two, giving 2, 2 and 1; the folder d is not among them. The
  // same scan must be passed each time, and the short last page closes it.
  EXPECT_EQ(GetFileList(pattern.c_str(), entries, 2, &scan), 2);
  EXPECT_NE(scan.handle, nullptr);
  EXPECT_EQ(GetFileList(pattern.c_str(), entries, 2, &scan), 2);
  EXPECT_EQ(GetFileList(pattern.c_str(), entries, 2, &scan), 1);
  EXPECT_EQ(scan.handle, nullptr);
  EXPECT_EQ(entries[0].attributes, 0);
  // Listing order is not assumed, so just the first letter is checked.
  EXPECT_EQ(entries[0].name[0], 'f');
}

TEST_F(DirScanTest, OldestAndNewestSubFolders) {
  Write("file", 1);
  DirScan scan;
  char oldest[260], newest[260];
  // A folder holding just a file has no subfolder to report, hence -1.
  EXPECT_EQ(GetOldestAndNewest((dir + "/*").c_str(), oldest, newest, &scan), -1);
  for (const char* d : {"2024", "2025", "2026"}) fs::create_directory(dir + "/" + d);
  ASSERT_EQ(GetOldestAndNewest((dir + "/*").c_str(), oldest, newest, &scan), 0);
  EXPECT_NE(std::string(oldest), ".");
  EXPECT_NE(std::string(newest), "..");
}

TEST_F(DirScanTest, DeleteFilesLeavesSubFolders) {
  Write("a", 1);
  Write("b", 1);
  fs::create_directory(dir + "/sub");
  std::ofstream(dir + "/sub/keep") << "k";
  EXPECT_EQ(DeleteFilesInFolder(dir.c_str()), 0);
  EXPECT_FALSE(fs::exists(dir + "/a"));
  EXPECT_TRUE(fs::exists(dir + "/sub/keep"));
  EXPECT_EQ(DeleteFilesInFolder((dir + "/nope").c_str()), -1);
  EXPECT_EQ(DeleteFilesInFolder(nullptr), -1);
}

TEST_F(DirScanTest, UniqueNames) {
  struct Case {
    std::string existing;
    std::string expected;
  } cases[] = {{"/d/a.txt", "/d/a(1).txt"}, {"/d/readme", "/d/readme(1)"}, {"/d.x/readme", "/d(1).x/readme"}};
  for (const Case& c : cases) {
    std::string path = dir + c.existing;
    // Opening an ofstream does not create missing folders.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
    char out[260];
    ASSERT_EQ(MakeUniqueFileName(path.c_str(), out), 0);
    EXPECT_EQ(std::string(out), dir + c.expected);
  }
  // With a.txt and a(1).txt both taken, the number moves on to 2; a free path comes back
  // unchanged.
  std::ofstream(dir + "/d/a(1).txt") << "x";
  char out[260];
  ASSERT_EQ(MakeUniqueFileName((dir + "/d/a.txt").c_str(), out), 0);
  EXPECT_EQ(std::string(out), dir + "/d/a(2).txt");
  ASSERT_EQ(MakeUniqueFileName((dir + "/free.bin").c_str(), out), 0);
  EXPECT_EQ(std::string(out), dir + "/free.bin");
}

TEST_F(DirScanTest, CopyParentFreeBytesAndExistence) {
  std::string data(25000, '\0');
  // The pattern repeats every 256 bytes, so lost or shifted data would show in the comparison.
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 7);
  // The temporary stream closes at the end of this statement, so the data is flushed before the
  // copy reads it.
  std::ofstream(dir + "/src", std::ios::binary) << data;
  ASSERT_EQ(CopyFileInBlocks((dir + "/src").c_str(), (dir + "/dst").c_str()), 0);
  EXPECT_EQ(kit::ReadFile(dir + "/dst"), data);
  EXPECT_EQ(CopyFileInBlocks((dir + "/missing").c_str(), (dir + "/dst2").c_str()), -1);
  EXPECT_EQ(CopyFileInBlocks((dir + "/src").c_str(), (dir + "/no/dir/dst").c_str()), -1);

  char parent[260];
  ASSERT_EQ(GetParentFolder((dir + "/p/q/file.bin").c_str(), parent), 0);
  EXPECT_EQ(std::string(parent), dir + "/p/q");
  // The folder did not exist before the call: GetParentFolder creates it as well as naming it.
  EXPECT_TRUE(fs::is_directory(parent));
  // A name without a separator succeeds with an empty parent.
  ASSERT_EQ(GetParentFolder("plain", parent), 0);
  EXPECT_STREQ(parent, "");

  EXPECT_GT(GetDiskFreeBytes(dir.c_str()), 0);
  EXPECT_EQ(GetDiskFreeBytes((dir + "/absent").c_str()), -1);
  EXPECT_EQ(FileExists((dir + "/src").c_str()), 1);
  EXPECT_EQ(FileExists((dir + "/absent").c_str()), 0);
}

}  // namespace
