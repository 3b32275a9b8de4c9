#include <gtest/gtest.h>

#include "vms-libs/util/util_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

class UtilFileTest : public testing::Test {
 protected:
  bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  kit::TempDir tmp_{"util_file_test_"};
  std::string dir_ = tmp_.Path();
};

TEST_F(UtilFileTest, MakeDirsTakesBothSeparators) {
  std::string path = dir_ + "/a/b\\c";
  EXPECT_EQ(MakeDirs(path.c_str()), 0);
  EXPECT_TRUE(IsDir(dir_ + "/a"));
  EXPECT_TRUE(IsDir(dir_ + "/a/b"));
  EXPECT_TRUE(IsDir(dir_ + "/a/b/c"));
  EXPECT_EQ(MakeDirs(path.c_str()), 0);  // existing: not an error
  EXPECT_EQ(MakeDirs((dir_ + "/a/b/c/").c_str()), 0);
  EXPECT_EQ(MakeDirs(""), 0);
  EXPECT_EQ(MakeDirs(nullptr), UTIL_ERR_FAILED);
  { std::ofstream(dir_ + "/file") << "x"; }
  EXPECT_EQ(MakeDirs((dir_ + "/file/sub").c_str()), UTIL_ERR_FAILED);
  EXPECT_EQ(MakeDirs((dir_ + "/" + std::string(256, 'd')).c_str()), UTIL_ERR_FAILED);
}

TEST_F(UtilFileTest, OpenModes) {
  UtilFile f;
  std::string path = dir_ + "/x.bin";
  EXPECT_EQ(UtilFileOpen(path.c_str(), "rw", 1, &f), UTIL_ERR_FAILED);
  EXPECT_EQ(UtilFileOpen(path.c_str(), "r", 1, &f), UTIL_ERR_FAILED);  // missing
  EXPECT_EQ(UtilFileNew(path.c_str(), "r", 0), nullptr);
  EXPECT_EQ(UtilFileNew(path.c_str(), "a", 1), nullptr);
}

TEST_F(UtilFileTest, BufferedRoundTripAndEndOfFile) {
  std::string path = dir_ + "\\data.bin";  // a backslash path becomes a '/' path
  UtilFile* w = UtilFileNew(path.c_str(), "w", 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(UtilFileWrite("0123456789", 10, w), 10);
  UtilFileInfo info{};
  EXPECT_EQ(UtilFileGetSize(&info, w), 0);
  EXPECT_EQ(info.size, 10);
  EXPECT_EQ(UtilFileFree(w), 0);

  UtilFile* r = UtilFileNew((dir_ + "/data.bin").c_str(), "r", 1);
  ASSERT_NE(r, nullptr);
  char buf[16];
  EXPECT_EQ(UtilFileRead(buf, 4, r), 4);
  EXPECT_EQ(UtilFileSeek(8, SEEK_SET, r), 8);
  EXPECT_EQ(UtilFileRead(buf, 4, r), 2);  // short read gives the count
  EXPECT_EQ(buf[0], '8');
  EXPECT_EQ(UtilFileRead(buf, 4, r), UTIL_ERR_END_OF_FILE);
  EXPECT_EQ(UtilFileSeek(-3, SEEK_END, r), 7);
  EXPECT_EQ(UtilFileFree(r), 0);
  EXPECT_EQ(UtilFileFree(nullptr), 0);
}

TEST_F(UtilFileTest, DescriptorWriteDoesNotTruncate) {
  std::string path = dir_ + "/d.bin";
  { std::ofstream(path) << "abcdef"; }
  UtilFile f;
  ASSERT_EQ(UtilFileOpen(path.c_str(), "w", 0, &f), 0);
  EXPECT_EQ(UtilFileWrite("XY", 2, &f), 2);
  EXPECT_EQ(UtilFileClose(&f), 0);
  ASSERT_EQ(UtilFileOpen(path.c_str(), "r", 0, &f), 0);
  char buf[16] = {};
  EXPECT_EQ(UtilFileRead(buf, sizeof buf, &f), 6);
  EXPECT_STREQ(buf, "XYcdef");
  EXPECT_EQ(UtilFileRead(buf, sizeof buf, &f), UTIL_ERR_END_OF_FILE);
  EXPECT_EQ(UtilFileSeek(1, SEEK_SET, &f), 1);
  EXPECT_EQ(UtilFileClose(&f), 0);
  // A new descriptor-mode file is created.
  ASSERT_EQ(UtilFileOpen((dir_ + "/new.bin").c_str(), "w", 0, &f), 0);
  EXPECT_EQ(UtilFileClose(&f), 0);
}

TEST_F(UtilFileTest, FileInfoAndNames) {
  std::string path = dir_ + "/info.txt";
  { std::ofstream(path) << "12345"; }
  UtilFileInfo info{};
  ASSERT_EQ(GetFileInfo(&info, path.c_str()), 0);
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(info.attributes, 0);
  EXPECT_STREQ(info.name, "info.txt");
  EXPECT_NEAR((double)info.creationTime, (double)time(nullptr), 60.0);
  ASSERT_EQ(GetFileInfo(&info, dir_.c_str()), 0);
  EXPECT_EQ(info.attributes, UTIL_FILE_ATTR_DIRECTORY);
  EXPECT_EQ(GetFileInfo(&info, (dir_ + "/missing").c_str()), UTIL_ERR_FAILED);

  char name[16];
  EXPECT_EQ(GetFileNameFromPath("C:\\x\\y.txt", name, sizeof name), 0);
  EXPECT_STREQ(name, "y.txt");
  EXPECT_EQ(GetFileNameFromPath("/x/z.log", name, sizeof name), 0);
  EXPECT_STREQ(name, "z.log");
  EXPECT_EQ(GetFileNameFromPath("y.txt", name, sizeof name), UTIL_ERR_FAILED);
  EXPECT_EQ(GetFileNameFromPath("/x/a_very_long_name.txt", name, sizeof name), UTIL_ERR_FAILED);
  EXPECT_EQ(GetFileNameFromPath(nullptr, name, sizeof name), UTIL_ERR_FAILED);
}

}  // namespace
