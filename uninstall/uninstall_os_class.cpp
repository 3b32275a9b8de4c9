/*
 * Maps a Windows version record to a kind, and a kind to an OS class, by fixed rules without a
 * system call.
 */
#include "uninstall/uninstall_os_class.h"

int UninstallClassifyWindows(const UninstallOsVersion& v) {
  if (v.platform == 2) {
    if (v.major <= 4) return 3;
    if (v.major == 5) {
      if (v.minor == 0) return 4;
      if (v.minor == 1) return 5;
      return v.workstation ? 5 : 6;  // 5.2: XP x64 or Server 2003
    }
    if (v.major == 6) {
      switch (v.minor) {
        case 0: return 7;
        case 1: return 8;
        case 2: return 9;
        case 3: return 10;
        default: return 11;
      }
    }
    // Major 10 ends here, as does any other above 6.
    return 11;
  }
  if (v.platform == 1) {
    // The minor alone decides: 0 gives 0, 10 gives 1, 90 gives 2.
    if (v.minor < 10) return 0;
    return v.minor < 90 ? 1 : 2;
  }
  return 12;
}

int UninstallOsClassFromKind(int kind) {
  switch (kind) {
    case 5: return 3;
    case 7: return 5;
    case 8: return 7;
    case 9: return 9;
  }
  return 0;
}

int UninstallDetectOsClass() { return 0; }
