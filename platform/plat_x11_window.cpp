#include "platform/plat_x11_window.h"

#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "platform/plat_result.h"

namespace {

// The walk below the root stops at this depth and this many windows: a
// reparenting window manager puts a client one or two levels down, and a
// desktop rarely holds more than a few hundred windows, so the bounds only
// matter on a broken server, where they keep the lookup short.
constexpr int kMaxDepth = 4;
constexpr size_t kMaxWindows = 8192;
// Property texts longer than this cannot be the names we look for.
constexpr uint32_t kMaxPropertyWords = 256;

struct Atoms {
  xcb_atom_t clientList = XCB_ATOM_NONE;
  xcb_atom_t netWmName = XCB_ATOM_NONE;
  xcb_atom_t utf8String = XCB_ATOM_NONE;
};

// Atoms that do not exist yet are not made: a name nobody has interned
// cannot be on any window.
Atoms InternAtoms(xcb_connection_t* c) {
  const char* names[] = {"_NET_CLIENT_LIST", "_NET_WM_NAME", "UTF8_STRING"};
  xcb_intern_atom_cookie_t cookies[3];
  for (int i = 0; i < 3; ++i) cookies[i] = xcb_intern_atom(c, 1, (uint16_t)strlen(names[i]), names[i]);
  xcb_atom_t got[3];
  for (int i = 0; i < 3; ++i) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookies[i], nullptr);
    got[i] = r != nullptr ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
    free(r);
  }
  Atoms a;
  a.clientList = got[0];
  a.netWmName = got[1];
  a.utf8String = got[2];
  return a;
}

bool PropertyText(xcb_connection_t* c, xcb_get_property_cookie_t cookie, std::string* text) {
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
  bool have = false;
  if (r != nullptr) {
    if (r->type != XCB_ATOM_NONE && r->format == 8) {
      text->assign((const char*)xcb_get_property_value(r), (size_t)xcb_get_property_value_length(r));
      have = true;
    }
    free(r);
  }
  return have;
}

// WM_CLASS is "instance\0class\0"; the class part is the second text.
std::string ClassPart(const std::string& wmClass) {
  size_t zero = wmClass.find('\0');
  if (zero == std::string::npos) return std::string();
  std::string cls = wmClass.substr(zero + 1);
  size_t end = cls.find('\0');
  if (end != std::string::npos) cls.resize(end);
  return cls;
}

struct Match {
  std::vector<xcb_window_t> found;
};

// One round trip for all of the windows: their WM_CLASS and both titles.
void CheckWindows(xcb_connection_t* c, const Atoms& atoms, const std::vector<xcb_window_t>& windows,
                  const char* windowClass, const char* title, Match* match) {
  struct Cookies {
    xcb_get_property_cookie_t wmClass, netName, name;
  };
  std::vector<Cookies> cookies(windows.size());
  for (size_t i = 0; i < windows.size(); ++i) {
    cookies[i].wmClass = xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kMaxPropertyWords);
    // Without _NET_WM_NAME on this server there is no second title to ask for.
    if (atoms.netWmName != XCB_ATOM_NONE)
      cookies[i].netName = xcb_get_property(c, 0, windows[i], atoms.netWmName,
                                            atoms.utf8String != XCB_ATOM_NONE ? atoms.utf8String
                                                                              : (xcb_atom_t)XCB_GET_PROPERTY_TYPE_ANY,
                                            0, kMaxPropertyWords);
    cookies[i].name = xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords);
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    std::string wmClass, netName, name;
    bool haveClass = PropertyText(c, cookies[i].wmClass, &wmClass);
    bool haveNet = atoms.netWmName != XCB_ATOM_NONE && PropertyText(c, cookies[i].netName, &netName);
    bool haveName = PropertyText(c, cookies[i].name, &name);
    if (!haveClass || ClassPart(wmClass) != windowClass) continue;
    const std::string& shown = haveNet ? netName : name;
    if ((haveNet || haveName) && shown == title) match->found.push_back(windows[i]);
  }
}

// The managed clients the window manager lists on the root; empty when it
// keeps no list.
std::vector<xcb_window_t> ClientList(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms) {
  std::vector<xcb_window_t> out;
  if (atoms.clientList == XCB_ATOM_NONE) return out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, atoms.clientList, XCB_ATOM_WINDOW, 0, (uint32_t)kMaxWindows), nullptr);
  if (r != nullptr) {
    if (r->type == XCB_ATOM_WINDOW && r->format == 32) {
      const xcb_window_t* w = (const xcb_window_t*)xcb_get_property_value(r);
      out.assign(w, w + xcb_get_property_value_length(r) / 4);
    }
    free(r);
  }
  return out;
}

// Every window below the root, level by level (one round trip a level for
// the trees and one for the properties).
void WalkTree(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, const char* windowClass, const char* title,
              Match* match) {
  std::vector<xcb_window_t> level{root};
  size_t seen = 0;
  for (int depth = 0; depth < kMaxDepth && !level.empty() && seen < kMaxWindows; ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies(level.size());
    for (size_t i = 0; i < level.size(); ++i) cookies[i] = xcb_query_tree(c, level[i]);
    std::vector<xcb_window_t> next;
    for (size_t i = 0; i < level.size(); ++i) {
      xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, cookies[i], nullptr);
      if (r == nullptr) continue;
      const xcb_window_t* children = xcb_query_tree_children(r);
      int count = xcb_query_tree_children_length(r);
      for (int k = 0; k < count && seen + next.size() < kMaxWindows; ++k) next.push_back(children[k]);
      free(r);
    }
    seen += next.size();
    CheckWindows(c, atoms, next, windowClass, title, match);
    if (!match->found.empty()) return;
    level.swap(next);
  }
}

// Of several matches, a mapped one is the window the program shows.
xcb_window_t Pick(xcb_connection_t* c, const std::vector<xcb_window_t>& found) {
  if (found.size() == 1) return found[0];
  std::vector<xcb_get_window_attributes_cookie_t> cookies(found.size());
  for (size_t i = 0; i < found.size(); ++i) cookies[i] = xcb_get_window_attributes(c, found[i]);
  xcb_window_t pick = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, cookies[i], nullptr);
    if (a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE && pick == 0) pick = found[i];
    free(a);
  }
  return pick != 0 ? pick : found[0];
}

// The window a _NET_SUPPORTING_WM_CHECK property on window names, or 0.
xcb_window_t CheckWindowOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t check) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t named = 0;
  if (r != nullptr && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) >= 4)
    named = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
  free(r);
  return named;
}

// A connection to display and the root window of its screen (0 when the
// display names no such screen); null, with nothing to disconnect, when
// the display cannot be reached.
xcb_connection_t* ConnectToScreen(const char* display, xcb_window_t* root) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display, &screenNumber);
  if (c == nullptr || xcb_connection_has_error(c)) {
    if (c != nullptr) xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  *root = it.rem > 0 && it.data != nullptr ? it.data->root : 0;
  return c;
}

}  // namespace

int PlatX11WindowManagerRuns(const char* display) {
  xcb_window_t root = 0;
  xcb_connection_t* c = ConnectToScreen(display, &root);
  if (c == nullptr) return PLAT_ERR_NOT_FOUND;
  int runs = 0;
  static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, (uint16_t)(sizeof kCheck - 1), kCheck), nullptr);
  if (root != 0 && atom != nullptr && atom->atom != XCB_ATOM_NONE) {
    // A manager that ended leaves the root's property behind: the window it
    // names must still name itself.
    const xcb_window_t named = CheckWindowOf(c, root, atom->atom);
    runs = named != 0 && CheckWindowOf(c, named, atom->atom) == named ? 1 : 0;
  }
  free(atom);
  xcb_disconnect(c);
  return runs;
}

int PlatX11FindWindow(const char* display, const char* windowClass, const char* title, uint32_t* window) {
  if (windowClass == nullptr || title == nullptr || window == nullptr) return PLAT_ERR_FAILED;
  xcb_window_t root = 0;
  xcb_connection_t* c = ConnectToScreen(display, &root);
  if (c == nullptr) return PLAT_ERR_NOT_FOUND;
  if (root == 0) {
    xcb_disconnect(c);
    return PLAT_ERR_NOT_FOUND;
  }
  Atoms atoms = InternAtoms(c);
  Match match;
  std::vector<xcb_window_t> clients = ClientList(c, root, atoms);
  if (!clients.empty()) CheckWindows(c, atoms, clients, windowClass, title, &match);
  // A window manager's list holds only the clients it manages; a window it
  // has not taken yet (or one that keeps no list) is found by the walk.
  if (match.found.empty()) WalkTree(c, root, atoms, windowClass, title, &match);
  int rc = PLAT_ERR_NOT_FOUND;
  if (!match.found.empty()) {
    *window = Pick(c, match.found);
    rc = PLAT_OK;
  }
  xcb_disconnect(c);
  return rc;
}
