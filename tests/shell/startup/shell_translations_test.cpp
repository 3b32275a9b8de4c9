// Every language's compiled interface translation against the English
// texts the build reads (translations/texts/en.tsv): each text is
// translated, finished, and keeps its placeholders, line breaks and tags.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <QTranslator>

#include "shell/startup/shell_resources.h"
#include "tests/kit/translation_check.h"
#include "tests/shell/shell_qt_app.h"

namespace {

// Two tests share one list of language ids. The first reads the table into EnglishText rows, looks
// each row up by context and source in a language's loaded translator and compares the result with
// the row's English. The second searches the .ts files as raw bytes and needs neither the table
// nor the resources.
struct EnglishText {
  QString context, source, english;
};

QString UnescapeTsvField(const QString& field) {
  QString out;
  for (int i = 0; i < field.size(); ++i) {
    // A lone backslash at the end of a field is kept, and the ++i below never passes the last
    // character.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    QChar e = field[++i];
    out += e == 'n' ? QChar('\n') : e == 't' ? QChar('\t') : e;
  }
  return out;
}

std::vector<EnglishText> ReadEnglishTexts() {
  std::vector<EnglishText> texts;
  QFile f(ORVEX_SHELL_ENGLISH_TEXTS);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << ORVEX_SHELL_ENGLISH_TEXTS;
  QTextStream in(&f);
  in.setCodec("UTF-8");
  while (!in.atEnd()) {
    QString line = in.readLine();
    if (line.isEmpty() || line.startsWith('#')) continue;
    // Split before unescaping, so a tab written as \t inside a field does not separate fields.
    QStringList fields = line.split('\t');
    EXPECT_EQ(fields.size(), 3) << line.toStdString();
    // EXPECT_EQ does not stop the loop; without this skip a short line would be indexed past its
    // end.
    if (fields.size() != 3) continue;
    texts.push_back({UnescapeTsvField(fields[0]), UnescapeTsvField(fields[1]), UnescapeTsvField(fields[2])});
  }
  return texts;
}

// The texts every language keeps: the product's name, the font face, "CPU".
bool KeptEverywhere(const EnglishText& t) {
  return t.english == "Orvex Config Tool" || t.source == "IPCAPP_FONT_NAME" || t.english == "CPU";
}

class ShellTranslationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

const int kLanguageIds[] = {0x0402, 0x0405, 0x040C, 0x040E, 0x0410, 0x0411, 0x0412, 0x0415,
                            0x0416, 0x0418, 0x0419, 0x041B, 0x041E, 0x041F, 0x0422, 0x042A,
                            0x080A, 0x0816, 0x081A, 0x0C04, 0x0C07, 0x0C0A};

TEST_F(ShellTranslationsTest, EveryLanguageTranslatesEveryTextAndKeepsItsForm) {
  std::vector<EnglishText> english = ReadEnglishTexts();
  // With no rows the loop below would pass unnoticed, since 0 >= 0 holds.
  ASSERT_GT(english.size(), 100u);
  ShellInitResources();
  for (int langId : kLanguageIds) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(ShellTranslationPath(langId))) << std::hex << langId;
    size_t translatable = 0, differ = 0;
    for (const EnglishText& t : english) {
      // A text the translator lacks comes back empty, not as English, so it would count as
      // differing below.
      QString got = translator.translate(t.context.toUtf8().constData(), t.source.toUtf8().constData());
      EXPECT_EQ(kit::TranslationFault(t.english.toStdString(), got.toStdString()), "")
          << ShellTranslationFile(langId) << " " << t.context.toStdString() << "/" << t.english.toStdString()
          << ": " << got.toStdString();
      if (KeptEverywhere(t)) {
        EXPECT_EQ(got, t.english) << ShellTranslationFile(langId);
        continue;
      }
      ++translatable;
      // At least 85% must differ: of 200 texts, 170 pass (17000 >= 17000) and 169 fail.
      differ += got != t.english;
    }
    // A word or two may read the same ("OK", "Version: %1"); a table left
    // in English may not.
    EXPECT_GE(differ * 100, translatable * 85) << ShellTranslationFile(langId) << ": " << translatable - differ
                                               << " texts read as in English";
  }
}

TEST_F(ShellTranslationsTest, EveryTranslationIsFinished) {
  for (int langId : kLanguageIds) {
    QString name = QString(ShellTranslationFile(langId)).replace(".qm", ".ts");
    QFile f(QString(ORVEX_SHELL_TRANSLATIONS_DIR) + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    QByteArray ts = f.readAll();
    // The compiled .qm carries no unfinished mark, so the .ts source is searched.
    EXPECT_FALSE(ts.contains("type=\"unfinished\"")) << name.toStdString();
    EXPECT_FALSE(ts.contains("<translation></translation>")) << name.toStdString();
  }
}

}  // namespace
