/*
 * Writes autostart entries, reads them back and removes them, checking both the calls' results and
 * the .desktop files on disk. The fixture points XDG_CONFIG_HOME at a temporary folder, so the
 * user's own entries stay untouched. The last test unsets that variable and moves HOME instead, to
 * reach the fallback folder.
 */
#include <gtest/gtest.h>

#include "platform/plat_autostart.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "platform/plat_result.h"

namespace {

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", dir_.c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  kit::TempDir tmp_{"orvex-autostart-"};
  // Must stay below tmp_: members are initialised in declaration order, and this one reads tmp_.
  std::string dir_ = tmp_.Path();
};

TEST_F(AutostartTest, SetReadBackAndRemove) {
  const char* programs[] = {
      "/opt/Korvat/Orvex Config Tool/orvex-config-tool",
      "/odd/\"quote\" $HOME `cmd` back\\slash 100%u",
  };
  for (const char* program : programs) {
    // Both rounds use one name, so the second entry replaces the first and the file checked after
    // the loop holds the odd path.
    ASSERT_EQ(PlatAutostartSet("Korvat Orvex Config Tool", program), 0);
    char out[300];
    ASSERT_EQ(PlatAutostartGet("Korvat Orvex Config Tool", out, sizeof out), 0);
    EXPECT_STREQ(out, program);
  }
  std::string file = dir_ + "/autostart/Korvat Orvex Config Tool.desktop";
  std::string text = kit::ReadFile(file);
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  // Two layers of escaping show here: a quote becomes \" for the quoted argument, then \\" for the
  // file's string value. A single backslash thus ends up as four, and % is doubled so it isn't
  // read as a field code.
  EXPECT_NE(text.find("Exec=\"/odd/\\\\\"quote\\\\\" \\\\$HOME \\\\`cmd\\\\` back\\\\\\\\slash 100%%u\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(PlatAutostartRemove("Korvat Orvex Config Tool"), 0);
  EXPECT_EQ(access(file.c_str(), F_OK), -1);
  char out[16];
  EXPECT_EQ(PlatAutostartGet("Korvat Orvex Config Tool", out, sizeof out), PLAT_ERR_NOT_FOUND);
  // Removing an entry that is already gone still succeeds.
  EXPECT_EQ(PlatAutostartRemove("Korvat Orvex Config Tool"), 0);
}

TEST_F(AutostartTest, ReadsHandWrittenAndDisabledEntries) {
  ASSERT_EQ(PlatAutostartSet("x", "/bin/true"), 0);  // makes the folder
  std::ofstream(dir_ + "/autostart/hand.desktop")
      << "[Desktop Entry]\nName=hand\nExec=/usr/bin/tool --flag %U\n";
  std::ofstream(dir_ + "/autostart/off.desktop")
      << "[Desktop Entry]\nExec=/usr/bin/tool\nHidden=true\n";
  char out[64];
  ASSERT_EQ(PlatAutostartGet("hand", out, sizeof out), 0);
  // The field code %U is dropped, along with the space before it.
  EXPECT_STREQ(out, "/usr/bin/tool --flag");
  // Hidden=true makes an existing file count as no entry.
  EXPECT_EQ(PlatAutostartGet("off", out, sizeof out), PLAT_ERR_NOT_FOUND);
  // The text has 20 characters, so five bytes cannot hold it; it is refused rather than cut.
  EXPECT_EQ(PlatAutostartGet("hand", out, 5), PLAT_ERR_NO_ROOM);
}

TEST_F(AutostartTest, RefusesBadNamesAndPrograms) {
  // The name becomes a file name, hence no empty name, leading dot, slash or control character.
  for (const char* name : {"", ".hidden", "a/b", "tab\tname"}) {
    EXPECT_EQ(PlatAutostartSet(name, "/bin/true"), PLAT_ERR_FAILED) << name;
  }
  EXPECT_EQ(PlatAutostartSet(nullptr, "/bin/true"), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatAutostartSet("ok", "two\nlines"), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatAutostartSet("ok", ""), PLAT_ERR_FAILED);
}

TEST_F(AutostartTest, FallsBackToHomeConfig) {
  unsetenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  std::string old = home ? home : "";
  setenv("HOME", dir_.c_str(), 1);
  char out[256];
  ASSERT_EQ(PlatAutostartDir(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir_ + "/.config/autostart");
  // The test itself makes neither .config nor autostart below the new HOME.
  ASSERT_EQ(PlatAutostartSet("h", "/bin/true"), 0);
  EXPECT_EQ(access((dir_ + "/.config/autostart/h.desktop").c_str(), F_OK), 0);
  setenv("HOME", old.c_str(), 1);
}

}  // namespace
