// The tool as a real process whose engine set-up cannot be done: a data
// folder whose path does not fit. It refuses to start with a clear message
// (the failed step on the terminal, the failed-start dialog) and ends with
// a failure code; it never runs on an empty data path, which would put its
// stores and log into the current folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QProcessEnvironment>
#include <QTest>

#include <string>

#include "tests/shell/shell_qt_app.h"
#include "tests/shell/tool_process.h"

namespace {

class ProgramSetupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(ProgramSetupTest, ADataFolderThatDoesNotFitEndsTheStartWithItsReason) {
  kit::ToolFolders folders("orvex-setup-");
  // Two names of 200 characters: the data folder under them is longer than
  // a folder path the tool keeps.
  const QString home = folders.Root() + "/" + QString(200, 'd') + "/" + QString(200, 'e');
  ASSERT_TRUE(QDir().mkpath(home));
  ASSERT_TRUE(QDir().mkpath(folders.Root() + "/home"));
  kit::ToolProcess tool(folders, folders.Runtime());
  QProcessEnvironment env = tool.process.processEnvironment();
  env.insert("ORVEX_DATA_HOME", home);
  env.insert("HOME", folders.Root() + "/home");
  tool.process.setProcessEnvironment(env);
  const auto entries = [&] {
    return QDir(folders.Root()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  };
  const QStringList before = entries();
  ASSERT_TRUE(tool.Start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.Errors().contains("set-up failed: data folder: -1"); }, 30000))
      << tool.Errors().toStdString();
  EXPECT_TRUE(tool.Errors().contains("could not start")) << tool.Errors().toStdString();
  // The dialog waits for the user; a SIGTERM ends it with the failure code.
  EXPECT_EQ(tool.StopWith(SIGTERM), 1);
  EXPECT_FALSE(tool.Errors().contains("splash")) << tool.Errors().toStdString();
  // Nothing of the engine's in the current folder (the test's root): it
  // holds what the test made there and nothing more.
  const QStringList left = entries();
  EXPECT_EQ(left, before) << left.join(" ").toStdString();
}

}  // namespace
