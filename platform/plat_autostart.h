// Start with the desktop session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/NAME.desktop, ~/.config/autostart when unset).
// The entry runs one program, whose path (spaces and all) is stored as a
// single quoted argument of Exec and read back exactly as it was given.
#pragma once
#include <stddef.h>

// Results: 0 success, -1 bad argument or I/O failure, -2 no entry,
// -3 the caller's buffer is too small.

// The folder that holds the entries (not created here).
int PlatAutostartDir(char* out, size_t size);
// Writes (or replaces) the entry NAME.desktop that starts program. The name
// must not be empty, start with '.', or hold '/' or control characters;
// the program must not hold control characters.
int PlatAutostartSet(const char* name, const char* program);
// Reads back the program of the entry (with its NUL).
int PlatAutostartGet(const char* name, char* program, size_t size);
// Removes the entry; 0 also when there was none.
int PlatAutostartRemove(const char* name);
