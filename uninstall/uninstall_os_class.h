// The OS class of the uninstaller: which Windows it runs on, as far as the
// rights step cares. Windows versions are classified by a pure function of
// the version record, so every row can be tested; this platform has no
// Windows version record, so the class here stays 0 and no elevation is
// asked for (the program runs with the user's rights).
#pragma once

struct UninstallOsVersion {
  int platform;        // 0 Win32s, 1 Windows 9x, 2 NT
  int major;
  int minor;
  int workstation;     // the product type is a workstation
};

// The Windows kind: 0 95, 1 98, 2 ME, 3 NT 4 or older, 4 2000, 5 XP,
// 6 Server 2003, 7 Vista, 8 Windows 7, 9 Windows 8, 10 Windows 8.1,
// 11 Windows 10 and later, 12 any other platform.
int UninstallClassifyWindows(const UninstallOsVersion& v);
// The OS class from the kind: XP 3, Vista 5, Windows 7 7, Windows 8 9, every
// other kind 0.
int UninstallOsClassFromKind(int kind);
// The class of the running system: 0 where no version record can be read.
int UninstallDetectOsClass();
