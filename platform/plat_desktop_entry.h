// Desktop entries (the freedesktop.org ".desktop" files): the program's
// entry in the user's applications menu, which stands for the shortcuts an
// installation makes, and the Exec quoting that the autostart entries
// (plat_autostart.h) share.
//
// Folder: $XDG_DATA_HOME/applications, ~/.local/share/applications when
// that is unset or not absolute.
#pragma once
#include <stddef.h>

#include <string>

// The Exec value that runs program with no arguments, whatever its path
// holds (spaces, quotes, '$', '%'): one quoted argument, escaped at both of
// the format's levels.
std::string PlatDesktopExecValue(const std::string& program);

// Whether text holds a control character, which no value of an entry may:
// a line break would start a key of its own.
bool PlatDesktopTextHasControl(const char* text);

// The applications folder (not created here). 0 or PLAT_ERR_NO_ROOM.
int PlatDesktopEntryDir(char* out, size_t size);
// Writes (or replaces) <applications>/fileName, an application entry named
// name that starts program in its own folder, shown with the image file
// icon (an absolute path; nullptr or "" for none). fileName must end in
// ".desktop" and hold no '/'; no value may hold control characters.
// 0, or PLAT_ERR_FAILED.
int PlatDesktopEntrySet(const char* fileName, const char* name, const char* program, const char* icon);
// Removes the entry; 0 also when there was none, PLAT_ERR_FAILED on a bad
// name or a failed removal.
int PlatDesktopEntryRemove(const char* fileName);
