// Window messages between programs: a top-level window that carries a named
// property, found and sent a message by another program.
//
// Here a window with a property is a listening local (AF_UNIX) socket named
// after the property, in the user's private runtime folder:
// $XDG_RUNTIME_DIR when it is a folder owned by the user with no rights for
// others, else /tmp/orvex-<uid>/ (made with mode 0700; refused when it is a
// link, another user's, or open to others). Both ends check the peer's user
// (SO_PEERCRED), so only the user's own programs talk to each other.
//
// A message is one record per connection: the message number, wParam,
// lParam and a flag asking the window to come forward (restore, show,
// foreground, activate its last pop-up).
#pragma once
#include <stddef.h>
#include <stdint.h>

enum { PLAT_WINDOW_MESSAGE_ACTIVATE = 1 };

typedef struct PlatWindowMessage {
  uint32_t message;
  uint32_t flags;  // PLAT_WINDOW_MESSAGE_ACTIVATE
  uint64_t wParam;
  int64_t lParam;
} PlatWindowMessage;

// The socket path of a property (for messages and tests). 0, or -1 when the
// private folder cannot be had or the path does not fit.
int PlatWindowMessagePath(const char* property, char* out, size_t size);

// The window side: starts listening under the property (a stale socket of
// an ended window is replaced, a live one is not). 0 with the listening
// descriptor, -2 when a live window holds the property, -1 on failure.
int PlatWindowMessageListen(const char* property, int* fd);
// Waits up to timeoutMs (negative: without limit) for one message. 1 with
// the message, 0 on time-out, -1 on failure. Connections of another user or
// with a malformed record are dropped and the wait goes on.
int PlatWindowMessageReceive(int fd, int timeoutMs, PlatWindowMessage* message);
// Closes the listening descriptor and removes the socket.
void PlatWindowMessageClose(const char* property, int fd);

// The sender side: finds the window with the property and sends it the
// message. 1 when delivered, 0 when no window has the property, -1 on
// failure (also a listener of another user).
int PlatWindowMessageSend(const char* property, const PlatWindowMessage* message);
