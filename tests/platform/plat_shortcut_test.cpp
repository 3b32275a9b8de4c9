/*
 * Checks shortcuts kept as small text files: saving and loading, the exact text, deletion, and the
 * record of unpin requests. Where the tests tell failures apart, -2 means that nothing exists at
 * the path and -1 that the call refused what it was given or found there.
 */
#include <gtest/gtest.h>

#include "platform/plat_shortcut.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

namespace {

PlatShortcut Make(const char* target, const char* description) {
  PlatShortcut s;
  // Zeroing leaves the fields not set below empty, which is why the saved text has a blank
  // arguments line and "show normal".
  memset(&s, 0, sizeof s);
  strcpy(s.target, target);
  strcpy(s.workdir, "/opt/Orvex Config Tool");
  strcpy(s.description, description);
  return s;
}

TEST(PlatShortcut, SavedShortcutReadsBackAndIsOurText) {
  kit::TempDir tmp("orvex-lnk-");
  std::string link = tmp.Path() + "/Orvex Config Tool.lnk";
  PlatShortcut s = Make("/opt/Orvex Config Tool/Orvex Config Tool.exe", "Orvex Config Tool");
  ASSERT_EQ(PlatShortcutSave(link.c_str(), &s), 0);
  EXPECT_EQ(kit::ReadFile(link),
            "ORVEX-SHORTCUT 1\ntarget /opt/Orvex Config Tool/Orvex Config Tool.exe\n"
            "workdir /opt/Orvex Config Tool\narguments \ndescription Orvex Config Tool\nshow normal\n");
  PlatShortcut back;
  ASSERT_EQ(PlatShortcutLoad(link.c_str(), &back), 0);
  EXPECT_STREQ(back.target, s.target);
  EXPECT_STREQ(back.workdir, s.workdir);
  EXPECT_STREQ(back.description, s.description);
  // Written as it is, this target would put a second workdir line into the file, so the save must
  // fail.
  PlatShortcut bad = Make("/a\nworkdir /etc", "x");  // a value may not add lines
  EXPECT_EQ(PlatShortcutSave(link.c_str(), &bad), -1);
  std::string other = tmp.Path() + "/other.lnk";
  FILE* f = fopen(other.c_str(), "w");
  fputs("not a shortcut\n", f);
  fclose(f);
  EXPECT_EQ(PlatShortcutLoad(other.c_str(), &back), -1);
  EXPECT_EQ(PlatShortcutLoad((tmp.Path() + "/none.lnk").c_str(), &back), -2);
}

TEST(PlatShortcut, DeleteRemovesFilesAndLinksButNoFolder) {
  kit::TempDir tmp("orvex-lnk-");
  // The link's target lives in a folder of its own, apart from the link being deleted.
  kit::TempDir keep("orvex-lnk-keep-");
  std::string target = keep.Path() + "/target.lnk";
  PlatShortcut s = Make("/x", "x");
  ASSERT_EQ(PlatShortcutSave(target.c_str(), &s), 0);
  std::string link = tmp.Path() + "/a.lnk";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(PlatShortcutDelete(link.c_str()), 0);
  struct stat st;
  // stat needs the target itself, so success shows that it survived.
  EXPECT_EQ(stat(target.c_str(), &st), 0);  // the link went, not what it named
  EXPECT_EQ(PlatShortcutDelete(link.c_str()), -2);
  ASSERT_EQ(mkdir((tmp.Path() + "/d.lnk").c_str(), 0700), 0);
  EXPECT_EQ(PlatShortcutDelete((tmp.Path() + "/d.lnk").c_str()), -1);
  EXPECT_EQ(PlatShortcutDelete(target.c_str()), 0);
}

TEST(PlatShortcut, UnpinIsRecordedOnly) {
  // The counter belongs to the whole process, so the test compares with its earlier value and does
  // not expect 1.
  int before = PlatShortcutUnpinCount();
  EXPECT_EQ(PlatShortcutUnpinFromTaskbar("/tmp/x/Orvex Config Tool.lnk"), 0);
  EXPECT_EQ(PlatShortcutUnpinCount(), before + 1);
  char last[256];
  ASSERT_EQ(PlatShortcutLastUnpin(last, sizeof last), 0);
  EXPECT_STREQ(last, "/tmp/x/Orvex Config Tool.lnk");
}

}  // namespace
