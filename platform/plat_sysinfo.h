// Facts about the machine and the program, and the system settings the
// program asks for.
//
// Special folders are the XDG folders of the user, by CSIDL number (see
// PlatSysSpecialFolder). Facts come from uname(), /etc/os-release, /proc and
// /sys; PlatSysSetFactsRoot puts a test folder in front of those paths.
// Keep-awake, screen-saver and timer-resolution requests are remembered so
// the program can read them back, but they change nothing in the system:
// the desktop session owns those settings.
#pragma once
#include <stddef.h>
#include <stdint.h>

// CSIDL numbers that PlatSysSpecialFolder knows (the CSIDL_FLAG_* bits above
// 0xFF are ignored).
enum {
  PLAT_CSIDL_DESKTOP = 0x00,           // XDG_DESKTOP_DIR, ~/Desktop
  PLAT_CSIDL_PERSONAL = 0x05,          // XDG_DOCUMENTS_DIR, ~/Documents
  PLAT_CSIDL_MYMUSIC = 0x0D,           // XDG_MUSIC_DIR, ~/Music
  PLAT_CSIDL_MYVIDEO = 0x0E,           // XDG_VIDEOS_DIR, ~/Videos
  PLAT_CSIDL_DESKTOPDIRECTORY = 0x10,  // as PLAT_CSIDL_DESKTOP
  PLAT_CSIDL_APPDATA = 0x1A,           // PlatPathUserDataHome (ORVEX_DATA_HOME, XDG_DATA_HOME)
  PLAT_CSIDL_LOCAL_APPDATA = 0x1C,     // as PLAT_CSIDL_APPDATA
  PLAT_CSIDL_MYPICTURES = 0x27,        // XDG_PICTURES_DIR, ~/Pictures
  PLAT_CSIDL_PROFILE = 0x28,           // HOME
};

// The folder of a CSIDL without a trailing '/'; -1 for an unknown CSIDL, no
// home folder, or a too small buffer. Each folder is taken from its
// environment variable when that holds an absolute path (tests set them).
int PlatSysSpecialFolder(int csidl, char* out, size_t size);

// Test seam: a folder put in front of /etc, /proc and /sys paths ("" or
// null for the real ones).
void PlatSysSetFactsRoot(const char* root);

// The value of KEY in an os-release file (quotes removed); -1 when missing.
int PlatSysParseOsRelease(const char* path, const char* key, char* out, size_t size);
// The NAME of /etc/os-release (or /usr/lib/os-release); -1 when unknown.
int PlatSysOsName(char* out, size_t size);
// uname() machine name ("x86_64"); -1 on failure.
int PlatSysMachine(char* out, size_t size);
// Kernel release numbers from uname(); -1 when it cannot be parsed.
int PlatSysKernelVersion(unsigned* major, unsigned* minor, unsigned* patch);

// "model name" of /proc/cpuinfo (or "Processor"/"Hardware"); -1 when none.
int PlatSysCpuBrand(char* out, size_t size);
// Idle (idle + iowait) and total jiffies of all CPUs from /proc/stat.
int PlatSysCpuTimes(uint64_t* idle, uint64_t* total);
// MemTotal and MemAvailable of /proc/meminfo in bytes.
int PlatSysMemory(uint64_t* totalBytes, uint64_t* availableBytes);
// Private memory the process has committed (VmData + VmStk), in bytes;
// 0 when unknown.
uint64_t PlatSysProcessPrivateBytes(void);
// Free bytes of the volume that holds folder; -1 on failure.
int PlatSysDiskFreeBytes(const char* folder, uint64_t* freeBytes);
// 1 when a default route exists (IPv4 or IPv6), else 0.
int PlatSysHasDefaultRoute(void);
// Display adapters under /sys/class/drm: their driver and PCI ids as names
// (63 characters each) of the first max; the number that exist, or -1 when
// the drm class is not there.
int PlatSysDisplayAdapters(char (*names)[64], int max);
// Product name and maker of the machine from /sys/class/dmi/id.
int PlatSysMachineModel(char* model, size_t modelSize, char* maker, size_t makerSize);

// The program's file version: set once by the program (its stand-in for a
// version resource), as "a.b.c.d" (missing parts are 0). -1 when none set.
int PlatSysSetFileVersion(const char* text);
int PlatSysGetFileVersion(unsigned parts[4]);

// Remembered requests (no effect on the system).
// Stores flags, returns the previous flags (0x80000000 at start).
uint32_t PlatSysSetExecutionState(uint32_t flags);
int PlatSysScreenSaverActive(void);  // 1 at start
void PlatSysSetScreenSaverActive(int active);
// 0, or 97 (no can do) for a period of 0 or an end without its begin.
int PlatSysTimerBeginPeriod(unsigned ms);
int PlatSysTimerEndPeriod(unsigned ms);
// The finest period requested and not ended yet, 0 when none.
unsigned PlatSysTimerPeriodMs(void);
