// One copy per user: this test program is the first copy (its application
// is the tool's single-instance application), and real copies of the tool
// started beside it hand over their argument through the local socket, or
// show the "running" warning, and never start an engine of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDir>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "shell/startup/qz_single_application.h"
#include "tests/shell/tool_process.h"

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folders = new kit::ToolFolders("orvex-single-");
    setenv("XDG_RUNTIME_DIR", folders->Runtime().toUtf8().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "single-instance-test";
    static char* argv[] = {name, nullptr};
    app = new QZSingleApplication(argc, argv);
  }
  // The application stays for the process; the folders go with the suite.
  static void TearDownTestSuite() {
    delete folders;
    folders = nullptr;
  }
  static kit::ToolFolders* folders;
  static QZSingleApplication* app;
};
kit::ToolFolders* SingleInstanceTest::folders = nullptr;
QZSingleApplication* SingleInstanceTest::app = nullptr;

TEST_F(SingleInstanceTest, FirstCopyListensForThisUserOnly) {
  EXPECT_FALSE(app->isRunning());
  ASSERT_NE(app->server(), nullptr);
  EXPECT_TRUE(app->server()->isListening());
  QString path = QZSingleApplication::socketPath(SHELL_INSTANCE_SERVER_NAME);
  EXPECT_EQ(path, folders->Runtime() + "/" SHELL_INSTANCE_SERVER_NAME);
  struct stat st;
  ASSERT_EQ(lstat(path.toUtf8().constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
}

TEST_F(SingleInstanceTest, LaterCopyWithArgumentHandsItOverAndEnds) {
  QSignalSpy handOver(app, &QZSingleApplication::signalHandOver);
  kit::ToolFolders second("orvex-single-2-");
  kit::ToolProcess tool(second, folders->Runtime());
  const QString argument = QString::fromUtf8("open device 127.0.0.7 \xC3\xA4");
  ASSERT_TRUE(tool.Start({argument}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return handOver.count() == 1; }, 15000));
  EXPECT_EQ(handOver[0][0].toString(), argument);
  EXPECT_EQ(tool.Finish(), 0);
  // It never touched the engine or the log.
  EXPECT_FALSE(QDir(second.Data() + "log").exists());
  EXPECT_FALSE(QFile::exists(second.Data() + "dev.db"));
}

TEST_F(SingleInstanceTest, LaterCopyWithoutArgumentShowsTheRunningWarning) {
  QSignalSpy handOver(app, &QZSingleApplication::signalHandOver);
  kit::ToolFolders second("orvex-single-3-");
  kit::ToolProcess tool(second, folders->Runtime());
  ASSERT_TRUE(tool.Start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.Errors().contains("The program is running."); }, 15000))
      << tool.Errors().toStdString();
  // Said on standard error too, for a script whose screen nobody sees.
  EXPECT_TRUE(tool.Errors().contains("orvex-config-tool: the program is already running")) << tool.Errors().toStdString();
  // The running copy was asked to come forward, with an empty text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return handOver.count() == 1; }, 5000));
  EXPECT_EQ(handOver[0][0].toString(), QString());
  EXPECT_EQ(tool.process.state(), QProcess::Running);  // the warning waits for the user
  EXPECT_EQ(tool.StopWith(SIGTERM), 0);
  EXPECT_FALSE(QDir(second.Data() + "log").exists());
  EXPECT_FALSE(QFile::exists(second.Data() + "dev.db"));
}

}  // namespace
