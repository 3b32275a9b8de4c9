// The browser host stand-in as the tests run it: an X server of its own
// (Xvfb, from tests/kit/x_server.h), the program started with the test's
// environment, a loopback WebSocket listener playing the tool's page link, the host's control
// channel, and a look at the X server's top-level windows through xcb.
#pragma once
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "tests/kit/process_state.h"
#include "tests/kit/peers/program_env.h"
#include "tests/kit/x_server.h"

extern char** environ;

namespace h5test {

inline std::string HostPath() { return ORVEX_STANDIN_H5_PATH; }
inline std::string WebAppDir() { return ORVEX_STANDIN_WEBAPP_DIR; }

// The X server and its windows as the kit has them (the benchmarks name
// them here).
using XServer = kit::XServer;
using XWindow = kit::XWindow;

// Where a person finds the host's screenshots: $ORVEX_SCREENSHOT_DIR, or
// standin-screenshots/ in the working folder (made when missing).
inline std::string ShotDir() {
  const char* d = getenv("ORVEX_SCREENSHOT_DIR");
  std::string dir = d != nullptr && *d != '\0' ? d : "standin-screenshots";
  mkdir(dir.c_str(), 0755);
  char* real = realpath(dir.c_str(), nullptr);
  std::string out = real != nullptr ? real : dir;
  free(real);
  return out;
}

// The host's window: class WEBFRAMEHOST, title webframehost, mapped.
inline std::vector<XWindow> HostWindows(const std::string& display) {
  std::vector<XWindow> found;
  for (const XWindow& w : kit::XTopLevels(display)) {
    if (w.windowClass == "WEBFRAMEHOST" && w.netName == "webframehost" && w.viewable) found.push_back(w);
  }
  return found;
}

using kit::Descendants;
using kit::ProcessGone;

// The host program (at path, which may be a link to it), started with
// extra environment, its output in logPath.
class HostProcess {
 public:
  ~HostProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Start(std::string path, const std::vector<std::string>& extraEnv, const std::string& logPath) {
    // A Qt test process may run on the offscreen platform; the host shows
    // its window on the X server it is given. Names the test does not give
    // are not taken from the test's own environment.
    kit::EnvVars set;
    for (const std::string& e : extraEnv) {
      const size_t eq = e.find('=');
      set.emplace_back(e.substr(0, eq), eq == std::string::npos ? std::string() : e.substr(eq + 1));
    }
    std::vector<std::string> unset = {"DISPLAY", "QT_QPA_PLATFORM"};
    for (char** e = environ; *e != nullptr; ++e) {
      std::string name = std::string(*e).substr(0, std::string(*e).find('='));
      if (name.rfind("WEBFRAMEHOST_", 0) == 0) unset.push_back(name);
    }
    for (const auto& v : set) {
      for (auto it = unset.begin(); it != unset.end();) it = *it == v.first ? unset.erase(it) : it + 1;
    }
    kit::ProgramEnv env(home_, set, unset);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {&path[0], nullptr};
    int r = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, env.Envp());
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) pid_ = -1;
    return r == 0;
  }

  // SIGTERM, then its exit status once it ended (-1 when it had to be
  // killed after waitMs).
  int Terminate(int waitMs) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = kit::Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, waitMs);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Its exit status once it ended by itself within waitMs; -1 when it is
  // still running then (or ended by a signal).
  int WaitForEnd(int waitMs) {
    if (pid_ <= 0) return -1;
    int status = 0;
    if (!kit::Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, waitMs)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t Pid() const { return pid_; }

 private:
  kit::ProgramHome home_{"orvex-host-home-"};
  pid_t pid_ = -1;
};

// One command on the host's control channel; its answer line ("" when
// none came within waitMs).
inline std::string Control(const std::string& socketPath, const std::string& command, int waitMs = 10000) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof(a.sun_path), "%s", socketPath.c_str());
  std::string line;
  std::string out = command + "\n";
  if (connect(fd, (sockaddr*)&a, sizeof(a)) == 0 && send(fd, out.data(), out.size(), MSG_NOSIGNAL) == (ssize_t)out.size()) {
    pollfd p{fd, POLLIN, 0};
    char c;
    while (poll(&p, 1, waitMs) == 1 && recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
  }
  close(fd);
  return line;
}

}  // namespace h5test
