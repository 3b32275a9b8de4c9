// The browser host's child process: started with no arguments and the
// tool's environment, stopped with a bounded wait (killed when it ignores
// the request), and heard when it ends by itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <string>

#include "shell/window/web_host_process.h"
#include "tests/kit/eventually.h"
#include "tests/kit/process_state.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_qt_app.h"

namespace {

bool Alive(qint64 pid) { return !kit::ProcessGone(pid); }

class WebHostProcessTest : public ::testing::Test {
 protected:
  WebHostProcessTest() : tmp_("orvex-webhost-") { kit::ShellQtApp(); }

  // A small host stand-in: a script with the body given.
  QString Script(const std::string& name, const std::string& body) {
    std::string path = tmp_.Path() + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    fprintf(f, "#!/bin/sh\n%s\n", body.c_str());
    fclose(f);
    chmod(path.c_str(), 0755);
    return QString::fromStdString(path);
  }
  std::string Out(const char* name) { return kit::ReadFile(tmp_.Path() + "/" + name); }

  kit::TempDir tmp_;
};

TEST_F(WebHostProcessTest, StartsWithoutArgumentsAndTheToolsEnvironment) {
  qputenv("ORVEX_WEBHOST_TEST_MARK", "inherited");
  const std::string out = tmp_.Path() + "/seen";
  WebHostProcess host;
  QSignalSpy exited(&host, &WebHostProcess::signalExited);
  // The host is told whose end it is to follow: this program's.
  ASSERT_TRUE(host.Start(Script(
      "host", "echo \"$#:$ORVEX_WEBHOST_TEST_MARK:$" WEB_HOST_PARENT_PID_VARIABLE "\" > '" + out + "'; exec sleep 30")));
  EXPECT_TRUE(host.IsRunning());
  EXPECT_GT(host.Pid(), 1);
  const std::string expected = "0:inherited:" + std::to_string(getpid()) + "\n";
  ASSERT_TRUE(kit::Eventually([&] { return Out("seen") == expected; }, 5000)) << Out("seen");
  qunsetenv("ORVEX_WEBHOST_TEST_MARK");
  const qint64 pid = host.Pid();
  EXPECT_TRUE(host.Terminate(2000));
  EXPECT_FALSE(host.IsRunning());
  EXPECT_EQ(host.Pid(), 0);
  EXPECT_FALSE(Alive(pid));
  // A late exit signal of the stopped host would come before the signal of
  // a host that ended after it.
  WebHostProcess later;
  QSignalSpy laterExited(&later, &WebHostProcess::signalExited);
  ASSERT_TRUE(later.Start(Script("later", "exit 0")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return laterExited.count() == 1; }, 5000));
  EXPECT_EQ(exited.count(), 0);
}

TEST_F(WebHostProcessTest, AHostThatIgnoresTermIsKilledAfterTheWait) {
  WebHostProcess host;
  QSignalSpy exited(&host, &WebHostProcess::signalExited);
  ASSERT_TRUE(host.Start(Script("stubborn", "trap '' TERM; echo up > '" + tmp_.Path() + "/up'; exec sleep 30")));
  ASSERT_TRUE(kit::Eventually([&] { return Out("up") == "up\n"; }, 5000));
  const qint64 pid = host.Pid();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(host.Terminate(200));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_FALSE(Alive(pid));
  EXPECT_EQ(exited.count(), 0);
}

TEST_F(WebHostProcessTest, EndingByItselfIsSignalledAndItCanBeStartedAgain) {
  WebHostProcess host;
  QSignalSpy exited(&host, &WebHostProcess::signalExited);
  ASSERT_TRUE(host.Start(Script("short", "exit 3")));
  ASSERT_TRUE(exited.wait(5000));
  EXPECT_EQ(exited.count(), 1);
  EXPECT_FALSE(host.IsRunning());
  EXPECT_EQ(host.Pid(), 0);

  // Killed from outside counts as ending by itself too.
  ASSERT_TRUE(host.Start(Script("long", "exec sleep 30")));
  const qint64 pid = host.Pid();
  ASSERT_EQ(kill((pid_t)pid, SIGKILL), 0);
  ASSERT_TRUE(exited.wait(5000));
  EXPECT_EQ(exited.count(), 2);
  EXPECT_TRUE(host.Terminate(100));  // nothing left to stop
}

TEST_F(WebHostProcessTest, StartRefusesAMissingProgramOrASecondHost) {
  WebHostProcess host;
  EXPECT_FALSE(host.Start(QString::fromStdString(tmp_.Path() + "/no-such-host")));
  EXPECT_FALSE(host.IsRunning());
  EXPECT_TRUE(host.Terminate(100));
  ASSERT_TRUE(host.Start(Script("one", "exec sleep 30")));
  const qint64 pid = host.Pid();
  EXPECT_FALSE(host.Start(Script("two", "exec sleep 30")));
  EXPECT_EQ(host.Pid(), pid);
  EXPECT_TRUE(host.Terminate(2000));
}

TEST_F(WebHostProcessTest, AHostStillRunningWhenTheHandleGoesIsStopped) {
  qint64 pid = 0;
  {
    WebHostProcess host;
    ASSERT_TRUE(host.Start(Script("left", "exec sleep 30")));
    pid = host.Pid();
  }
  EXPECT_FALSE(Alive(pid));
}

}  // namespace
