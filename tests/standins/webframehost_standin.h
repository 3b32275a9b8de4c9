// The browser host stand-in as the tests run it: an X server of its own
// (Xvfb), the program started with the test's environment, a loopback
// WebSocket listener playing the tool's page link, the host's control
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
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <xcb/xcb.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/peers/loopback_tls_server.h"

extern char** environ;

namespace h5test {

inline std::string HostPath() { return ORVEX_STANDIN_H5_PATH; }
inline std::string WebAppDir() { return ORVEX_STANDIN_WEBAPP_DIR; }

// An X server of the test's own; Display() is empty when Xvfb is missing
// or did not start.
class XServer {
 public:
  XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, 2);
      std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
            (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it takes clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A top-level window (a child of the root) as the X server has it.
struct XWindow {
  uint32_t id = 0;
  std::string instance, windowClass;  // the two texts of WM_CLASS
  std::string name, netName;          // WM_NAME and _NET_WM_NAME
  bool viewable = false;
};

inline std::string XText(xcb_connection_t* c, uint32_t window, xcb_atom_t property, xcb_atom_t type) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
  std::string text;
  if (r != nullptr) {
    text.assign((const char*)xcb_get_property_value(r), (size_t)xcb_get_property_value_length(r));
    free(r);
  }
  return text;
}

inline xcb_atom_t XAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), nullptr);
  xcb_atom_t atom = r != nullptr ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
  free(r);
  return atom;
}

// Every child of the root window of the display's first screen.
inline std::vector<XWindow> TopLevelWindows(const std::string& display) {
  std::vector<XWindow> out;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return out;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_atom_t netName = XAtom(c, "_NET_WM_NAME");
  xcb_atom_t utf8 = XAtom(c, "UTF8_STRING");
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree != nullptr) {
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      XWindow w;
      w.id = children[i];
      std::string cls = XText(c, w.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
      size_t zero = cls.find('\0');
      if (zero != std::string::npos) {
        w.instance = cls.substr(0, zero);
        w.windowClass = cls.substr(zero + 1);
        if (!w.windowClass.empty() && w.windowClass.back() == '\0') w.windowClass.pop_back();
      }
      w.name = XText(c, w.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
      w.netName = XText(c, w.id, netName, utf8);
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w.id), nullptr);
      w.viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
      free(a);
      out.push_back(w);
    }
    free(tree);
  }
  xcb_disconnect(c);
  return out;
}

// The host's window: class WEBFRAMEHOST, title webframehost, mapped.
inline std::vector<XWindow> HostWindows(const std::string& display) {
  std::vector<XWindow> found;
  for (const XWindow& w : TopLevelWindows(display)) {
    if (w.windowClass == "WEBFRAMEHOST" && w.netName == "webframehost" && w.viewable) found.push_back(w);
  }
  return found;
}

// Whether a process is gone (no entry, or only a zombie left).
inline bool ProcessGone(pid_t pid) {
  std::string stat;
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return true;
  char buf[512];
  size_t n = fread(buf, 1, sizeof(buf) - 1, f);
  fclose(f);
  stat.assign(buf, n);
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z';
}

// The live processes below pid (children, their children, ...).
inline std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
  DIR* proc = opendir("/proc");
  while (dirent* e = proc != nullptr ? readdir(proc) : nullptr) {
    pid_t p = (pid_t)atoi(e->d_name);
    if (p <= 0) continue;
    FILE* f = fopen(("/proc/" + std::string(e->d_name) + "/stat").c_str(), "r");
    if (f == nullptr) continue;
    char buf[512];
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    std::string stat(buf, n);
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 4 >= stat.size() || stat[paren + 2] == 'Z') continue;
    all.emplace_back(p, (pid_t)atoi(stat.c_str() + paren + 4));
  }
  if (proc != nullptr) closedir(proc);
  std::vector<pid_t> out{pid};
  for (size_t i = 0; i < out.size(); ++i) {
    for (const auto& entry : all) {
      if (entry.second == out[i]) out.push_back(entry.first);
    }
  }
  out.erase(out.begin());
  return out;
}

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
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string name = std::string(*e).substr(0, std::string(*e).find('='));
      // A Qt test process may run on the offscreen platform; the host
      // shows its window on the X server it is given.
      bool overridden = name == "DISPLAY" || name.rfind("WEBFRAMEHOST_", 0) == 0 || name == "XDG_RUNTIME_DIR" ||
                        name == "QT_QPA_PLATFORM";
      if (!overridden) env.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {&path[0], nullptr};
    int r = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data());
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

  bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t Pid() const { return pid_; }

 private:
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
