// The shell's own files read back as outside input: the first line of
// Language.ini read up to a bound (a longer line is no language id, however
// it starts), url.txt's address with its percent escapes whole, app.pid's
// number.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>

#include "shell/window/local_server_process.h"
#include "shell/window/page_address.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/shell_language_table.h"
#include "tests/kit/temp_dir.h"

namespace {

// Truncates on each call, since the cases of a test reuse one path and a shorter text must not
// keep the tail of a longer one. It does not create folders.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

class ShellFilesTest : public ::testing::Test {
 protected:
  QString Dir() const { return QString::fromStdString(tmp.Path()); }
  kit::TempDir tmp{"orvex-shell-files-"};
};

// Language.ini is read from its start only (the number is there); the
// decimal LanguageSetup.ini by its first line, up to the line bound.
TEST_F(ShellFilesTest, TheLanguageFilesAreReadUpToTheirBounds) {
  const QString ini = Dir() + "/Language.ini";
  // Never created, so a result can come from Language.ini alone.
  const QString none = Dir() + "/none.ini";
  const QByteArray id = "0x40C";
  // The id has 5 characters, so this many blanks fill the line exactly to the bound and one more
  // passes it.
  const int room = SHELL_LANGUAGE_LINE_CHARS - id.size();
  // Blanks after the number do no harm, even 1 << 20 of them, but the same run in front puts the
  // number beyond the part that is read, and the result is 0. Digits count as hexadecimal with or
  // without 0x.
  struct Case {
    const char* name;
    QByteArray bytes;
    int expected;
  } cases[] = {
      {"plain", id + "\n", 0x40C},
      {"blanks up to the bound", id + QByteArray(room, ' ') + "\n", 0x40C},
      {"blanks up to the bound, no end of line", id + QByteArray(room, ' '), 0x40C},
      {"one past the bound", id + QByteArray(room + 1, ' ') + "\n", 0x40C},
      {"a long line", id + QByteArray(1 << 20, ' '), 0x40C},
      {"a long line before it", QByteArray(1 << 20, ' ') + id, 0},
      {"UTF-8 mark", "\xEF\xBB\xBF" + id + "\n", 0x40C},
      {"the tool's form", "0xC07", 0xC07},
      {"no base", "C07", 0xC07},
  };
  for (const Case& c : cases) {
    Write(ini, c.bytes);
    EXPECT_EQ(ReadLanguageId(ini, none), c.expected) << c.name;
    bool opened = false;
    // The line reader is checked apart from the number: whatever the file's length, the line it
    // returns stays within the bound. Failures print the case's name because the bytes can run to
    // a megabyte.
    const QString line = ShellReadFirstLine(ini, &opened);
    EXPECT_TRUE(opened) << c.name;
    EXPECT_LE(line.size(), SHELL_LANGUAGE_LINE_CHARS) << c.name;
  }
}

TEST_F(ShellFilesTest, TheAddressOverrideTakesOnlyWholePercentEscapes) {
  // Follows either address, so a taken override still carries the language and the id passed to
  // PageAddress.
  const QString tail = "?tempKey=1&language=en_US&vmsId=v#/vms/device";
  const QString builtIn = "https://localhost:8100/index.html" + tail;
  // An escape is whole with two hexadecimal digits in either case, as in %2F and %7e. A bare % at
  // the end, a single digit or %zz makes the address refused as a whole.
  struct Case {
    const char* line;
    bool taken;
  } cases[] = {
      {"https://127.0.0.1:3000/app/index.html", true},
      {"https://127.0.0.1:3000/my%20app/index.html", true},
      {"https://127.0.0.1:3000/a%2Fb%7e", true},
      {"https://127.0.0.1:3000/%", false},
      {"https://127.0.0.1:3000/a%2", false},
      {"https://127.0.0.1:3000/a%zz/index.html", false},
      {"https://localhost/100%", false},
  };
  for (const Case& c : cases) {
    Write(Dir() + "/url.txt", QByteArray(c.line) + "\n");
    const QString line = ReadPageAddressOverride(Dir());
    // Reading returns the line unchanged even when it is unusable; PageAddress does the refusing
    // and falls back to the built-in address with the given port.
    EXPECT_EQ(line.toStdString(), c.line);
    EXPECT_EQ(PageAddress(8100, "en_US", "v", line).toStdString(),
              (c.taken ? QString::fromLatin1(c.line) + tail : builtIn).toStdString());
  }
}

TEST_F(ShellFilesTest, ThePidFileHoldsOneDecimalNumber) {
  ASSERT_TRUE(QDir().mkpath(Dir() + "/server"));
  // Blanks and line ends around the number are accepted, anything else beside the digits is not.
  // The row of twenty nines exceeds the largest qint64, 9223372036854775807, and counts as no
  // number rather than a wrapped one.
  struct Case {
    const char* bytes;
    int result;
    qint64 pid;
  } cases[] = {
      {"1234\n", LOCAL_SERVER_OK, 1234},
      {"  77  \r\n", LOCAL_SERVER_OK, 77},
      {"", LOCAL_SERVER_ERR_NO_PID, 0},
      {"12ab\n", LOCAL_SERVER_ERR_NO_PID, 0},
      {"99999999999999999999\n", LOCAL_SERVER_ERR_NO_PID, 0},
      {"0x10\n", LOCAL_SERVER_ERR_NO_PID, 0},
  };
  for (const Case& c : cases) {
    Write(Dir() + "/server/app.pid", c.bytes);
    // Fresh for each row, so a refused row cannot pass or fail on the number of the row before.
    qint64 pid = 0;
    EXPECT_EQ(LocalServerReadPid(Dir(), &pid), c.result) << c.bytes;
    EXPECT_EQ(pid, c.pid) << c.bytes;
  }
  // A missing file gives the same code as one without a usable number.
  QFile::remove(Dir() + "/server/app.pid");
  qint64 pid = 0;
  EXPECT_EQ(LocalServerReadPid(Dir(), &pid), LOCAL_SERVER_ERR_NO_PID);
}

}  // namespace
