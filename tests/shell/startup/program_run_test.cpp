// The tool as a real process on temporary folders: it starts its engine,
// keeps its client id in config.db across runs, logs to a new user-only
// file per start, shows its splash screen and ends with code 0 on SIGTERM
// after stopping the engine; a crash leaves a report in the log folder and
// frees the instance for the next start; a failed engine start is reported
// and ends the program with a failure code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "shell/startup/qz_single_application.h"
#include "tests/kit/read_file.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/tool_process.h"
#include "vms-libs/runtime/qz_sqlite.h"

namespace {

QString StoredGuid(const QString& data) {
  QZSqlite db;
  if (QZSqlite::Open((data + "config.db").toUtf8().constData(), &db) != 0) return QString();
  char guid[64] = {};
  int rc = QZSqlite::GetString(guid, sizeof(guid), "GUID", &db);
  QZSqlite::Close(&db);
  return rc == 0 ? QString::fromUtf8(guid) : QString();
}

// The test's own event loop reads the tool's output.
class ProgramRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(ProgramRunTest, StartsAndEndsCleanlyOnSigterm) {
  kit::ToolFolders folders("orvex-run-");
  QString guid;
  for (int run = 0; run < 2; ++run) {
    kit::ToolProcess tool(folders, folders.Runtime());
    ASSERT_TRUE(tool.Start());
    ASSERT_TRUE(tool.WaitForLog("CustoviaSystem:: splash shown")) << tool.Log().toStdString();
    EXPECT_TRUE(tool.LastLog().contains("CustoviaSystem:: engine started, local server port "));
    // A new log file per start, named by platform, version and start time,
    // readable by the user only.
    QStringList logs = tool.LogFiles();
    ASSERT_EQ(logs.size(), run + 1);
    QRegularExpression name("/QZCustoviaUtility_x64_1\\.0\\.0_\\d{8}_\\d{6}\\.log$");
    EXPECT_TRUE(name.match(logs.last()).hasMatch()) << logs.last().toStdString();
    struct stat st;
    ASSERT_EQ(stat(logs.last().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The client id: made once, kept.
    QString stored = StoredGuid(folders.Data());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(stored)
                    .hasMatch())
        << stored.toStdString();
    if (run == 0) guid = stored;
    else EXPECT_EQ(stored, guid);
    EXPECT_TRUE(QFile::exists(folders.Data() + "cache/address.json"));
    EXPECT_TRUE(QDir(folders.Root() + "/docs/Korvat/Orvex Config Tool").exists());
    EXPECT_EQ(tool.StopWith(SIGTERM), 0);
    EXPECT_TRUE(tool.LastLog().contains("CustoviaSystem:: engine stopped: 0"));
    // Files are named by the start's second: the next start waits for a
    // new one.
    QString stamp = name.match(logs.last()).captured(0).mid(29, 15);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss") != stamp; }, 3000));
  }
}

TEST_F(ProgramRunTest, CrashedCopyLeavesAReportAndFreesTheInstance) {
  kit::ToolFolders first("orvex-crash-1-");
  {
    kit::ToolProcess tool(first, first.Runtime());
    ASSERT_TRUE(tool.Start());
    ASSERT_TRUE(tool.WaitForLog("CustoviaSystem:: splash shown"));
    EXPECT_EQ(tool.StopWith(SIGSEGV), -1);  // no normal end
  }
  QStringList reports = QDir(first.Data() + "log").entryList({"crash_*"}, QDir::Files);
  EXPECT_EQ(reports.size(), 1) << reports.join(",").toStdString();
  // Its socket is left behind; the next start takes the instance anyway.
  EXPECT_TRUE(QFile::exists(first.Runtime() + "/" SHELL_INSTANCE_SERVER_NAME));
  kit::ToolFolders next("orvex-crash-2-");
  kit::ToolProcess third(next, first.Runtime());
  ASSERT_TRUE(third.Start());
  ASSERT_TRUE(third.WaitForLog("CustoviaSystem:: splash shown"))
      << third.Log().toStdString() << third.Errors().toStdString() << " state " << third.process.state();
  kit::ToolFolders later("orvex-crash-3-");
  kit::ToolProcess fourth(later, first.Runtime());
  ASSERT_TRUE(fourth.Start({"abc"}));
  EXPECT_EQ(fourth.Finish(), 0);
  EXPECT_TRUE(third.WaitForLog("hand-over from a later copy (3 characters)"));
  EXPECT_EQ(third.StopWith(SIGTERM), 0);
}

TEST_F(ProgramRunTest, FailedEngineStartIsReportedAndEndsTheProgram) {
  kit::ToolFolders folders("orvex-fail-");
  // The app database cannot be opened where a folder takes its name.
  ASSERT_TRUE(QDir().mkpath(folders.Data() + "dev.db"));
  kit::ToolProcess tool(folders, folders.Runtime());
  ASSERT_TRUE(tool.Start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.Errors().contains("could not start"); }, 30000))
      << tool.Errors().toStdString() << tool.Log().toStdString();
  EXPECT_TRUE(tool.Log().contains("CustoviaSystem:: engine start failed: "));
  EXPECT_FALSE(tool.Log().contains("splash shown"));
  EXPECT_EQ(tool.StopWith(SIGTERM), 1);
}

// A device list of a newer version's layout is refused: the user reads
// which file it is and that it was left untouched, not a bare failure, and
// the file is as it was.
TEST_F(ProgramRunTest, ANewerDeviceListIsNamedAndLeftUntouched) {
  kit::ToolFolders folders("orvex-newer-");
  ASSERT_TRUE(QDir().mkpath(folders.Data()));
  const QString path = folders.Data() + "dev.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE IPCDEVICE (id TEXT); PRAGMA user_version = 99;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  const std::string before = kit::ReadFile(path.toStdString());
  kit::ToolProcess tool(folders, folders.Runtime());
  ASSERT_TRUE(tool.Start());
  const QString told = QDir::cleanPath(path) + " was written by a newer version of Orvex Config Tool and has been left untouched";
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.Errors().contains(told); }, 30000))
      << tool.Errors().toStdString() << tool.Log().toStdString();
  EXPECT_TRUE(tool.Log().contains("CustoviaSystem:: engine start failed: -32"));
  EXPECT_EQ(tool.StopWith(SIGTERM), 1);
  EXPECT_EQ(kit::ReadFile(path.toStdString()), before);
}

}  // namespace
