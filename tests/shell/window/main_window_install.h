// A test installation of the tool: a folder of the test's own with the
// local web server stand-in in server/ (the program copied in, so the
// tool's check that the server's executable lies inside server/ holds; a
// start.sh that also opens the server's control channel) and in H5/ either
// the real browser host (a link) or a stand-in script that only waits.
// Reads the server's app.pid and talks to its control channel.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/process_state.h"
#include "tests/kit/peers/program_env.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/standins/local_server_standin.h"

namespace mwtest {

enum class HostKind { kNone, kSleeper, kReal };

inline std::string HostProgramPath() { return std::string(ORVEX_STANDIN_SERVER_DIR) + "/../H5/webframehost"; }

inline bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out.good() && chmod(path.c_str(), mode) == 0;
}

inline bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.close();
  return in.good() && out.good() && chmod(to.c_str(), 0755) == 0;
}

class TestInstall {
 public:
  explicit TestInstall(HostKind host, const char* prefix = "orvex-mw-install-") : tmp_(prefix) {
    dir_ = tmp_.Path() + "/Orvex Config Tool";  // a blank in the path, as installations have
    mkdir(dir_.c_str(), 0755);
    mkdir((dir_ + "/server").c_str(), 0755);
    mkdir((dir_ + "/H5").c_str(), 0755);
    ok_ = CopyFile(std::string(ORVEX_STANDIN_SERVER_DIR) + "/orvex-local-server", dir_ + "/server/orvex-local-server");
    const std::string webapp = std::string(ORVEX_STANDIN_SERVER_DIR) + "/webapp";
    ok_ = ok_ && WriteFile(dir_ + "/server/start.sh",
                           "#!/bin/sh\n"
                           "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                           "umask 077\n"
                           "nohup \"$here/orvex-local-server\" --home \"$here\" --port \"$1\" --control-port 0 "
                           "--webapp \"" + webapp + "\" >>\"$here/server.log\" 2>&1 </dev/null &\n"
                           "exit 0\n",
                           0755);
    if (host == HostKind::kSleeper) {
      ok_ = ok_ && WriteFile(dir_ + "/H5/webframehost", "#!/bin/sh\nexec sleep 600\n", 0755);
    } else if (host == HostKind::kReal) {
      ok_ = ok_ && access(HostProgramPath().c_str(), X_OK) == 0 &&
            symlink(HostProgramPath().c_str(), (dir_ + "/H5/webframehost").c_str()) == 0;
    }
  }
  TestInstall(const TestInstall&) = delete;
  TestInstall& operator=(const TestInstall&) = delete;
  // Whatever server the test leaves is stopped: the one app.pid names, and
  // any other of this installation's server program, such as one the tool
  // started just before it quit and that has not written app.pid yet (a
  // slow start under the thread checker left one running).
  ~TestInstall() {
    int pid = ServerPid();
    if (pid > 1) kill(pid, SIGKILL);
    // Done once none has been seen for 100 ms: a start.sh still running
    // execs its server within that.
    const std::string program = Server() + "/orvex-local-server";
    auto lastSeen = std::chrono::steady_clock::now();
    kit::Eventually(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          const std::vector<pid_t> left = kit::ProcessesOf(program);
          for (pid_t p : left) kill(p, SIGKILL);
          if (!left.empty()) lastSeen = now;
          return now - lastSeen >= std::chrono::milliseconds(100);
        },
        5000);
  }

  bool Ok() const { return ok_; }
  const std::string& Dir() const { return dir_; }
  std::string Server() const { return dir_ + "/server"; }

  // The first line of app.pid; -1 when there is none.
  int ServerPid() const {
    std::string text = kit::ReadFile(Server() + "/app.pid");
    return text.empty() || text.back() != '\n' ? -1 : atoi(text.c_str());
  }
  // Starts a server through start.sh as an earlier run of the tool would
  // have; its pid once it listens, -1 when it did not come up.
  int StartServer(int port) {
    std::string script = Server() + "/start.sh";
    std::string portText = std::to_string(port);
    const char* argv[] = {"/bin/sh", script.c_str(), portText.c_str(), nullptr};
    pid_t sh = 0;
    kit::ProgramEnv env(home_);
    if (posix_spawn(&sh, "/bin/sh", nullptr, nullptr, (char* const*)argv, env.Envp()) != 0) return -1;
    waitpid(sh, nullptr, 0);
    return kit::Eventually([&] { return ServerPid() > 0; }, 15000) ? ServerPid() : -1;
  }
  // A control-channel exchange with the running server: the reply body.
  std::string Control(const std::string& method, const std::string& path, const std::string& body = "") const {
    int port = atoi(kit::ReadFile(Server() + "/control.port").c_str());
    if (port <= 0) return "";
    standin::Client c(port, false);
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!c.Send(request)) return "";
    return standin::BodyOf(c.Reply());
  }
  // The window modes the server was told, oldest first ("1" or "0" each).
  std::string WindowModes() const {
    standin::Json state = standin::ParseJson(Control("GET", "/state"));
    std::string modes;
    const cJSON* messages = state ? cJSON_GetObjectItemCaseSensitive(state.get(), "messages") : nullptr;
    for (const cJSON* m = messages != nullptr ? messages->child : nullptr; m != nullptr; m = m->next) {
      if (standin::Text(m, "messageTo") == "web" && standin::Text(m, "messageType") == "windowMode")
        modes += standin::Flag(m, "openModal") ? "1" : "0";
    }
    return modes;
  }
  // The download folder the server keeps.
  std::string DownloadPath() const {
    standin::Json state = standin::ParseJson(Control("GET", "/state"));
    return state ? standin::Text(state.get(), "downloadPath") : "";
  }

 private:
  kit::TempDir tmp_;
  kit::ProgramHome home_{"orvex-mw-server-home-"};
  std::string dir_;
  bool ok_ = false;
};

using kit::ProcessGone;

}  // namespace mwtest
