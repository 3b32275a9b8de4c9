// The stops of the local server when a signal to it is refused (the kernel
// says EPERM, as for a process that changed its ids): the stop reports the
// failure and leaves the process as it is; a server that ends between the
// check and the signal is stopped. The refusal is staged through the
// stops' signal seam: a test run by root could never see one. The server
// is a child process of the test, inside the installation's server/.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include <string>
#include <vector>

#include "shell/window/local_server_process.h"
#include "tests/kit/eventually.h"
#include "tests/kit/process_state.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

namespace {

// What the seam answers for each signal, and what it was asked.
int g_termAnswer = 0;
int g_killAnswer = 0;
std::vector<int> g_signals;

int StagedSignal(int pid, int signal) {
  g_signals.push_back(signal);
  const int answer = signal == SIGKILL ? g_killAnswer : g_termAnswer;
  // A real delivery where the case lets the signal through.
  if (answer == 0) kill(pid, signal);
  return answer;
}

class LocalServerStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = tmp_.Path() + "/install";
    server_ = install_ + "/server";
    ASSERT_EQ(mkdir(install_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(server_.c_str(), 0700), 0);
    // The server: a copy of sleep inside server/, a child of this test.
    const std::string program = server_ + "/orvex-local-server";
    ASSERT_TRUE(QFile::copy("/bin/sleep", QString::fromStdString(program)));
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    child_ = fork();
    if (child_ == 0) {
      execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child_, 0);
    ASSERT_TRUE(kit::Eventually([&] {
      return kit::ReadFile("/proc/" + std::to_string(child_) + "/cmdline").find("30") != std::string::npos;
    }));
    FILE* f = fopen((server_ + "/app.pid").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%d\n", static_cast<int>(child_));
    fclose(f);
    g_signals.clear();
    LocalServerSetSignalSenderForTest(StagedSignal);
  }
  void TearDown() override {
    LocalServerSetSignalSenderForTest(nullptr);
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  QString Install() const { return QString::fromStdString(install_); }

  kit::TempDir tmp_{"orvex-lsstop-"};
  std::string install_, server_;
  pid_t child_ = -1;
};

TEST_F(LocalServerStopTest, ARefusedSignalIsReportedAndTheServerLeftAsItIs) {
  const struct {
    const char* name;
    int term;
    int kill;
    bool quit;
    int expected;
    std::vector<int> sent;
  } cases[] = {
      {"stale stop, SIGTERM refused", -1, 0, false, LOCAL_SERVER_ERR_FAILED, {SIGTERM}},
      {"quit stop, SIGTERM refused", -1, 0, true, LOCAL_SERVER_ERR_FAILED, {SIGTERM}},
      {"stale stop, server gone before SIGTERM", -2, 0, false, LOCAL_SERVER_OK, {SIGTERM}},
  };
  for (const auto& c : cases) {
    g_signals.clear();
    g_termAnswer = c.term;
    g_killAnswer = c.kill;
    const int rc = c.quit ? LocalServerStopAtQuit(Install(), 0) : LocalServerStopStale(Install(), 100);
    EXPECT_EQ(rc, c.expected) << c.name;
    EXPECT_EQ(g_signals, c.sent) << c.name;
    EXPECT_FALSE(kit::ProcessGone(child_)) << c.name;  // no signal reached it
  }
}

TEST_F(LocalServerStopTest, ARefusedKillAfterTheWaitIsReported) {
  // SIGTERM is taken but never delivered (a server that does not end on
  // it), then SIGKILL is refused.
  g_killAnswer = -1;
  LocalServerSetSignalSenderForTest([](int, int signal) {
    g_signals.push_back(signal);
    return signal == SIGKILL ? g_killAnswer : 0;
  });
  EXPECT_EQ(LocalServerStopStale(Install(), 100), LOCAL_SERVER_ERR_FAILED);
  EXPECT_EQ(g_signals, (std::vector<int>{SIGTERM, SIGKILL}));
  EXPECT_FALSE(kit::ProcessGone(child_));
}

TEST_F(LocalServerStopTest, ADeliveredTermEndsTheServer) {
  g_termAnswer = 0;
  EXPECT_EQ(LocalServerStopStale(Install(), 5000), LOCAL_SERVER_OK);
  EXPECT_EQ(g_signals, (std::vector<int>{SIGTERM}));
  int status = 0;
  ASSERT_EQ(waitpid(child_, &status, 0), child_);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  child_ = -1;
}

}  // namespace
