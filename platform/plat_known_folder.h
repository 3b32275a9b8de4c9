// Known folders of the user, the folders the Windows shell names by id.
//
// Roaming application data is the data home of every program here
// (PlatSysSpecialFolder(PLAT_CSIDL_APPDATA): ORVEX_DATA_HOME, XDG_DATA_HOME,
// ~/.local/share), so a program finds the files another one wrote. The
// shortcut folders follow the XDG layout:
//   desktop      XDG_DESKTOP_DIR or ~/Desktop
//   start menu   <data home>/applications
//   programs     <start menu>/Programs (the Windows nesting)
//   downloads    XDG_DOWNLOAD_DIR or ~/Downloads
//   temporary    TMPDIR when it is an absolute folder, else /tmp
// Test root: when ORVEX_KNOWN_FOLDER_ROOT is set and absolute, desktop,
// start menu, programs and downloads are <root>/Desktop, <root>/StartMenu,
// <root>/StartMenu/Programs and <root>/Downloads instead.
// Folders are returned without a trailing '/' and are not created here.
#pragma once
#include <stddef.h>

enum PlatKnownFolder {
  PLAT_KNOWN_FOLDER_APPDATA = 0,
  PLAT_KNOWN_FOLDER_DESKTOP = 1,
  PLAT_KNOWN_FOLDER_START_MENU = 2,
  PLAT_KNOWN_FOLDER_PROGRAMS = 3,
  PLAT_KNOWN_FOLDER_DOWNLOADS = 4,
  PLAT_KNOWN_FOLDER_TEMP = 5,
};

// 0 with the folder in out; -1 for an unknown id, no home folder, or a too
// small buffer.
int PlatKnownFolderGet(int folder, char* out, size_t size);
