// Facts about the machine and the program, special folders, the autostart
// entry, the single-instance probe and the screen, power and timer
// requests. Stateless except GetCpuLoadPercent (the previous CPU times).
// Texts never stay empty: "Unknow Soft Version", "Unknow Version",
// "Unknow Build", "Unknow OS" and "Unknown" stand in for what cannot be read.
#pragma once
#include <stdint.h>

#include "platform/plat_sysinfo.h"  // PLAT_CSIDL_* folder numbers

// Copies "x64" (4 bytes).
int32_t GetPlatformText(char* out);
// "%d.%d.%d" of the program's file version (major, minor, build; see
// PlatSysSetFileVersion), else "Unknow Soft Version"; out holds 64; 0.
int32_t GetFileVersionText(char* out);
// The system's name (os-release NAME, "Unknow OS" when unknown) and
// " x64" or " x86"; out holds 64; 0, leaving out untouched when the
// system cannot be asked at all.
int32_t GetOsNameText(char* out);
// "%u.%u" of the kernel's major and minor version, else "Unknow Version";
// out holds 64; 0.
int32_t GetOsVersionText(char* out);
// "%u" of the kernel's patch level, else "Unknow Build"; out holds 64; 0.
int32_t GetOsBuildText(char* out);
// The CSIDL's folder followed by subPath ('\' written as '/'), into out
// (260 bytes); the folder is made with its parents when it is not there.
// -1 when out is null, the folder is unknown or the path does not fit;
// else the result of making the folders (0 when it exists).
int32_t GetSpecialFolderPath(char* out, const char* subPath, int32_t csidl);
// 1 when another holder (another running copy) has the named lock; else
// 0, and this process holds it from now on until it ends.
int32_t NamedMutexExists(const char* name);

// Pixel scale of the display from the X server's resolution
// (PlatDisplayScale); 1.0 when it cannot be had.
float GetDisplayScale(void);
// Processor brand text, "Unknown" when not available; out holds 48; 0.
int32_t GetCpuBrandText(char* out);
// CPU load in percent since the previous call (since boot on the first);
// the previous result when no time has passed; 0 when unreadable.
int32_t GetCpuLoadPercent(void);
// (total - available physical memory) * 100 / total; 0 when unreadable.
int32_t GetMemoryLoadPercent(void);
// Total physical memory in MiB, rounded.
int32_t GetPhysicalMemoryMB(void);
// Private memory the process has committed, in bytes.
uint64_t GetProcessPagefileUsage(void);
// Free bytes of the folder's volume, 0 on failure.
uint64_t GetDiskTotalFreeBytes(const char* folder);
// 1 when the machine has a default route, else 0.
int32_t IsInternetConnected(void);
// Number of display adapters, 0 when none can be found.
int32_t GetD3DAdapterCount(void);
// Names (63 characters each) of the first count adapters (at most as many
// as exist); 0, or -1 with "Unknown" in the first name when the adapters
// cannot be listed.
int32_t GetD3DAdapterNames(char (*names)[64], int32_t count);

typedef struct SystemInfoWmi {
  char processorName[64];
  char computer[64];  // "model, maker"
  char adapterNames[8][64];
  int32_t adapterCount;
} SystemInfoWmi;
enum {
  SYSINFO_PROCESSOR = 1,
  SYSINFO_COMPUTER = 2,
  SYSINFO_ADAPTERS = 4,
};
// Fills the parts named by flags; a part that cannot be read says
// "Unknown" (adapters: count 1). 0, or -1 with all "Unknown" when neither
// /proc nor /sys can be read.
int32_t GetSystemInfoWmi(SystemInfoWmi* info, int32_t flags);

// 1 when the autostart entry exists and its program fits 260 bytes.
int32_t AutoStartValueExists(const char* valueName);
// enable: writes the entry that starts command; disable: removes it (a
// missing entry is no error). 0, or -1 when the write or removal failed.
int32_t SetAutoStartValue(const char* valueName, const char* command, int32_t enable);

// Requests that the display and system stay awake (and the screen saver
// off); returns the previous request flags. Nothing changes in the system:
// the request is kept for the program to read back.
uint32_t KeepSystemAwake(void);
// Requests the screen saver on again.
void EnableScreenSaver(void);
// Timer-resolution requests; 0, or 97 for a bad period or unmatched end.
int32_t TimerBeginPeriod(uint32_t ms);
int32_t TimerEndPeriod(uint32_t ms);
