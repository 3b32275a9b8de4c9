// The shell's resources: the LANGID to translation file table, every
// language's file compiled into the resources with every text the English
// file has, and the pictures at the sizes the widgets show them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMovie>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include "shell/startup/shell_resources.h"
#include "tests/shell/shell_qt_app.h"

namespace {

class ShellResourcesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

// The file is named by its compiled form; the test of the texts derives the source name by turning
// .qm into .ts.
struct Row {
  int langId;
  const char* file;
};

// Written out apart from the table under test, so the two check each other. The endings are not
// ISO language codes throughout (0x0411, Japanese, has jp), so a name cannot be worked out from
// its id. A new language needs a row here, or the comparison with the .ts files on disk fails.
const Row kRows[] = {
    {0x0402, "custoviasystem_bg.qm"}, {0x0405, "custoviasystem_cs.qm"},
    {0x0409, "custoviasystem_en.qm"}, {0x040C, "custoviasystem_fr.qm"},
    {0x040E, "custoviasystem_hu.qm"}, {0x0410, "custoviasystem_it.qm"},
    {0x0411, "custoviasystem_jp.qm"}, {0x0412, "custoviasystem_ko.qm"},
    {0x0415, "custoviasystem_pl.qm"}, {0x0416, "custoviasystem_br.qm"},
    {0x0418, "custoviasystem_ro.qm"}, {0x0419, "custoviasystem_ru.qm"},
    {0x041B, "custoviasystem_sk.qm"}, {0x041E, "custoviasystem_th.qm"},
    {0x041F, "custoviasystem_tk.qm"}, {0x0422, "custoviasystem_uk.qm"},
    {0x042A, "custoviasystem_vn.qm"}, {0x080A, "custoviasystem_la.qm"},
    {0x0816, "custoviasystem_po.qm"}, {0x081A, "custoviasystem_sr.qm"},
    {0x0C04, "custoviasystem_ch.qm"}, {0x0C07, "custoviasystem_ge.qm"},
    {0x0C0A, "custoviasystem_sp.qm"},
};

TEST_F(ShellResourcesTest, LanguageIdToFile) {
  // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
  for (const Row& r : kRows) EXPECT_STREQ(ShellTranslationFile(r.langId), r.file) << r.langId;
  // German of Germany, an id read as decimal digits (1036 as hex), 0 for
  // an unreadable number, and nonsense: English.
  for (int id : {0x0407, 0x1036, 0, -1, 0xFFFF}) {
    // An unknown id still yields a file that can be loaded, never a null or empty name.
    EXPECT_STREQ(ShellTranslationFile(id), "custoviasystem_en.qm") << id;
  }
  EXPECT_EQ(ShellTranslationPath(0x040C), ":/CustoviaSystem/custoviasystem_fr.qm");
}

// (context, source) -> translation of one translation source file.
using Texts = QMap<QPair<QString, QString>, QString>;

// Walks the file once as a stream. It returns a value, so it must use EXPECT: the ASSERT macros
// work in void functions only.
Texts ReadTs(const QString& path) {
  Texts texts;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  QXmlStreamReader xml(&f);
  // Kept across elements: a context's name comes before its messages and a source before its
  // translation, so the last ones seen form the key when a translation is reached.
  QString context, source;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    // readElementText moves on to the end tag of the same name, so the two tests below stay false
    // for this element. A child element inside the text is an error, which the check after the
    // loop reports. A repeated context and source pair keeps the later translation.
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    if (xml.name() == QLatin1String("source")) source = xml.readElementText();
    if (xml.name() == QLatin1String("translation")) texts[{context, source}] = xml.readElementText();
  }
  EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
  return texts;
}

TEST_F(ShellResourcesTest, EveryLanguageHoldsEveryText) {
  QDir dir(ORVEX_SHELL_TRANSLATIONS_DIR);
  QStringList files = dir.entryList({"*.ts"}, QDir::Files, QDir::Name);
  QSet<QString> expected;
  for (const Row& r : kRows) expected.insert(QString(r.file).replace(".qm", ".ts"));
  // Equality works both ways: a row without a source file fails, and so does a source file without
  // a row.
  EXPECT_EQ(QSet<QString>(files.begin(), files.end()), expected);

  Texts english = ReadTs(dir.filePath("custoviasystem_en.ts"));
  // Stops here, as an empty reference would match any language file that is empty as well.
  ASSERT_FALSE(english.isEmpty());
  for (const Row& r : kRows) {
    QString name = QString(r.file).replace(".qm", ".ts");
    Texts texts = ReadTs(dir.filePath(name));
    // QMap keeps its keys sorted, so the order of messages in the files does not matter.
    EXPECT_EQ(texts.keys(), english.keys()) << name.toStdString();
    // Compiled into the resources, each text translates.
    QTranslator translator;
    ASSERT_TRUE(translator.load(ShellTranslationPath(r.langId))) << r.file;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
      // The compiled file must agree with its source, which catches a .qm built from older texts.
      // Context and source go in as UTF-8, since some sources are not ASCII.
      QString got = translator.translate(it.key().first.toUtf8().constData(),
                                         it.key().second.toUtf8().constData());
      EXPECT_EQ(got, it.value()) << r.file << " " << it.key().second.toStdString();
    }
  }
  // The English texts of the frame's buttons.
  QTranslator en;
  ASSERT_TRUE(en.load(ShellTranslationPath(0x0409)));
  // The source texts are Chinese, so without a loaded translation these would not read as English.
  EXPECT_EQ(en.translate("QZTitleStyleDialog", "确定"), "OK");
  EXPECT_EQ(en.translate("QZTitleStyleDialog", "取消"), "Cancel");
}

TEST_F(ShellResourcesTest, PicturesAtTheirSizes) {
  struct Case {
    const char* path;
    QSize size;
  } cases[] = {
      {":/CustoviaSystem/Resources/warning_max.png", {48, 48}},
      {":/CustoviaSystem/Resources/success_max.png", {48, 48}},
      {":/CustoviaSystem/Resources/error_max.png", {48, 48}},
      {":/CustoviaSystem/Resources/return.png", {16, 16}},
      {":/CustoviaSystem/Resources/return_press.png", {16, 16}},
      {":/CustoviaSystem/Resources/loading_1.gif", {60, 60}},
  };
  for (const Case& c : cases) {
    QImage image(c.path);
    // Checked apart from the size, so a missing or unreadable picture is told from one of the
    // wrong size.
    EXPECT_FALSE(image.isNull()) << c.path;
    EXPECT_EQ(image.size(), c.size) << c.path;
  }
  QMovie movie(":/CustoviaSystem/Resources/loading_1.gif");
  EXPECT_TRUE(movie.isValid());
  // A still picture would be valid too; more than one frame makes it an animation.
  EXPECT_GT(movie.frameCount(), 1);
  // The animation's background is transparent, so the overlay's grey shows.
  QImage first(":/CustoviaSystem/Resources/loading_1.gif");
  // A plain QImage loads the first frame, and its corner pixel stands for the background.
  EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
}

}  // namespace
