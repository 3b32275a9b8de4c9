/*
 * Asks the X server how wide its default screen is in pixels and millimetres and turns that into a
 * scale factor in quarter steps. PlatDisplayScale drives it: LoadXcb fills a table of function
 * pointers, the connection leads to the screen, and PlatDisplayScaleFromSize does the arithmetic.
 * The pointers are valid only while the library is open, so the connection is dropped before
 * dlclose. A failure at any step leaves the scale at 1.0.
 */
#include "platform/plat_display_scale.h"

#include <dlfcn.h>
#include <math.h>
#include <stdlib.h>
#include <xcb/xcb.h>

namespace {

// The few libxcb functions the probe calls, looked up in the library that
// the system's display stack already carries.
struct XcbCalls {
  xcb_connection_t* (*connect)(const char*, int*);
  int (*connectionHasError)(xcb_connection_t*);
  const xcb_setup_t* (*getSetup)(xcb_connection_t*);
  xcb_screen_iterator_t (*rootsIterator)(const xcb_setup_t*);
  void (*screenNext)(xcb_screen_iterator_t*);
  void (*disconnect)(xcb_connection_t*);
};

bool LoadXcb(void* library, XcbCalls* calls) {
  calls->connect = reinterpret_cast<decltype(calls->connect)>(dlsym(library, "xcb_connect"));
  calls->connectionHasError =
      reinterpret_cast<decltype(calls->connectionHasError)>(dlsym(library, "xcb_connection_has_error"));
  calls->getSetup = reinterpret_cast<decltype(calls->getSetup)>(dlsym(library, "xcb_get_setup"));
  calls->rootsIterator =
      reinterpret_cast<decltype(calls->rootsIterator)>(dlsym(library, "xcb_setup_roots_iterator"));
  calls->screenNext = reinterpret_cast<decltype(calls->screenNext)>(dlsym(library, "xcb_screen_next"));
  calls->disconnect = reinterpret_cast<decltype(calls->disconnect)>(dlsym(library, "xcb_disconnect"));
  // One missing symbol rejects the whole table, so the caller may call through every pointer
  // without testing it.
  return calls->connect && calls->connectionHasError && calls->getSetup && calls->rootsIterator &&
         calls->screenNext && calls->disconnect;
}

}  // namespace

double PlatDisplayScaleFromSize(int widthPixels, int widthMillimetres) {
  if (widthPixels <= 0 || widthMillimetres <= 0) return 1.0;
  double dpi = widthPixels * 25.4 / widthMillimetres;
  // Adding 0.5 before floor rounds to the nearest quarter: 2560 pixels over 600 mm give 108.4 dpi,
  // or 4.52 quarters, so floor(5.02) = 5 and the scale is 1.25.
  double scale = floor(dpi / 96.0 * 4.0 + 0.5) / 4.0;
  return scale < 0.25 ? 0.25 : scale;
}

double PlatDisplayScale(void) {
  const char* display = getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return 1.0;
  void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 1.0;
  double scale = 1.0;
  XcbCalls xcb;
  if (LoadXcb(library, &xcb)) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb.connect(nullptr, &screenNumber);
    // A failed connect still returns an object that must be disconnected.
    if (connection != nullptr) {
      if (xcb.connectionHasError(connection) == 0) {
        xcb_screen_iterator_t it = xcb.rootsIterator(xcb.getSetup(connection));
        // Each step lowers it.rem, so a screen number past the end of the list stops at rem 0 and
        // the scale stays 1.0.
        for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb.screenNext(&it);
        if (it.rem > 0 && it.data != nullptr) {
          scale = PlatDisplayScaleFromSize(it.data->width_in_pixels, it.data->width_in_millimeters);
        }
      }
      xcb.disconnect(connection);
    }
  }
  dlclose(library);
  return scale;
}
