// An X server of the test's own (Xvfb) and the few looks at it the tests
// take through xcb: atoms, text properties, and the root's children (with
// no window manager, the top-level windows). Engine-free, so that the
// benchmarks use it too.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "tests/kit/peers/program_env.h"

namespace kit {

// Display() is empty when Xvfb is missing or did not start. dpi 0 leaves
// the server's own resolution.
class XServer {
 public:
  explicit XServer(const std::string& screen = "1600x1000x24", int dpi = 0) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    // The arguments are made before the fork: the child of a threaded
    // process only execs.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "", "-screen", "0", screen};
    if (dpi > 0) {
      args.push_back("-dpi");
      args.push_back(std::to_string(dpi));
    }
    for (const char* a : {"-nolisten", "tcp", "-noreset"}) args.push_back(a);
    int fds[2];
    if (pipe(fds) != 0) return;
    args[2] = std::to_string(fds[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ProgramEnv env(home_);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, 2);
      execve("/usr/bin/Xvfb", argv.data(), env.Envp());
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it takes clients.
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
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
  ProgramHome home_{"orvex-xvfb-"};
  pid_t pid_ = -1;
  std::string display_;
};

inline xcb_atom_t XAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), nullptr);
  xcb_atom_t atom = r != nullptr ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
  free(r);
  return atom;
}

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

// A top-level window (a child of the root) as the X server has it.
struct XWindow {
  uint32_t id = 0;
  std::string instance, windowClass;  // the two texts of WM_CLASS
  std::string name, netName;          // WM_NAME and _NET_WM_NAME
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
  // The title a window manager shows: _NET_WM_NAME, else WM_NAME.
  const std::string& Title() const { return netName.empty() ? name : netName; }
};

// Every child of the root window of the connection's first screen.
inline std::vector<XWindow> XTopLevels(xcb_connection_t* c) {
  std::vector<XWindow> out;
  if (xcb_connection_has_error(c)) return out;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_atom_t netName = XAtom(c, "_NET_WM_NAME");
  xcb_atom_t utf8 = XAtom(c, "UTF8_STRING");
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree == nullptr) return out;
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
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w.id), nullptr);
    if (g != nullptr) {
      w.x = g->x;
      w.y = g->y;
      w.width = g->width;
      w.height = g->height;
      free(g);
    }
    out.push_back(w);
  }
  free(tree);
  return out;
}

// The same on a connection of its own to display.
inline std::vector<XWindow> XTopLevels(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  std::vector<XWindow> out = XTopLevels(c);
  xcb_disconnect(c);
  return out;
}

}  // namespace kit
