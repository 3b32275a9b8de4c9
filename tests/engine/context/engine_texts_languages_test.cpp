// Every language's engine message table against the English one, as the
// build compiled them: each text keeps what the program fills in or relies
// on, the rows that are Chinese in every language stay as they are, and a
// table is either still the English one or a translation of nearly every
// row (a half-translated table would mix languages in one dialog).
#include <gtest/gtest.h>

#include <string>

#include "engine/context/engine_messages.h"
#include "tests/kit/translation_check.h"

namespace {

// The account, input-check and package rows that stay Chinese in every table.
bool SameInEveryLanguage(int n) {
  return (n >= 91 && n <= 111) || (n >= 519 && n <= 527) || (n >= 627 && n <= 650) ||
         n == ENGINE_TEXT_SERVICE_PHONE_1 || n == ENGINE_TEXT_SERVICE_PHONE_2;
}

TEST(EngineTextLanguages, EveryTextKeepsWhatTheProgramFillsIn) {
  for (int language = 1; language < ENGINE_LANGUAGE_COUNT; ++language) {
    for (int n = 0; n < ENGINE_TEXT_COUNT; ++n) {
      std::string english = EngineMessageText(0, n);
      std::string text = EngineMessageText(language, n);
      EXPECT_EQ(kit::TranslationFault(english, text), "") << "language " << language << ", text " << n << ": "
                                                         << text;
      if (SameInEveryLanguage(n)) {
        EXPECT_EQ(text, english) << "language " << language << ", text " << n;
      }
    }
  }
}

TEST(EngineTextLanguages, ATableIsEnglishOrATranslationOfNearlyEveryRow) {
  for (int language = 1; language < ENGINE_LANGUAGE_COUNT; ++language) {
    int rows = 0, differ = 0;
    for (int n = 0; n < ENGINE_TEXT_COUNT; ++n) {
      if (SameInEveryLanguage(n)) continue;
      ++rows;
      differ += std::string(EngineMessageText(0, n)) != EngineMessageText(language, n);
    }
    if (differ == 0) continue;  // not translated yet: the English texts stand
    EXPECT_GE(differ * 100, rows * 95) << "language " << language << ": " << rows - differ
                                       << " rows left in English";
  }
}

// The check itself: each way a translation can break what the program
// relies on is caught, and a sound translation passes.
TEST(EngineTextLanguages, TheCheckCatchesEveryBrokenForm) {
  struct Case {
    const char* english;
    const char* text;
    bool sound;
  } cases[] = {
      {"Channel %d", "Canal %d", true},
      {"Channel %d", "Canal", false},
      {"Channel %d", "Canal %s", false},
      {"%s detected a motion.", "Mouvement détecté par %s.", true},
      {"%s detected %d", "%d erkannt von %s", false},  // printf takes them in order
      {"Downloading new version %1%", "Téléchargement de la nouvelle version %1%", true},
      {"Downloading new version %1%", "Téléchargement %1", false},
      {"IP Range (%1)", "Plage IP (%2)", false},
      {"Line one\nLine two", "Ligne un Ligne deux", false},
      {"Incorrect password \\ nPlease", "Mot de passe incorrect \\ nVeuillez", true},
      {"Incorrect password \\ nPlease", "Mot de passe incorrect nVeuillez", false},
      {"<a href=\"x\">link</a> <br> free", "<a href=\"x\">lien</a> gratuit", false},
      {" Success", "Succès", false},
      {"Send code successfully. ", "Code envoyé.", false},
      {"Free for 10 minutes", "Gratuit pendant 5 minutes", false},
      {"Try again in lockedMinutes  minutes", "Réessayez dans lockedMinutes  minutes", true},
      {"Try again in lockedMinutes  minutes", "Réessayez dans minutesBloquées  minutes", false},
      {"Welcome to Orvex VMS", "Bienvenue dans Orvex VMS", true},
      {"Welcome to Orvex VMS", "Bienvenue", false},
      {"Failed", "", false},
      {"", "Échec", false},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::TranslationFault(c.english, c.text).empty(), c.sound) << c.english << " / " << c.text;
}

}  // namespace
