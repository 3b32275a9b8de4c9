/*
 * Turns a fatal signal into a text report, written to a file and repeated on standard error.
 * Normal code first stores the path and version in two global arrays and arms the handlers. When a
 * signal arrives, Routine leads through WriteCrashReport to WriteCrashMiniDump, which reads those
 * arrays, builds the file name on the stack and writes the body. Text on this path is built in
 * fixed buffers by the Text struct, without allocation or stdio. WalkCallStack stands apart and
 * serves callers outside the handler.
 */
#include "vms-libs/util/util_crash_report.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/plat_paths.h"
#include "vms-libs/util/util_sysinfo.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_result.h"

namespace {

// Settings are plain arrays: the signal handler reads them without locks.
char g_dumpPath[260] = "C:\\utility.dmp";
char g_version[260] = "";

// Fixed-size text builder that the signal handler can use.
struct Text {
  // out stays terminated after each Put and holds at most size - 1 characters. Once a character is
  // dropped, overflow stays set, so callers can check it once at the end. With size 0, out is
  // never touched.
  char* out;
  size_t size;
  size_t len = 0;
  bool overflow = false;
  Text(char* o, size_t s) : out(o), size(s) {
    if (size) out[0] = 0;
  }
  void Put(char c) {
    if (len + 1 < size) {
      out[len++] = c;
      out[len] = 0;
    } else {
      overflow = true;
    }
  }
  // A null s adds nothing; the default n means up to the terminator.
  void Str(const char* s, size_t n = (size_t)-1) {
    for (size_t i = 0; s && i < n && s[i]; ++i) Put(s[i]);
  }
  // width is a minimum, not a limit: 7 with width 2 gives "07", while a longer number is printed
  // whole. Digits arise lowest first, so they are collected in d and emitted backwards; 24 places
  // hold the 20 digits of the largest 64-bit value.
  void Dec(unsigned long long v, int width) {
    char d[24];
    int n = 0;
    do {
      d[n++] = (char)('0' + v % 10);
      v /= 10;
    } while (v);
    for (int i = n; i < width; ++i) Put('0');
    while (n) Put(d[--n]);
  }
  void Hex(unsigned long long v, int width) {
    char d[24];
    int n = 0;
    // Running the body once before the test makes zero print as a digit.
    do {
      d[n++] = "0123456789ABCDEF"[v & 15];
      v >>= 4;
    } while (v);
    for (int i = n; i < width; ++i) Put('0');
    while (n) Put(d[--n]);
  }
};

void Routine(const PlatCrashInfo* info) { WriteCrashReport(info, nullptr); }

// The report body; the same text goes to the file and to standard error.
void WriteReportText(int fd, const CrashExceptionInfo* info) {
  CrashExceptionText t;
  FormatExceptionInfo(&t, info);
  // The fixed words take 61 characters and the three fields at most 31 each, 154 together, so the
  // line always fits.
  char line[256];
  Text b(line, sizeof line);
  b.Str("CrashInfo: \r\nErrorCode: ");
  b.Str(t.code);
  b.Str("\r\npcAddress: ");
  b.Str(t.address);
  b.Str("\r\nFlags: ");
  b.Str(t.flags);
  b.Str("\r\nCallStack: \r\n");
  PlatCrashWriteText(fd, line);
  if (info) PlatCrashWriteFrames(info->frames, info->frameCount, fd);
}

// Makes the folders leading to the file; path is already native.
void MakeParentFolders(const char* path) {
  char buf[260];
  UtilCopyText(buf, sizeof buf, path);
  // Starting at the second character keeps the leading slash of an absolute path from being cut to
  // an empty name. Only parts followed by a slash become folders, so the file name itself does
  // not.
  for (char* p = buf + 1; *p; ++p) {
    if (*p == '/') {
      *p = 0;
      // The result is ignored because the folder often exists already; a real failure shows up
      // when the report is opened.
      mkdir(buf, 0700);
      *p = '/';
    }
  }
}

}  // namespace

void CrashReportNoOp(void) {}

int32_t InstallCrashHandlers(void) {
  return PlatCrashInstall(Routine);
}

int32_t SetCrashDumpPath(const char* path) {
  UtilCopyText(g_dumpPath, sizeof g_dumpPath, path);
  // The handler must not have to make folders; do it now.
  char native[sizeof g_dumpPath];
  // If the path cannot be converted, no folders are made, but the handlers are still armed.
  if (PlatPathToNative(g_dumpPath, native, sizeof native) == 0) MakeParentFolders(native);
  return InstallCrashHandlers();
}

void SetCrashVersion(const char* text) {
  UtilCopyText(g_version, sizeof g_version, text);
  PlatCrashRefreshZone();
}

int32_t FormatCrashFileName(char* out, size_t outSize, const char* dumpPath, const char* platform,
                            const char* version, const PlatCrashTime* time) {
  if (!out || !outSize || !dumpPath || !time) return UTIL_ERR_FAILED;
  // Split at the last '.' of the file name part (a '.' in a folder name is
  // not an extension).
  const char* dot = strrchr(dumpPath, '.');
  const char* slash = PlatPathLastSeparator(dumpPath);
  // For "logs.d/utility" the last dot belongs to the folder, so the whole path is the base and the
  // extension becomes "dmp".
  if (dot && slash && dot < slash) dot = nullptr;
  size_t baseLen = dot ? (size_t)(dot - dumpPath) : strlen(dumpPath);
  const char* ext = dot ? dot + 1 : "dmp";
  Text b(out, outSize);
  b.Str(dumpPath, baseLen);
  b.Put('_');
  b.Str(platform ? platform : "");
  b.Put('_');
  // With base "utility", platform "P" and version "1.2" the name starts "utility_P_1.2_"; with no
  // version it starts "utility_P_".
  if (version && *version) {
    b.Str(version);
    b.Put('_');
  }
  // A negative year is set to 0, since the unsigned cast would make it a ten-digit number.
  b.Dec((unsigned)(time->year < 0 ? 0 : time->year), 4);
  b.Put('-');
  b.Dec((unsigned)time->month, 2);
  b.Put('-');
  b.Dec((unsigned)time->day, 2);
  b.Put(' ');
  b.Dec((unsigned)time->hour, 2);
  b.Put('-');
  b.Dec((unsigned)time->minute, 2);
  b.Put('-');
  b.Dec((unsigned)time->second, 2);
  b.Put('.');
  b.Str(ext);
  // On overflow out still holds the shortened, terminated name.
  return b.overflow ? -1 : 0;
}

void FormatExceptionInfo(CrashExceptionText* out, const CrashExceptionInfo* info) {
  if (!out) return;
  if (!info) {
    UtilCopyText(out->code, sizeof out->code, "N/A");
    UtilCopyText(out->address, sizeof out->address, "N/A");
    UtilCopyText(out->flags, sizeof out->flags, "N/A");
    return;
  }
  Text c(out->code, sizeof out->code);
  c.Hex((unsigned)info->signo, 8);
  Text a(out->address, sizeof out->address);
  // The fault address stands in when pc is 0. Addresses beyond 32 bits print with more than eight
  // digits.
  a.Hex(info->pc ? info->pc : info->faultAddress, 8);
  Text f(out->flags, sizeof out->flags);
  // Casting to unsigned first keeps a negative code at eight digits: -6 gives FFFFFFFA instead of
  // a sign-extended 64-bit value.
  f.Hex((unsigned)info->code, 8);
}

int32_t WriteCrashMiniDump(const char* dumpPath, char* outPath,
                           const CrashExceptionInfo* exceptionInfo) {
  char name[260];
  PlatCrashTime now;
  PlatCrashLocalTime(&now);
  char platform[8];
  GetPlatformText(platform);
  if (FormatCrashFileName(name, sizeof name, dumpPath, platform, g_version, &now) != 0) return UTIL_ERR_FAILED;
  // The caller gets the name before its backslashes are changed and before the file is opened, so
  // it is filled in even when opening fails.
  if (outPath) UtilCopyText(outPath, 260, name);
  // Backslashes are folder separators in the configured path.
  for (char* p = name; *p; ++p)
    if (*p == '\\') *p = '/';
  int fd = PlatCrashOpenReport(name);
  if (fd < 0) return UTIL_ERR_FAILED;
  WriteReportText(fd, exceptionInfo);
  PlatCrashCloseReport(fd);
  return 0;
}

int32_t WriteCrashReport(const CrashExceptionInfo* exceptionInfo, char* outPath) {
  // Starting empty keeps the messages below valid when no name could be built.
  char name[260] = "";
  int rc = WriteCrashMiniDump(g_dumpPath, name, exceptionInfo);
  // Standard error stands in for the log here: the logger takes no locks
  // but formats with stdio, which a signal handler must not use.
  PlatCrashWriteText(2, rc == 0 ? "Crash report written to " : "Crash report not written: ");
  PlatCrashWriteText(2, name);
  PlatCrashWriteText(2, "\r\n");
  // The body goes to standard error whether or not the file was written, so the details survive a
  // failed open.
  WriteReportText(2, exceptionInfo);
  if (outPath) UtilCopyText(outPath, 260, name);
  return 1;
}

int32_t WalkCallStack(CallStackEntry* list, int32_t maxEntries, void* const* frames,
                      int32_t frameCount) {
  if (!list || maxEntries <= 0 || !frames || frameCount <= 0) return 0;
  int n = 0;
  for (int i = 0; i < frameCount && n < maxEntries; ++i) {
    CallStackEntry* e = &list[n++];
    // Each field starts as "N/A" and is replaced only by a non-empty lookup result, so a frame
    // without a symbol still takes up an entry and the list keeps the order of frames.
    UtilCopyText(e->moduleName, sizeof e->moduleName, "N/A");
    UtilCopyText(e->functionName, sizeof e->functionName, "N/A");
    UtilCopyText(e->fileName, sizeof e->fileName, "N/A");
    UtilCopyText(e->lineNumber, sizeof e->lineNumber, "N/A");
    char module[sizeof e->moduleName], function[sizeof e->functionName];
    if (PlatCrashLookupSymbol(frames[i], module, sizeof module, function, sizeof function) == 0) {
      if (*module) UtilCopyText(e->moduleName, sizeof e->moduleName, module);
      if (*function) UtilCopyText(e->functionName, sizeof e->functionName, function);
    }
  }
  return n;
}
