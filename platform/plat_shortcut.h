// Shell links as plain files.
//
// A shortcut is a file (by custom "<name>.lnk") holding a small text of our
// own, not the Windows binary link format:
//   ORVEX-SHORTCUT 1
//   target <path>
//   workdir <path>
//   arguments <text>
//   description <text>
//   show normal
// Every value runs to the end of its line; line breaks in a value are
// refused. Pinned taskbar items have no store on this platform: an unpin
// request is recorded (for the log and for tests) and changes nothing.
#pragma once
#include <stddef.h>

typedef struct PlatShortcut {
  char target[4096];
  char workdir[4096];
  char arguments[1024];
  char description[1024];
} PlatShortcut;

// Writes the shortcut file at linkPath (replaced when it exists; a link in
// its place is not followed). 0, or -1 on a bad value or a write failure.
int PlatShortcutSave(const char* linkPath, const PlatShortcut* shortcut);
// Reads a shortcut file. 0, -2 when there is no such file, -1 when it is
// not a shortcut of this format.
int PlatShortcutLoad(const char* linkPath, PlatShortcut* shortcut);
// Removes a shortcut file: a symbolic link is removed itself, a folder is
// refused. 0 when removed, -2 when there was nothing, -1 on failure.
int PlatShortcutDelete(const char* linkPath);

// Records an unpin of the shortcut from the taskbar; always 0.
int PlatShortcutUnpinFromTaskbar(const char* linkPath);
// How many unpins this process recorded, and the last one's path.
int PlatShortcutUnpinCount(void);
int PlatShortcutLastUnpin(char* out, size_t size);
