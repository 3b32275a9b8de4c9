// The X side of the main window's end-to-end tests: an X server of the
// test's own (Xvfb, from the kit), the top-level windows with their titles,
// classes and geometry, a close request as a window manager sends it, and a
// picture of the whole screen saved as PNG. xcb only, no window manager.
#pragma once
#include <stdlib.h>
#include <string.h>

#include <xcb/xcb.h>

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "tests/kit/x_server.h"

namespace mwtest {

using XServer = kit::XServer;
using XTopLevel = kit::XWindow;

class XConnection {
 public:
  explicit XConnection(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
  ~XConnection() { xcb_disconnect(c_); }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  bool Ok() const { return !xcb_connection_has_error(c_); }
  xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

  xcb_atom_t Atom(const char* name) { return kit::XAtom(c_, name); }

  // The root's children (no window manager: the top-level windows).
  std::vector<XTopLevel> TopLevels() { return kit::XTopLevels(c_); }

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
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&e);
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
    if (r->depth == 24 && length >= image.sizeInBytes()) memcpy(image.bits(), xcb_get_image_data(r), image.sizeInBytes());
    else image = QImage();
    free(r);
    return image;
  }

 private:
  xcb_connection_t* c_;
};

}  // namespace mwtest
