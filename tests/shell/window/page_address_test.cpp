// The page address, the save folder's form, the dated download folder and
// the one-member JSON text the page messages carry.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

#include "shell/window/page_address.h"
#include "tests/kit/temp_dir.h"

namespace {

// Compares the exact strings that five free functions return for an address, an override file, a
// save folder, a dated folder and a JSON text. Most cases are tables of input and expected output,
// with the input streamed into the failure message to name the row. Only the override test touches
// the disk and the current folder, so the order of its steps matters; the others depend on nothing
// but their arguments. PageAddress is given its override directly here, not through
// ReadPageAddressOverride.
const char kVmsId[] = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";

TEST(PageAddressTest, BuiltInAddressOrALoopbackHttpsOverride) {
  const QString vms = QString::fromLatin1(kVmsId);
  // Expected after an accepted override as well: the override replaces only what stands before the
  // "?". The rows whose override has its own query or fragment expect the built-in page.
  const QString tail = QStringLiteral("?tempKey=1&language=ja_JP&vmsId=") + vms + QStringLiteral("#/vms/device");
  const QString builtIn = QStringLiteral("https://localhost:8100/index.html") + tail;
  struct Case {
    const char* override;
    QString expected;
  } cases[] = {
      {"", builtIn},
      {"https://127.0.0.1:3000/", QStringLiteral("https://127.0.0.1:3000/") + tail},
      {"https://localhost:8443/app/index.html", QStringLiteral("https://localhost:8443/app/index.html") + tail},
      {"https://localhost", QStringLiteral("https://localhost") + tail},
      {"https://127.0.0.1/", QStringLiteral("https://127.0.0.1/") + tail},
      // Anything but the local server over https keeps the built-in page.
      {"http://127.0.0.1:3000/", builtIn},
      {"https://example.com/", builtIn},
      {"https://127.0.0.1.example.com/", builtIn},
      {"https://localhost@example.com/", builtIn},
      {"https://localhost:99999/", builtIn},
      {"https://localhost:8100/?next=https://example.com", builtIn},
      {"https://localhost:8100/#/elsewhere", builtIn},
      {"file:///etc/passwd", builtIn},
      {"javascript:alert(1)", builtIn},
      {" https://localhost:8100/", builtIn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageAddress(8100, QStringLiteral("ja_JP"), vms, QString::fromLatin1(c.override)).toStdString(),
              c.expected.toStdString())
        << c.override;
  }
  // A second port and language show up in the result, so neither is fixed; the override is a null
  // QString this time, where the table's first row passes an empty one.
  EXPECT_EQ(PageAddress(8101, QStringLiteral("en_US"), vms, QString()).toStdString(),
            "https://localhost:8101/index.html?tempKey=1&language=en_US&vmsId=" + std::string(kVmsId) + "#/vms/device");
}

TEST(PageAddressTest, OverrideIsTheFirstLineOfUrlTxtInTheInstallationFolderOnly) {
  kit::TempDir tmp("orvex-pageaddr-");
  const QString install = QString::fromStdString(tmp.Path());
  // Has to run before url.txt is written below: the folder exists but holds no such file yet.
  EXPECT_EQ(ReadPageAddressOverride(install), QString());
  EXPECT_EQ(ReadPageAddressOverride(QString()), QString());

  QFile file(install + QStringLiteral("/url.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The CRLF matters: the expected address has no "\r", so the whole line ending must be dropped,
  // not just the "\n".
  file.write("https://127.0.0.1:3000/\r\nsecond line, not used\n");
  file.close();
  EXPECT_EQ(ReadPageAddressOverride(install), QStringLiteral("https://127.0.0.1:3000/"));

  // A url.txt in the current folder (the old place) is not read.
  kit::TempDir cwd("orvex-pageaddr-cwd-");
  // The current folder belongs to the whole process, so it is kept here and put back below;
  // otherwise relative paths in later tests would resolve elsewhere.
  const QString before = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(cwd.Path()));
  // A relative name, so the file lands in the folder just made current.
  QFile stray(QStringLiteral("url.txt"));
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.write("https://localhost:1/\n");
  stray.close();
  // A third folder without url.txt is needed because install still has one; an address returned
  // here could only come from the current folder.
  kit::TempDir empty("orvex-pageaddr-empty-");
  EXPECT_EQ(ReadPageAddressOverride(QString::fromStdString(empty.Path())), QString());
  QDir::setCurrent(before);

  // A folder of that name, or a file whose first line is empty, gives none.
  QFile::remove(install + QStringLiteral("/url.txt"));
  QDir(install).mkdir(QStringLiteral("url.txt"));
  EXPECT_EQ(ReadPageAddressOverride(install), QString());
  // Frees the name again, so that the same QFile can create a plain file there.
  QDir(install).rmdir(QStringLiteral("url.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The second line is an address accepted as a first line above, so a reader that skipped empty
  // lines would fail here.
  file.write("\nhttps://127.0.0.1:3000/\n");
  file.close();
  EXPECT_EQ(ReadPageAddressOverride(install), QString());
}

TEST(PageAddressTest, SaveFolderIsANativePath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/data//Export/", "/data/Export/"},
      {"/home/user/Videos", "/home/user/Videos"},
      // Stored by an older run, in the other system's form.
      {"\\home\\user\\Documents\\Korvat\\Orvex Config Tool\\", "/home/user/Documents/Korvat/Orvex Config Tool/"},
      {"/home/u\\\\Out", "/home/u/Out"},
      {"a////b", "a/b"},
      {"", ""},
  };
  // Backslashes become slashes, runs shrink to one, and a trailing slash stays only if there was
  // one.
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseSaveFolder(QString::fromLatin1(c.in)).toStdString(), c.out) << c.in;
  }
}

TEST(PageAddressTest, DatedDownloadFolder) {
  const QDate day(2026, 12, 14);
  struct Case {
    const char* save;
    const char* out;
  } cases[] = {
      {"/home/u/Out", "/home/u/Out/20261214/"},
      {"/home/u/Out/", "/home/u/Out/20261214/"},
      {"\\home\\u\\Saved\\", "/home/u/Saved/20261214/"},
      {"", "/20261214/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DatedDownloadFolder(QString::fromLatin1(c.save), day).toStdString(), c.out) << c.save;
  }
  // One-digit month and day, which 14 December cannot show: 2 January must be padded to "0102".
  EXPECT_EQ(DatedDownloadFolder(QStringLiteral("/home/u/Out"), QDate(2027, 1, 2)).toStdString(), "/home/u/Out/20270102/");
}

TEST(PageAddressTest, MakeJsonTextIsCompactAndEscaped) {
  EXPECT_EQ(MakeJsonText(QStringLiteral("url"), QStringLiteral("https://localhost:8100/index.html")).toStdString(),
            "{\"url\":\"https://localhost:8100/index.html\"}");
  // The value holds three backslashes; JSON doubles them to six, and the C++ literal doubles those
  // again.
  EXPECT_EQ(MakeJsonText(QStringLiteral("filePath"), QStringLiteral("C:\\Out\\20261214\\")).toStdString(),
            "{\"filePath\":\"C:\\\\Out\\\\20261214\\\\\"}");
  // Quotes, control characters and text beyond ASCII survive a parse.
  const QString odd = QStringLiteral("a\"b\n\tc \u00e9\u6587");
  // The key has a quote too, so names must be escaped as well as values.
  const QString text = MakeJsonText(QStringLiteral("k\"ey"), odd);
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  ASSERT_TRUE(doc.isObject()) << text.toStdString();
  EXPECT_EQ(doc.object().size(), 1);
  EXPECT_EQ(doc.object().value(QStringLiteral("k\"ey")).toString(), odd);
  // The line break in the value must travel as an escape, which keeps the message on one line.
  EXPECT_FALSE(text.contains(QLatin1Char('\n')));
}

}  // namespace
