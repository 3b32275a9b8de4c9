// The X side of the main window's end-to-end tests: an X server of the
// test's own (Xvfb), the top-level windows with their titles, classes and
// geometry, a close request as a window manager sends it, and a picture of
// the whole screen saved as PNG. xcb only, no window manager.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QImage>
#include <QString>
#include <string>
#include <vector>

namespace mwtest {

// Runs one Xvfb child for the life of the object. Display() stays empty when the server could not
// be started, so that is what a caller checks before connecting.
class XServer {
 public:
  XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    // A failed fork gives -1 and takes the parent's path below: with the write end closed the read
    // ends at once, and the display stays empty.
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, 2);
      // The pipe's write end stays open across exec, and -displayfd makes the server pick a free
      // display and write its number there once it is ready.
      std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
            "-noreset", (char*)nullptr);
      // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
      // the test process.
      _exit(127);
    }
    // Must come before the read: with the parent's own write end open, a server that dies early
    // would never give end of file.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    // A pid of -1 passed to kill would signal every process the user may signal.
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

struct XTopLevel {
  uint32_t id = 0;
  std::string windowClass;  // the class part of WM_CLASS
  std::string title;        // _NET_WM_NAME, else WM_NAME
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};

class XConnection {
 public:
  explicit XConnection(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
  ~XConnection() { xcb_disconnect(c_); }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  bool Ok() const { return !xcb_connection_has_error(c_); }
  xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, (uint16_t)strlen(name), name), nullptr);
    xcb_atom_t atom = r != nullptr ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
    free(r);
    return atom;
  }
  // The length 1024 counts 32-bit units, so at most 4096 bytes are read. A missing property or one
  // of another type gives an empty text.
  std::string Text(uint32_t window, xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, 1024), nullptr);
    std::string text;
    if (r != nullptr) {
      text.assign((const char*)xcb_get_property_value(r), (size_t)xcb_get_property_value_length(r));
      free(r);
    }
    return text;
  }

  // The root's children (no window manager: the top-level windows).
  std::vector<XTopLevel> TopLevels() {
    std::vector<XTopLevel> out;
    // Root() reads the connection's setup, which a failed connection does not have.
    if (!Ok()) return out;
    xcb_atom_t netName = Atom("_NET_WM_NAME");
    xcb_atom_t utf8 = Atom("UTF8_STRING");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, Root()), nullptr);
    if (tree == nullptr) return out;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      XTopLevel w;
      w.id = children[i];
      std::string cls = Text(w.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
      size_t zero = cls.find('\0');
      // WM_CLASS holds two NUL-ended strings, instance then class. For "app\0Main\0" the first NUL
      // is at 3 and the next at 8, so 8 - 3 - 1 = 4 characters, "Main", are taken.
      if (zero != std::string::npos) w.windowClass = cls.substr(zero + 1, cls.find('\0', zero + 1) - zero - 1);
      w.title = Text(w.id, netName, utf8);
      if (w.title.empty()) w.title = Text(w.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w.id), nullptr);
      // A window may vanish after the tree was read; its reply is then null and it is listed as
      // not viewable, with zero geometry.
      w.viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
      free(a);
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w.id), nullptr);
      if (g != nullptr) {
        w.x = g->x;
        w.y = g->y;
        w.width = g->width;
        w.height = g->height;
        free(g);
      }
      out.push_back(w);
    }
    // The children array lies inside this reply, so it is freed only after the loop.
    free(tree);
    return out;
  }

  // The close request a window manager sends (WM_DELETE_WINDOW).
  void RequestClose(uint32_t window) {
    xcb_client_message_event_t e;
    memset(&e, 0, sizeof(e));
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = Atom("WM_PROTOCOLS");
    e.data.data32[0] = Atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&e);
    // No reply is awaited here, so without the flush the request could stay in the output buffer.
    xcb_flush(c_);
  }

  // The whole screen as an image (null when it cannot be read).
  QImage Screen() {
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, ~0u),
        nullptr);
    if (r == nullptr) return QImage();
    QImage image(s->width_in_pixels, s->height_in_pixels, QImage::Format_RGB32);
    const int length = xcb_get_image_data_length(r);
    // RGB32 takes four bytes a pixel, 1600 x 1000 x 4 = 6400000 here; another depth or a shorter
    // reply gives a null image instead of a read past its end.
    if (r->depth == 24 && length >= image.sizeInBytes()) memcpy(image.bits(), xcb_get_image_data(r), image.sizeInBytes());
    else image = QImage();
    free(r);
    return image;
  }

 private:
  xcb_connection_t* c_;
};

}  // namespace mwtest
