/*
 * Checks how the uninstaller chooses its language and its Windows class. A locale name becomes a
 * LANGID, and that number then takes one of two routes: dialog and string resources fall back to a
 * resource of the same primary language and at last to English, while the code's own tables answer
 * an exact LANGID or give English. The last test sends version records through two steps, first to
 * a kind and then from the kind to a class.
 */
#include <gtest/gtest.h>

#include "uninstall/uninstall_texts.h"

#include <string>

#include "uninstall/uninstall_language.h"
#include "uninstall/uninstall_os_class.h"

namespace {

TEST(UninstallLanguage, LocalesGiveLangIds) {
  struct Loc {
    const char* locale;
    uint16_t id;
  } locs[] = {{"de_AT.UTF-8", 3079}, {"de_DE.UTF-8", 1031}, {"de", 1031}, {"pt_BR", 1046},
              {"pt_PT.UTF-8", 2070}, {"sr_RS.UTF-8@latin", 2074}, {"zh_HK.UTF-8", 3076},
              {"xx_YY", 1033}, {"", 1033}};
  for (const auto& l : locs) EXPECT_EQ(UninstallLangIdOfLocale(l.locale), l.id) << l.locale;
}

TEST(UninstallTexts, ResourcesFallBackByLanguageCodeTablesByExactLangId) {
  // The low ten bits of a LANGID are its primary language. 3079 is 0x0C07, so the resource under 7
  // serves it just as it serves 1031 (0x0407). 1028 is 0x0404 and reaches 3076 (0x0C04) through
  // the shared 4.
  struct Res {
    int dialog;
    uint16_t langId, picked;
  } res[] = {
      {UNINSTALL_DLG_ENQUIRE, 1031, 7},     {UNINSTALL_DLG_ENQUIRE, 3079, 7},
      {UNINSTALL_DLG_ENQUIRE, 1042, 1042},  {UNINSTALL_DLG_ENQUIRE, 2070, 22},
      {UNINSTALL_DLG_ENQUIRE, 1046, 1046},  {UNINSTALL_DLG_ENQUIRE, 1029, 9},  // no Czech: English
      {UNINSTALL_DLG_MESSAGE, 1029, 5},     {UNINSTALL_DLG_MESSAGE, 2074, 2074},
      {UNINSTALL_DLG_MESSAGE, 3098, 2074},  {UNINSTALL_DLG_ENQUIRE, 0, 9},
      {UNINSTALL_DLG_ENQUIRE, 1028, 3076},  // Chinese: the one Chinese resource there is
  };
  for (const auto& r : res) EXPECT_EQ(UninstallResourceLanguage(r.dialog, r.langId), r.picked) << r.langId;
  EXPECT_STREQ(UninstallMessageCaptionsFor(1031).ok, "Bestätigen");
  EXPECT_STREQ(UninstallMessageCaptionsFor(1029).cancel, "Zrušit");
  EXPECT_STREQ(UninstallMessageCaptionsFor(1033).ok, "OK");

  // 1031 gets English here although its resources are German: these tables know German as 3079 and
  // do not fall back by primary language.
  struct Code {
    uint16_t langId;
    const char* uninstall;
    const char* close;
  } code[] = {{1036, "Désinstaller", "Fermer"}, {3079, "Deinstallieren", "Schließen"},
              {1031, "Uninstall", "Close"},     {0, "Uninstall", "Close"},
              {3076, "卸載", "關閉"},           {1048, "Dezinstalează", "Închide"}};
  for (const auto& c : code) {
    EXPECT_STREQ(UninstallConfirmTextsFor(c.langId).uninstall, c.uninstall) << c.langId;
    EXPECT_STREQ(UninstallDoneTextsFor(c.langId, false).close, c.close) << c.langId;
  }
  EXPECT_STREQ(UninstallConfirmTextsFor(1036).cancel, "Annuler");
  // A failed step: the sentence does not claim success; the caption stays.
  UninstallDoneTexts failed = UninstallDoneTextsFor(1036, true);
  EXPECT_EQ(std::string(failed.sentence).find("complete"), std::string::npos);
  EXPECT_STREQ(failed.close, "Fermer");
  EXPECT_EQ(UninstallLoadString(136, 1033), "Orvex Config Tool is damaged. Please reinstall.");
  EXPECT_EQ(UninstallLoadString(135, 1029), "Uninstall Orvex Config Tool");  // no Czech table: English
  EXPECT_EQ(UninstallLoadString(135, 1042), "Orvex Config Tool 제거");
  // An unknown string id gives an empty text in place of an error.
  EXPECT_EQ(UninstallLoadString(999, 1033), "");
}

TEST(UninstallOsClass, WindowsVersionsClassifyByTheirRows) {
  // The last field of a version matters for 5.2: with 1 it is kind 5, with 0 it is kind 6.
  struct Row {
    UninstallOsVersion v;
    int kind, osClass;
  } rows[] = {
      {{1, 4, 0, 1}, 0, 0},  {{1, 4, 10, 1}, 1, 0}, {{1, 4, 90, 1}, 2, 0},  {{2, 4, 0, 1}, 3, 0},
      {{2, 3, 51, 1}, 3, 0}, {{2, 5, 0, 1}, 4, 0},  {{2, 5, 1, 1}, 5, 3},   {{2, 5, 2, 1}, 5, 3},
      {{2, 5, 2, 0}, 6, 0},  {{2, 6, 0, 1}, 7, 5},  {{2, 6, 1, 1}, 8, 7},   {{2, 6, 2, 1}, 9, 9},
      {{2, 6, 3, 1}, 10, 0}, {{2, 6, 4, 1}, 11, 0}, {{2, 10, 0, 1}, 11, 0}, {{0, 3, 1, 1}, 12, 0},
  };
  for (const auto& r : rows) {
    int kind = UninstallClassifyWindows(r.v);
    EXPECT_EQ(kind, r.kind) << r.v.platform << " " << r.v.major << "." << r.v.minor;
    // Of the kinds in these rows only 5, 7, 8 and 9 have a class other than 0.
    EXPECT_EQ(UninstallOsClassFromKind(kind), r.osClass) << kind;
  }
  EXPECT_EQ(UninstallDetectOsClass(), 0);  // no Windows version record here
}

}  // namespace
