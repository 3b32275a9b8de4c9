// The local web server's process: its pid file, the checks before a stale
// or quitting server is stopped (never a program outside server/, never
// pid 0 or 1, never another user's process), and the stand-in server
// started from a test installation whose path holds blanks.
#include <gtest/gtest.h>

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include <chrono>
#include <string>

#include "shell/startup/install_folder.h"
#include "platform/plat_install_names.h"
#include "shell/window/local_server_process.h"
#include "tests/kit/eventually.h"
#include "tests/kit/other_user.h"
#include "tests/kit/process_state.h"
#include "tests/kit/peers/program_env.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/standins/local_server_standin.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void WriteText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

bool Alive(pid_t pid) { return !kit::ProcessGone(pid); }

// A child that runs program with its arguments on a home and XDG folders
// of the test's (home); with ignoreTerm it ignores SIGTERM (and so does
// what it execs), like a server that hangs on stop. -1 when no child came.
pid_t Spawn(const kit::ProgramHome& home, const std::string& program, const std::vector<std::string>& args,
            bool ignoreTerm = false, uid_t uid = 0) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  kit::ProgramEnv env(home);
  pid_t pid = fork();
  if (pid == 0) {
    if (ignoreTerm) signal(SIGTERM, SIG_IGN);
    if (uid != 0 && setuid(uid) != 0) _exit(126);
    execve(program.c_str(), argv.data(), env.Envp());
    _exit(127);
  }
  return pid;
}

void Reap(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A copy of program as name inside folder (a hard link where it can be).
std::string Place(const std::string& program, const std::string& folder, const std::string& name) {
  std::string to = folder + "/" + name;
  if (link(program.c_str(), to.c_str()) != 0) {
    QFile::copy(Q(program), Q(to));
    chmod(to.c_str(), 0755);
  }
  return to;
}

class LocalServerProcessTest : public ::testing::Test {
 protected:
  LocalServerProcessTest() : tmp_("orvex-lsproc-") {
    // The server that start.sh leaves behind is reparented here, so its end
    // can be reaped and no test leaves it running.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    install_ = tmp_.Path() + "/Orvex Config Tool";
    server_ = install_ + "/server";
    mkdir(install_.c_str(), 0755);
    mkdir(server_.c_str(), 0755);
  }
  ~LocalServerProcessTest() override {
    for (pid_t p : children_) Reap(p);
    // Whatever start.sh left behind and we adopted.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  void WritePid(const std::string& text) { WriteText(server_ + "/app.pid", text); }
  // A child of this test (reaped at its end) running program.
  pid_t Child(const std::string& program, const std::vector<std::string>& args, bool ignoreTerm = false,
              uid_t uid = 0) {
    pid_t pid = Spawn(home_, program, args, ignoreTerm, uid);
    EXPECT_GT(pid, 1) << program;
    if (pid > 0) children_.push_back(pid);
    return pid;
  }
  // Whether pid has run program's arguments (its exec is done).
  static bool Running(pid_t pid, const char* argument) {
    return kit::ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find(argument) != std::string::npos;
  }

  kit::TempDir tmp_;
  kit::ProgramHome home_{"orvex-lsproc-home-"};
  std::string install_, server_;
  std::vector<pid_t> children_;
};

TEST_F(LocalServerProcessTest, ReadsTheFirstLineOfAppPidAsADecimalPid) {
  qint64 pid = -7;
  EXPECT_EQ(LocalServerReadPid(Q(install_), &pid), LOCAL_SERVER_ERR_NO_PID);  // missing
  struct Case {
    const char* text;
    int rc;
    qint64 pid;
  } cases[] = {
      {"", LOCAL_SERVER_ERR_NO_PID, 0},
      {"\n", LOCAL_SERVER_ERR_NO_PID, 0},
      {"   \n1234\n", LOCAL_SERVER_ERR_NO_PID, 0},
      {"abc\n", LOCAL_SERVER_ERR_NO_PID, 0},
      {"12ab\n", LOCAL_SERVER_ERR_NO_PID, 0},
      {"0x1f\n", LOCAL_SERVER_ERR_NO_PID, 0},
      {"1234 5678\n", LOCAL_SERVER_ERR_NO_PID, 0},
      {"1234", LOCAL_SERVER_OK, 1234},
      {"1234\n", LOCAL_SERVER_OK, 1234},
      {"4321\r\nsecond\n", LOCAL_SERVER_OK, 4321},
      {" 77 \n", LOCAL_SERVER_OK, 77},
      {"0\n", LOCAL_SERVER_OK, 0},
      {"-5\n", LOCAL_SERVER_OK, -5},
  };
  for (const Case& c : cases) {
    WritePid(c.text);
    pid = -7;
    EXPECT_EQ(LocalServerReadPid(Q(install_), &pid), c.rc) << c.text;
    if (c.rc == LOCAL_SERVER_OK) {
      EXPECT_EQ(pid, c.pid) << c.text;
    }
  }
  EXPECT_EQ(LocalServerReadPid(Q(install_), nullptr), LOCAL_SERVER_ERR_FAILED);
}

TEST_F(LocalServerProcessTest, NothingNamedOrNothingRunningIsNothingToStop) {
  EXPECT_EQ(LocalServerStopStale(Q(install_), 100), LOCAL_SERVER_OK);  // no app.pid
  WritePid("");
  EXPECT_EQ(LocalServerStopStale(Q(install_), 100), LOCAL_SERVER_OK);
  WritePid("not a pid\n");
  EXPECT_EQ(LocalServerStopAtQuit(Q(install_), 0), LOCAL_SERVER_OK);
  // A pid that has ended.
  pid_t ended = Spawn(home_, "/bin/true", {});
  ASSERT_GT(ended, 1);
  waitpid(ended, nullptr, 0);
  WritePid(std::to_string(ended) + "\n");
  EXPECT_EQ(LocalServerStopStale(Q(install_), 100), LOCAL_SERVER_OK);
}

TEST_F(LocalServerProcessTest, RefusesPidsThatAreNotOurServer) {
  // Children of this test only, so that a stop that goes wrong ends one of
  // them: another program started from outside server/; the server's own
  // program in a folder whose name only begins like server/'s; and one
  // reached through a link inside server/ (the kernel names the real
  // program).
  pid_t outside = Child("/bin/sleep", {"30"});
  const std::string near = install_ + "/server-old";
  mkdir(near.c_str(), 0755);
  pid_t besides = Child(Place("/bin/sleep", near, "orvex-local-server"), {"31"});
  std::string linkPath = server_ + "/orvex-local-server";
  ASSERT_EQ(symlink("/bin/sleep", linkPath.c_str()), 0);
  pid_t viaLink = Child(linkPath, {"32"});
  ASSERT_TRUE(kit::Eventually(
      [&] { return Running(outside, "30") && Running(besides, "31") && Running(viaLink, "32"); }));
  for (pid_t pid : {outside, besides, viaLink}) {
    WritePid(std::to_string(pid) + "\n");
    EXPECT_EQ(LocalServerStopStale(Q(install_), 200), LOCAL_SERVER_ERR_REFUSED) << pid;
    EXPECT_EQ(LocalServerStopAtQuit(Q(install_), 0), LOCAL_SERVER_ERR_REFUSED) << pid;
    EXPECT_TRUE(Alive(pid)) << pid;
  }
}

// The pids that name no one process (0: the own group, -1: everyone, 1:
// init, one past the pid range) are refused before any signal; checked in
// a child that is init of a pid space of its own and leads its own
// session, so that a check that regressed signals nothing outside it.
TEST_F(LocalServerProcessTest, RefusesPidsThatNameNoSingleProcess) {
  const char* const texts[] = {"0\n", "1\n", "-1\n", "99999999999\n"};
  pid_t outer = fork();
  ASSERT_GE(outer, 0);
  if (outer == 0) {
    if (unshare(CLONE_NEWPID) != 0) _exit(90);
    pid_t inner = fork();
    if (inner < 0) _exit(91);
    if (inner == 0) {
      setsid();
      int failed = 0;
      for (int i = 0; i < 4; ++i) {
        WritePid(texts[i]);
        if (LocalServerStopStale(Q(install_), 200) != LOCAL_SERVER_ERR_REFUSED ||
            LocalServerStopAtQuit(Q(install_), 0) != LOCAL_SERVER_ERR_REFUSED)
          failed |= 1 << i;
      }
      _exit(failed);
    }
    int status = 0;
    if (waitpid(inner, &status, 0) != inner) _exit(92);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 93);
  }
  int status = 0;
  ASSERT_EQ(waitpid(outer, &status, 0), outer);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WEXITSTATUS(status) == 90) GTEST_SKIP() << "no pid space of its own for the child (unshare refused)";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(WEXITSTATUS(status) & (1 << i), 0) << "not refused: " << texts[i];
  EXPECT_LT(WEXITSTATUS(status), 16) << "the child failed: " << WEXITSTATUS(status);
}

TEST_F(LocalServerProcessTest, RefusesAnotherUsersProcessInsideServer) {
  const std::string refused = kit::OtherUserRefused();
  if (!refused.empty()) GTEST_SKIP() << "starting a process of another user: " << refused;
  std::string sleeper = Place("/bin/sleep", server_, "orvex-local-server");
  chmod(tmp_.Path().c_str(), 0755);
  chmod(home_.Root().c_str(), 0755);
  pid_t other = Child(sleeper, {"30"}, false, kit::kOtherUid);
  ASSERT_TRUE(kit::Eventually([&] { return Running(other, "30"); }));
  WritePid(std::to_string(other) + "\n");
  EXPECT_EQ(LocalServerStopStale(Q(install_), 200), LOCAL_SERVER_ERR_REFUSED);
  EXPECT_TRUE(Alive(other));
}

TEST_F(LocalServerProcessTest, AServerThatIgnoresTermIsKilledAfterTheWait) {
  std::string sleeper = Place("/bin/sleep", server_, "orvex-local-server");
  pid_t stuck = Child(sleeper, {"30"}, true);
  ASSERT_TRUE(kit::Eventually([&] { return Running(stuck, "30"); }));
  WritePid(std::to_string(stuck) + "\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LocalServerStopStale(Q(install_), 300), LOCAL_SERVER_OK);
  EXPECT_FALSE(Alive(stuck));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  int status = 0;
  ASSERT_EQ(waitpid(stuck, &status, 0), stuck);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  children_.clear();
}

// The stand-in server, started and stopped as the tool does it.
class LocalServerStandinTest : public LocalServerProcessTest {
 protected:
  void SetUp() override {
    for (const char* name : {"start.sh", "orvex-local-server"}) {
      std::string program = standin::ServerDir() + "/" + name;
      ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is missing: build the target orvex-local-server";
      Place(program, server_, name);
    }
  }
  // Starts it through start.sh; its pid once it listens on port.
  pid_t StartServer(int* port) {
    *port = standin::FreePort();
    EXPECT_EQ(LocalServerStart(Q(install_), *port), LOCAL_SERVER_OK);
    qint64 pid = 0;
    bool up = kit::Eventually(
        [&] {
          std::string text = kit::ReadFile(server_ + "/app.pid");
          return !text.empty() && text.back() == '\n' && LocalServerReadPid(Q(install_), &pid) == 0 && pid > 1;
        },
        20000);
    EXPECT_TRUE(up) << kit::ReadFile(server_ + "/server.log");
    return up ? (pid_t)pid : -1;
  }
  bool Answers(int port) {
    int fd = standin::Connect("127.0.0.1", port);
    if (fd < 0) return false;
    close(fd);
    return true;
  }
  // Reaps the stopped server (adopted by this process) and gives its status.
  int ReapServer(pid_t pid) {
    int status = -1;
    kit::Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000);
    return status;
  }
};

TEST_F(LocalServerStandinTest, StartsFromAFolderWithBlanksAndTheStaleStopEndsIt) {
  int port = 0;
  pid_t pid = StartServer(&port);
  ASSERT_GT(pid, 1);
  EXPECT_TRUE(kit::Eventually([&] { return Answers(port); }, 10000));
  EXPECT_EQ(LocalServerStopStale(Q(install_), 5000), LOCAL_SERVER_OK);
  EXPECT_FALSE(Alive(pid));
  int status = ReapServer(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": "
                                                             << kit::ReadFile(server_ + "/server.log");
  EXPECT_FALSE(Answers(port));
}

TEST_F(LocalServerStandinTest, TheQuitStopIsBounded) {
  int port = 0;
  pid_t pid = StartServer(&port);
  ASSERT_GT(pid, 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LocalServerStopAtQuit(Q(install_), port), LOCAL_SERVER_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_FALSE(Alive(pid));
  ReapServer(pid);
}

// Two copies of the tool run from one installation (sessions of their own),
// each with its server on its own port; app.pid names the server started
// last. Each copy's quit ends its own server, in either order, and no
// server is left running; a copy whose server is gone leaves the other
// copy's alone.
TEST_F(LocalServerStandinTest, TwoCopiesFromOneInstallationEachStopTheirOwnServer) {
  for (bool firstQuitsFirst : {true, false}) {
    int firstPort = 0, secondPort = 0;
    const pid_t first = StartServer(&firstPort);
    ASSERT_GT(first, 1);
    // The second start overwrites app.pid once its server listens.
    ASSERT_EQ(LocalServerStart(Q(install_), secondPort = standin::FreePort()), LOCAL_SERVER_OK);
    qint64 second = 0;
    ASSERT_TRUE(kit::Eventually(
        [&] { return LocalServerReadPid(Q(install_), &second) == 0 && second != first && Answers(secondPort); }, 20000))
        << kit::ReadFile(server_ + "/server.log");
    ASSERT_TRUE(Answers(firstPort));
    const int ports[2] = {firstQuitsFirst ? firstPort : secondPort, firstQuitsFirst ? secondPort : firstPort};
    const pid_t pids[2] = {firstQuitsFirst ? first : (pid_t)second, firstQuitsFirst ? (pid_t)second : first};
    EXPECT_EQ(LocalServerStopAtQuit(Q(install_), ports[0]), LOCAL_SERVER_OK);
    EXPECT_FALSE(Alive(pids[0])) << firstQuitsFirst;
    EXPECT_TRUE(Alive(pids[1])) << "the other copy's server was stopped; first quits first: " << firstQuitsFirst;
    // The first copy's quit again, its server gone: the other's stays.
    EXPECT_EQ(LocalServerStopAtQuit(Q(install_), ports[0]), LOCAL_SERVER_OK);
    EXPECT_TRUE(Alive(pids[1])) << firstQuitsFirst;
    EXPECT_EQ(LocalServerStopAtQuit(Q(install_), ports[1]), LOCAL_SERVER_OK);
    EXPECT_FALSE(Alive(pids[1])) << firstQuitsFirst;
    ReapServer(pids[0]);
    ReapServer(pids[1]);
    EXPECT_FALSE(Answers(firstPort));
    EXPECT_FALSE(Answers(secondPort));
  }
}

// A later copy from the same installation leaves the server app.pid names
// running while another copy of the tool runs from there (it may be that
// copy's); once no other copy runs, the server is stale and stopped.
TEST_F(LocalServerStandinTest, TheStaleStopLeavesTheServerOfAnotherRunningCopy) {
  int port = 0;
  const pid_t server = StartServer(&port);
  ASSERT_GT(server, 1);
  const std::string tool = Place("/bin/sleep", install_, PLAT_INSTALL_TOOL_PROGRAM);
  // Reaped here, not at the fixture's end.
  const pid_t other = Spawn(home_, tool, {"30"});
  ASSERT_GT(other, 1);
  ASSERT_TRUE(kit::Eventually([&] { return Running(other, "30"); }, 5000));
  EXPECT_EQ(LocalServerStopStale(Q(install_), 5000), LOCAL_SERVER_OK);
  EXPECT_TRUE(Alive(server));
  EXPECT_TRUE(Answers(port));
  Reap(other);
  EXPECT_EQ(LocalServerStopStale(Q(install_), 5000), LOCAL_SERVER_OK);
  EXPECT_FALSE(Alive(server));
  ReapServer(server);
}

TEST_F(LocalServerProcessTest, StartWithoutAScriptOrWithABadPortFails) {
  EXPECT_EQ(LocalServerStart(Q(install_), 8100), LOCAL_SERVER_ERR_FAILED);
  WriteText(server_ + "/start.sh", "exit 0\n");
  EXPECT_EQ(LocalServerStart(Q(install_), 0), LOCAL_SERVER_ERR_FAILED);
  EXPECT_EQ(LocalServerStart(Q(install_), 65536), LOCAL_SERVER_ERR_FAILED);
}

TEST_F(LocalServerProcessTest, TheScriptGetsThePortAsItsOneArgumentWithoutAShellLine) {
  // A folder name a command line would split or expand.
  std::string odd = tmp_.Path() + "/a b;$(touch x)";
  std::string server = odd + "/server";
  mkdir(odd.c_str(), 0755);
  mkdir(server.c_str(), 0755);
  WriteText(server + "/start.sh", "printf '%s|' \"$#\" \"$@\" > \"$(dirname \"$0\")/args\"\n");
  EXPECT_EQ(LocalServerStart(Q(odd), 8123), LOCAL_SERVER_OK);
  ASSERT_TRUE(kit::Eventually([&] { return !kit::ReadFile(server + "/args").empty(); }, 5000));
  EXPECT_EQ(kit::ReadFile(server + "/args"), "1|8123|");
  EXPECT_NE(access((tmp_.Path() + "/x").c_str(), F_OK), 0);
  EXPECT_NE(access("x", F_OK), 0);
}

TEST(InstallFolderTest, TheRunningProgramsFolderOrTheOverride) {
  qunsetenv("ORVEX_INSTALL_DIR");
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  std::string self(exe, (size_t)n);
  EXPECT_EQ(ShellInstallFolder().toStdString(), self.substr(0, self.rfind('/')));
  qputenv("ORVEX_INSTALL_DIR", "/opt/Orvex Config Tool//");
  EXPECT_EQ(ShellInstallFolder().toStdString(), "/opt/Orvex Config Tool");
  qputenv("ORVEX_INSTALL_DIR", "");
  EXPECT_EQ(ShellInstallFolder().toStdString(), self.substr(0, self.rfind('/')));
  qunsetenv("ORVEX_INSTALL_DIR");
}

}  // namespace
