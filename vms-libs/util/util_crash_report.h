// Crash reports.
//
// SetCrashDumpPath names the report file and arms the fatal-signal
// handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT). When one fires, the
// report is written to "<base>_<platform>_<version>_<Y-m-d H-M-S>.<ext>"
// beside the configured path (without "_<version>" when none is set): the
// signal, the fault address and code, and the call stack. A copy goes to
// standard error. Everything on that path is async-signal-safe.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/plat_crash.h"

// What the handler knows about the fault (signal, code, addresses, frames).
typedef PlatCrashInfo CrashExceptionInfo;

typedef struct CallStackEntry {
  char moduleName[1024];
  char functionName[1024];
  char fileName[1024];
  char lineNumber[1024];
} CallStackEntry;

typedef struct CrashExceptionText {
  char code[32];     // "%08X" of the signal number
  char address[32];  // "%08X" of the faulting instruction
  char flags[32];    // "%08X" of the signal's code
} CrashExceptionText;

// Copies up to 259 characters (initially "C:\\utility.dmp"), makes the
// report's folder when missing and arms the handlers; 0, or -1 when the
// handlers cannot be set.
int32_t SetCrashDumpPath(const char* path);
// Copies up to 259 characters (initially empty).
void SetCrashVersion(const char* text);
// Arms (again) the handlers, e.g. after another library took the signals.
int32_t InstallCrashHandlers(void);

// Writes the report for the fault through WriteCrashMiniDump with the
// configured path and copies it to standard error; outPath (260 bytes, may
// be null) gets the file name. Returns 1.
int32_t WriteCrashReport(const CrashExceptionInfo* exceptionInfo, char* outPath);
// Names the file after dumpPath and the current local time and writes the
// report into it; 0, or -1 when the file cannot be written.
int32_t WriteCrashMiniDump(const char* dumpPath, char* outPath,
                           const CrashExceptionInfo* exceptionInfo);
// The report file name for a dump path and a time (outSize with its NUL).
// The extension is the part after the last '.' of the file name, "dmp"
// when it has none. 0, or -1 when it does not fit.
int32_t FormatCrashFileName(char* out, size_t outSize, const char* dumpPath,
                            const char* platform, const char* version, const PlatCrashTime* time);
// One entry per frame: module and function from the dynamic symbol table
// ("N/A" when unknown; file and line are always "N/A", there is no debug
// information reader). Not for use inside a signal handler. The number of
// entries filled.
int32_t WalkCallStack(CallStackEntry* list, int32_t maxEntries, void* const* frames,
                      int32_t frameCount);
// The three texts of the fault, "N/A" each when exceptionInfo is null.
void FormatExceptionInfo(CrashExceptionText* out, const CrashExceptionInfo* exceptionInfo);
void CrashReportNoOp(void);
