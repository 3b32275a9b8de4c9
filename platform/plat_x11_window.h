// Finding a top-level window of another program on the X server.
//
// The main window embeds the browser host's window, which the host makes
// itself; the only way to reach it is to look it up on the X server by its
// WM_CLASS class part and its title. The lookup takes the window manager's
// _NET_CLIENT_LIST when it keeps one; otherwise (no window manager, or one
// that keeps no list) it walks the root's children recursively, since a
// reparenting window manager puts each client below a frame window of its
// own. It makes a bounded number of round trips and never waits for events,
// so a caller on the GUI thread is not held up.
#pragma once
#include <stdint.h>

// display: the X display name, null for $DISPLAY. Finds the window whose
// WM_CLASS class part equals windowClass and whose title (_NET_WM_NAME,
// else WM_NAME) equals title. 0 with *window set; PLAT_ERR_NOT_FOUND when
// there is no such window or no X server can be reached; PLAT_ERR_FAILED on
// a null argument.
int PlatX11FindWindow(const char* display, const char* windowClass, const char* title, uint32_t* window);

// Whether a window manager runs on the display (null for $DISPLAY): one
// that announces itself as the standard asks, _NET_SUPPORTING_WM_CHECK on
// the root naming a window that names itself the same way. 1 yes, 0 no
// (a bare X server), PLAT_ERR_NOT_FOUND when no X server can be reached.
int PlatX11WindowManagerRuns(const char* display);
