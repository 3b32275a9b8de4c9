// The installation folder named by the Uninstall key's InstallLocation.
//
// The removal deletes this folder whole, so the value is not taken on
// trust: it is canonicalised (links resolved) and must be an absolute
// folder that holds the tool's executable as a regular file. The root, the
// home folder and every folder above it, the user's known folders and the
// system's own folders are refused whatever they hold.
#pragma once
#include <string>

enum UninstallLocationResult {
  UNINSTALL_LOCATION_OK = 0,
  UNINSTALL_LOCATION_EMPTY = -1,        // no text, or not an absolute path
  UNINSTALL_LOCATION_MISSING = -2,      // does not resolve to a folder
  UNINSTALL_LOCATION_PROTECTED = -3,    // root, home, a known or system folder
  UNINSTALL_LOCATION_NOT_THE_TOOL = -4, // the tool's executable is not in it
};

// Checks value (the registry text; '\' counts as '/') for toolExe; on
// UNINSTALL_LOCATION_OK the canonical folder is stored in canonical.
int UninstallCheckInstallLocation(const std::string& value, const char* toolExe,
                                  std::string* canonical);
