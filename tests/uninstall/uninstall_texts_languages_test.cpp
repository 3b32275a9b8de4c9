// Every language of the uninstaller against its English texts: the string
// table of each resource language, the message dialog's captions, and the
// confirmation and completion texts of each language the code's tables
// hold. Each is translated and keeps the line break, the product's name
// and what else the dialog relies on.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/translation_check.h"
#include "uninstall/uninstall_texts.h"

namespace {

// LANGIDs of the code's tables (the confirmation and completion texts).
const uint16_t kTableLanguages[] = {1026, 1029, 1036, 1038, 1040, 1041, 1042, 1045, 1046, 1048, 1049, 1051,
                                    1054, 1055, 1058, 1066, 2058, 2070, 2074, 3076, 3079, 3082, 5121};
// A LANGID of each resource language of the string table but English.
const uint16_t kStringTableLanguages[] = {1025, 1031, 1034, 1036, 1040, 1041, 2070, 1049,
                                          1054, 1055, 1066, 1042, 1046, 2058, 3076};
// ... and of each further resource language of the message dialog.
const uint16_t kMessageOnlyLanguages[] = {1026, 1029, 1038, 1045, 1048, 1051, 1058, 2074};

std::string Fault(const std::string& english, const std::string& text) {
  std::string fault = kit::TranslationFault(english, text);
  if (fault.empty() && text == english) fault = "left in English";
  return fault;
}

TEST(UninstallTextLanguages, TheStringTableOfEveryResourceLanguage) {
  for (uint16_t lang : kStringTableLanguages) {
    for (int id : {UNINSTALL_IDS_PROGRESS_TITLE, UNINSTALL_IDS_DAMAGED, UNINSTALL_IDS_PROGRESS_TITLE2,
                   UNINSTALL_IDS_DAMAGED2, UNINSTALL_IDS_TOOL_RUNNING}) {
      std::string text = UninstallLoadString(id, lang);
      EXPECT_EQ(Fault(UninstallLoadString(id, 1033), text), "") << lang << "/" << id << ": " << text;
    }
  }
  // 137 and 138 repeat 135 and 136.
  EXPECT_EQ(UninstallLoadString(137, 1031), UninstallLoadString(135, 1031));
  EXPECT_EQ(UninstallLoadString(138, 1041), UninstallLoadString(136, 1041));
}

TEST(UninstallTextLanguages, TheMessageDialogsCaptions) {
  UninstallMessageCaptions english = UninstallMessageCaptionsFor(1033);
  for (const uint16_t* langs : {kStringTableLanguages, kMessageOnlyLanguages}) {
    size_t n = langs == kStringTableLanguages ? sizeof(kStringTableLanguages) / sizeof(kStringTableLanguages[0])
                                              : sizeof(kMessageOnlyLanguages) / sizeof(kMessageOnlyLanguages[0]);
    for (size_t i = 0; i < n; ++i) {
      UninstallMessageCaptions c = UninstallMessageCaptionsFor(langs[i]);
      EXPECT_EQ(kit::TranslationFault(english.ok, c.ok), "") << langs[i];  // "OK" reads alike in many
      EXPECT_EQ(Fault(english.cancel, c.cancel), "") << langs[i];
    }
  }
}

TEST(UninstallTextLanguages, TheConfirmationAndCompletionTextsOfEveryLanguage) {
  UninstallConfirmTexts english = UninstallConfirmTextsFor(1033);
  UninstallDoneTexts done = UninstallDoneTextsFor(1033, false);
  UninstallDoneTexts failed = UninstallDoneTextsFor(1033, true);
  for (uint16_t lang : kTableLanguages) {
    UninstallConfirmTexts c = UninstallConfirmTextsFor(lang);
    EXPECT_EQ(Fault(english.uninstall, c.uninstall), "") << lang;
    EXPECT_EQ(Fault(english.cancel, c.cancel), "") << lang;
    EXPECT_EQ(Fault(english.sentence, c.sentence), "") << lang << ": " << c.sentence;
    // The question stands on a line of its own, without a stray blank.
    std::string sentence = c.sentence;
    size_t br = sentence.find('\n');
    ASSERT_NE(br, std::string::npos) << lang;
    EXPECT_NE(sentence[br - 1], ' ') << lang;
    EXPECT_NE(sentence[br + 1], ' ') << lang;
    UninstallDoneTexts d = UninstallDoneTextsFor(lang, false);
    UninstallDoneTexts f = UninstallDoneTextsFor(lang, true);
    EXPECT_EQ(Fault(done.sentence, d.sentence), "") << lang;
    EXPECT_EQ(Fault(done.close, d.close), "") << lang;
    EXPECT_EQ(Fault(failed.sentence, f.sentence), "") << lang << ": " << f.sentence;
    EXPECT_STRNE(f.sentence, d.sentence) << lang;
    // The sentences name the button by its caption.
    EXPECT_NE(std::string(d.sentence).find(d.close), std::string::npos) << lang << ": " << d.sentence;
    EXPECT_NE(std::string(f.sentence).find(d.close), std::string::npos) << lang << ": " << f.sentence;
  }
}

}  // namespace
