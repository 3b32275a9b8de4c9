// Fatal-signal hook for crash reports.
//
// PlatCrashInstall puts one handler on SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT, running on an alternate stack (so a stack overflow can still be
// reported). The handler captures the call stack, calls the program's
// report routine, then lets the signal end the process as it would have.
// Everything reachable from the report routine must be async-signal-safe:
// the helpers below are (no locks, no allocation, no stdio).
#pragma once
#include <stddef.h>
#include <stdint.h>

#define PLAT_CRASH_MAX_FRAMES 64

typedef struct PlatCrashInfo {
  int signo;              // the signal
  int code;               // its si_code
  uintptr_t faultAddress; // si_addr
  uintptr_t pc;           // instruction pointer at the fault (0 when unknown)
  void* frames[PLAT_CRASH_MAX_FRAMES];
  int frameCount;
} PlatCrashInfo;

typedef void (*PlatCrashRoutine)(const PlatCrashInfo* info);

// Installs (or re-installs, taking the signals back from anyone who took
// them since) the handlers with routine as the report routine. Also caches
// the local time-zone offset. 0, or -1 when a handler cannot be set.
int PlatCrashInstall(PlatCrashRoutine routine);
// Puts the previous handlers back (tests).
void PlatCrashUninstall(void);
// Re-reads the local time-zone offset used by PlatCrashLocalTime.
void PlatCrashRefreshZone(void);

typedef struct PlatCrashTime {
  int year, month, day, hour, minute, second;
} PlatCrashTime;
// Local time now: the wall clock (plat_clock) with the cached zone offset.
void PlatCrashLocalTime(PlatCrashTime* t);
// Creates or truncates a report file for writing (mode 0600); -1 on failure.
[[nodiscard]] int PlatCrashOpenReport(const char* path);
// Writes all of text; -1 on failure.
int PlatCrashWriteText(int fd, const char* text);
void PlatCrashCloseReport(int fd);
// One line per frame: module(function+offset)[address] (backtrace_symbols_fd).
void PlatCrashWriteFrames(void* const* frames, int count, int fd);
// Captures the calling thread's stack (normal context too).
int PlatCrashCaptureFrames(void** frames, int max);
// The module file and the function symbol that hold address (the dynamic
// linker's tables: exported symbols only, no debug information). Each text
// is cut to its buffer and left empty when unknown; either buffer may be
// null. 0 when the address lies in a loaded module, else -1.
int PlatCrashLookupSymbol(const void* address, char* module, size_t moduleSize, char* function,
                          size_t functionSize);
