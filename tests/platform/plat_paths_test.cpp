/*
 * Checks the path helpers, which take both slash and backslash as separators and give native paths
 * with slashes. The pure text functions come first, then the choice of the user's data folder from
 * the environment, then real folders below a temporary one. Tests that change variables hold an
 * EnvGuard for each, so later tests see the old values.
 */
#include <gtest/gtest.h>

#include "platform/plat_paths.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "tests/kit/temp_dir.h"
#include "platform/plat_result.h"

namespace {

// Keeps one environment variable for the test and puts it back afterwards.
class EnvGuard {
 public:
  // Only the pointer to the name is kept, so the name must outlive the guard; the value is copied,
  // because a later setenv may overwrite what getenv returned.
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  ~EnvGuard() {
    if (had_) setenv(name_, value_.c_str(), 1);
    else unsetenv(name_);
  }
  // Null removes the variable, which is not the same as setting it to an empty text.
  void Set(const char* v) { v ? setenv(name_, v, 1) : unsetenv(name_); }

 private:
  const char* name_;
  bool had_;
  std::string value_;
};

TEST(PlatPathsTest, SeparatorsAndFileNames) {
  EXPECT_TRUE(PlatPathIsSeparator('/'));
  EXPECT_TRUE(PlatPathIsSeparator('\\'));
  EXPECT_FALSE(PlatPathIsSeparator(':'));
  const char* mixed = "C:\\data/log\\a.log";
  // Index 11 is the backslash before "a.log": the last separator counts, of whichever kind.
  EXPECT_EQ(PlatPathLastSeparator(mixed), mixed + 11);
  EXPECT_STREQ(PlatPathFileName(mixed), "a.log");
  EXPECT_STREQ(PlatPathFileName("plain"), "plain");
  EXPECT_EQ(PlatPathLastSeparator("plain"), nullptr);
  EXPECT_EQ(PlatPathLastSeparator(nullptr), nullptr);
}

TEST(PlatPathsTest, BackslashesBecomeSlashes) {
  char out[32];
  ASSERT_EQ(PlatPathToNative("/home/u\\log\\QZ_x.log", out, sizeof out), 0);
  EXPECT_STREQ(out, "/home/u/log/QZ_x.log");
  EXPECT_EQ(PlatPathToNative("0123456789", out, 10), PLAT_ERR_FAILED);  // no room for the NUL
  // Nine characters and the NUL fill the ten bytes exactly.
  EXPECT_EQ(PlatPathToNative("012345678", out, 10), 0);
  EXPECT_EQ(PlatPathToNative(nullptr, out, sizeof out), PLAT_ERR_FAILED);
  char text[] = "a\\b\\\\c";
  PlatPathToNativeInPlace(text);
  // Each backslash is replaced one for one, so a doubled one gives two slashes and the length
  // stays the same.
  EXPECT_STREQ(text, "a/b//c");
}

TEST(PlatPathsTest, UserDataHomeOrder) {
  // The destructors restore the variables even when a failed ASSERT leaves the test early.
  EnvGuard own("ORVEX_DATA_HOME"), xdg("XDG_DATA_HOME"), home("HOME");
  char out[256];
  // The program's own variable wins over the XDG one; its backslashes are turned and the one at
  // the end is dropped.
  own.Set("/tmp/orvex-test\\data\\");
  xdg.Set("/xdg/share");
  ASSERT_EQ(PlatPathUserDataHome(out, sizeof out), 0);
  EXPECT_STREQ(out, "/tmp/orvex-test/data");
  // An empty value counts as not set, so the XDG folder is next in line.
  own.Set("");
  ASSERT_EQ(PlatPathUserDataHome(out, sizeof out), 0);
  EXPECT_STREQ(out, "/xdg/share");
  xdg.Set("relative/share");  // not absolute: ignored
  home.Set("/home/someone/");
  ASSERT_EQ(PlatPathUserDataHome(out, sizeof out), 0);
  EXPECT_STREQ(out, "/home/someone/.local/share");
  xdg.Set(nullptr);
  ASSERT_EQ(PlatPathUserDataHome(out, sizeof out), 0);
  EXPECT_STREQ(out, "/home/someone/.local/share");
  EXPECT_EQ(PlatPathUserDataHome(out, 8), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatPathUserDataHome(nullptr, 8), PLAT_ERR_FAILED);
}

TEST(PlatPathsTest, MakeDirAndIsDirectory) {
  kit::TempDir tmp("plat_paths_test_");
  std::string dir = tmp.Path();
  // The folder is made through a backslash path and looked up below with a slash: both must name
  // the same one.
  std::string sub = dir + "\\sub";
  EXPECT_EQ(PlatPathIsDirectory(sub.c_str()), 0);
  EXPECT_EQ(PlatPathMakeDir(sub.c_str()), 0);
  EXPECT_EQ(PlatPathIsDirectory((dir + "/sub").c_str()), 1);
  EXPECT_EQ(PlatPathMakeDir(sub.c_str()), 0);  // already there
  // Only the last part of a path is created, so a missing parent is an error.
  EXPECT_EQ(PlatPathMakeDir((dir + "/no/parent").c_str()), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatPathMakeDir(""), PLAT_ERR_FAILED);
}

}  // namespace
