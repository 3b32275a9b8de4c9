/*
 * Checks which path each known folder gets from the environment. The fixture saves the variables,
 * points them into a temporary folder and puts them back afterwards, since the environment is
 * shared by the whole test program. One table of cases is run twice, without and with a root
 * folder set, and single overrides and bad values follow.
 */
#include <gtest/gtest.h>

#include "platform/plat_known_folder.h"

#include <stdlib.h>

#include <string>

#include "tests/kit/temp_dir.h"

namespace {

class KnownFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVars) {
      const char* old = getenv(v);
      // The byte 0x01 marks a variable that was not set; an empty string could not, as a variable
      // may be set and empty.
      saved_.push_back(old ? old : "\x01");
    }
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    setenv("ORVEX_DATA_HOME", (dir_ + "/data").c_str(), 1);
    unsetenv("ORVEX_KNOWN_FOLDER_ROOT");
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("XDG_DOWNLOAD_DIR");
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // Entry i of saved_ belongs to kVars[i], so both must keep the same order.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i] == "\x01") unsetenv(kVars[i]);
      else setenv(kVars[i], saved_[i].c_str(), 1);
    }
  }
  std::string Get(int id) {
    char out[4096];
    // A failure becomes a text that no expected path equals, so it shows up in the comparison.
    return PlatKnownFolderGet(id, out, sizeof out) == 0 ? out : "<none>";
  }
  static constexpr const char* kVars[] = {"HOME", "ORVEX_DATA_HOME", "ORVEX_KNOWN_FOLDER_ROOT", "XDG_DESKTOP_DIR",
                                          "XDG_DOWNLOAD_DIR", "XDG_CONFIG_HOME", "TMPDIR"};
  kit::TempDir tmp_{"orvex-known-"};
  // Initialised from tmp_, so it must stay declared after it.
  std::string dir_ = tmp_.Path();
  std::vector<std::string> saved_;
};

TEST_F(KnownFolderTest, FoldersFollowTheXdgLayoutOrTheTestRoot) {
  struct Case {
    int id;
    std::string plain, rooted;
  } cases[] = {
      {PLAT_KNOWN_FOLDER_APPDATA, dir_ + "/data", dir_ + "/data"},
      {PLAT_KNOWN_FOLDER_DESKTOP, dir_ + "/home/Desktop", dir_ + "/r/Desktop"},
      {PLAT_KNOWN_FOLDER_START_MENU, dir_ + "/data/applications", dir_ + "/r/StartMenu"},
      {PLAT_KNOWN_FOLDER_PROGRAMS, dir_ + "/data/applications/Programs", dir_ + "/r/StartMenu/Programs"},
      {PLAT_KNOWN_FOLDER_DOWNLOADS, dir_ + "/home/Downloads", dir_ + "/r/Downloads"},
      {PLAT_KNOWN_FOLDER_TEMP, dir_, dir_},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.id), c.plain) << c.id;
  // The root ends in a slash, yet the results hold just one: "/r/" gives "/r/Desktop". The data
  // and temp folders do not move with the root.
  setenv("ORVEX_KNOWN_FOLDER_ROOT", (dir_ + "/r/").c_str(), 1);
  for (const auto& c : cases) EXPECT_EQ(Get(c.id), c.rooted) << c.id;
  unsetenv("ORVEX_KNOWN_FOLDER_ROOT");
  setenv("XDG_DOWNLOAD_DIR", "/srv/dl", 1);
  EXPECT_EQ(Get(PLAT_KNOWN_FOLDER_DOWNLOADS), "/srv/dl");
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);  // not a folder: the system's
  EXPECT_EQ(Get(PLAT_KNOWN_FOLDER_TEMP), "/tmp");
  setenv("TMPDIR", "relative", 1);
  EXPECT_EQ(Get(PLAT_KNOWN_FOLDER_TEMP), "/tmp");
  // Four bytes cannot hold the data path with its NUL; the call fails instead of cutting it short.
  char small[4];
  EXPECT_EQ(PlatKnownFolderGet(PLAT_KNOWN_FOLDER_APPDATA, small, sizeof small), -1);
  EXPECT_EQ(PlatKnownFolderGet(99, small, sizeof small), -1);
}

}  // namespace
