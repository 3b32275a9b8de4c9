// Logging: filter, the four outputs and the settings record.
#include "vms-libs/util/qzwlog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "vms-libs/util/byte_cursor.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_result.h"

namespace {

// The settings are written at start-up and read by every print call; relaxed
// atomics keep the filter two plain loads while staying race-free.
struct QZWLogState {
  std::atomic<uint32_t> outputs{0};
  std::atomic<uint32_t> moduleMask{0};
  std::atomic<int32_t> maxLevel{0};
  std::atomic<uint32_t> prefixFlags{0};
  std::atomic<int32_t> timeMode{0};
  int32_t memoryWords = 0;
  ByteCursor memory{};  // written from its start, never wrapped
  FILE* file = nullptr;
  UtilMutex userLock{};  // made by QZWLogEnableLock
  int32_t userLockMade = 0;
};

QZWLogState g_log;
// Guards the file handle and the memory buffer: concurrent lines must not
// corrupt the buffer, and a close must not free the stream under a writer.
std::mutex g_sinkLock;

bool PrefixOn() { return (g_log.prefixFlags.load(std::memory_order_relaxed) & 1u) != 0; }
int32_t TimeMode() { return g_log.timeMode.load(std::memory_order_relaxed); }

// Levels 1 and 2 always pass; others need their module's bit and a level
// within the maximum.
bool Passes(int32_t module, int32_t level) {
  if (level == 1 || level == 2) return true;
  return ((g_log.moduleMask.load(std::memory_order_relaxed) >> ((uint32_t)module & 31u)) & 1u) != 0 &&
         level <= g_log.maxLevel.load(std::memory_order_relaxed);
}

void CloseLogFileLocked() {
  if (g_log.file) {
    fflush(g_log.file);
    fclose(g_log.file);
    g_log.file = nullptr;
  }
}

void FreeMemoryLocked() { ByteCursorReset(1, &g_log.memory); }

// Reads the arguments that the format names, each with its own type, and
// keeps the low 32 bits of integers and pointers; texts and floating-point
// values are recorded as 0. Never reads more arguments than the format has.
int32_t CollectWords(const char* format, va_list args, uint32_t* words, int32_t maxWords) {
  int32_t n = 0;
  auto put = [&](uint32_t v) {
    if (n < maxWords) words[n] = v;
    n++;
  };
  for (const char* p = format; p && *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    if (*p == '\0') break;
    while (*p && strchr("-+ #0'", *p)) p++;
    if (*p == '*') { put((uint32_t)va_arg(args, int)); p++; }
    while (*p >= '0' && *p <= '9') p++;
    if (*p == '.') {
      p++;
      if (*p == '*') { put((uint32_t)va_arg(args, int)); p++; }
      while (*p >= '0' && *p <= '9') p++;
    }
    int len = 0;  // 0 int, 1 long, 2 long long, 3 size_t, 4 intmax, 5 ptrdiff, 6 long double
    if (*p == 'h') { p++; if (*p == 'h') p++; }
    else if (*p == 'l') { p++; len = 1; if (*p == 'l') { p++; len = 2; } }
    else if (*p == 'q') { p++; len = 2; }
    else if (*p == 'z') { p++; len = 3; }
    else if (*p == 'j') { p++; len = 4; }
    else if (*p == 't') { p++; len = 5; }
    else if (*p == 'L') { p++; len = 6; }
    switch (*p) {
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c':
        switch (len) {
          case 1: put((uint32_t)va_arg(args, long)); break;
          case 2: case 6: put((uint32_t)va_arg(args, long long)); break;
          case 3: put((uint32_t)va_arg(args, size_t)); break;
          case 4: put((uint32_t)va_arg(args, intmax_t)); break;
          case 5: put((uint32_t)va_arg(args, ptrdiff_t)); break;
          default: put((uint32_t)va_arg(args, int)); break;
        }
        break;
      case 'p': put((uint32_t)(uintptr_t)va_arg(args, void*)); break;
      case 's': case 'n': (void)va_arg(args, void*); put(0); break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        if (len == 6) (void)va_arg(args, long double);
        else (void)va_arg(args, double);
        put(0);
        break;
      default:
        // An unknown conversion: stop, as its argument type is unknown.
        return n;
    }
    if (*p == '\0') break;
  }
  return n;
}

void WriteFilePrefix(FILE* f) {
  time_t now = (time_t)(PlatClockWallMs() / 1000);
  struct tm tmv;
  localtime_r(&now, &tmv);
  fprintf(f, "%04d-%02d-%02d %02d:%02d:%02d ", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
          tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
}

// Log texts and dumps of them go only to user-only files (see
// PlatFileOpenPrivate); an existing file is emptied.
FILE* OpenPrivate(const char* native) {
  int fd = PlatFileOpenPrivate(native, PLAT_PRIVATE_TRUNCATE);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

}  // namespace

int32_t QZWLogWouldPass(int32_t module, int32_t level) { return Passes(module, level) ? 1 : 0; }

void QZWLogV(int32_t module, int32_t level, const char* format, va_list args) {
  if (!Passes(module, level)) return;
  QZWLogDispatch(module, level, format, args);
}

void QZWLog(int32_t module, int32_t level, const char* format, ...) {
  if (!Passes(module, level)) return;
  va_list args;
  va_start(args, format);
  QZWLogDispatch(module, level, format, args);
  va_end(args);
}

void QZWLogDispatch(int32_t, int32_t, const char* format, va_list args) {
  if (!format) return;
  uint32_t out = g_log.outputs.load(std::memory_order_relaxed);
  va_list copy;
  if (out & QZWLOG_OUT_CONSOLE) { va_copy(copy, args); QZWLog2Default(format, copy); va_end(copy); }
  if (out & QZWLOG_OUT_DEBUGGER) { va_copy(copy, args); QZWLog2Debugger(format, copy); va_end(copy); }
  if (out & QZWLOG_OUT_MEMORY) { va_copy(copy, args); QZWLog2Memory(format, copy); va_end(copy); }
  if (out & QZWLOG_OUT_FILE) { va_copy(copy, args); QZWLog2File(format, copy); va_end(copy); }
}

void QZWLog2Default(const char* format, va_list args) {
  if (PrefixOn() && TimeMode() == 1) {
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%ld ", (long)(PlatClockWallMs() / 1000));
    // One write per line keeps concurrent lines from splitting the prefix off.
    char buf[512];
    va_list copy;
    va_copy(copy, args);
    int len = vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (len < 0) return;
    if ((size_t)len < sizeof buf) {
      fprintf(stdout, "%s%s", prefix, buf);
      return;
    }
    fputs(prefix, stdout);
  }
  vfprintf(stdout, format, args);
}

// The debugger sink of this platform is standard error.
void QZWLog2Debugger(const char* format, va_list args) {
  // Short lines take one formatting pass; only a longer one is sized and
  // formatted again into a heap buffer.
  char local[256];
  va_list copy;
  va_copy(copy, args);
  int len = vsnprintf(local, sizeof local, format, copy);
  va_end(copy);
  if (len < 0) return;
  if ((size_t)len < sizeof local) {
    fputs(local, stderr);
    return;
  }
  char* buf = (char*)malloc((size_t)len + 1);
  if (!buf) return;
  vsnprintf(buf, (size_t)len + 1, format, args);
  fputs(buf, stderr);
  free(buf);
}

void QZWLog2Memory(const char* format, va_list args) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  int32_t words = g_log.memoryWords;
  size_t entry = (size_t)words * 4 + 8;
  if (!g_log.memory.data || (size_t)ByteCursorSpace(&g_log.memory) < entry) return;
  uint32_t w1 = 0, w2 = 0;
  if (PrefixOn()) {
    int64_t ms = PlatClockWallMs();
    if (TimeMode() == 0) {
      w1 = (uint32_t)((ms / 1000) % 60);
      w2 = (uint32_t)(ms % 1000);
    } else if (TimeMode() == 1) {
      w2 = (uint32_t)(ms / 1000);
    }
  }
  ByteCursorWriteU32BE(w1, &g_log.memory);
  ByteCursorWriteU32BE(w2, &g_log.memory);
  uint32_t argWords[64];
  int32_t maxWords = words < 64 ? words : 64;
  memset(argWords, 0, sizeof argWords);
  CollectWords(format, args, argWords, maxWords);
  for (int32_t i = 0; i < words; i++) ByteCursorWriteU32BE(i < maxWords ? argWords[i] : 0, &g_log.memory);
}

void QZWLog2File(const char* format, va_list args) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  FILE* f = g_log.file;
  if (!f) return;
  if (PrefixOn() && TimeMode() == 4) WriteFilePrefix(f);
  vfprintf(f, format, args);
  fflush(f);
}

int32_t QZWLogReset(void) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  CloseLogFileLocked();
  FreeMemoryLocked();
  g_log.memoryWords = 0;
  g_log.moduleMask = 0;
  g_log.maxLevel = 0;
  g_log.prefixFlags = 0;
  g_log.timeMode = 0;
  g_log.outputs = QZWLOG_OUT_CONSOLE;
  return 0;
}

int32_t QZWLogSetOutput(uint32_t bits) {
  g_log.outputs = bits;
  return 0;
}

int32_t QZWLogSetFile(const char* path) {
  g_log.outputs = QZWLOG_OUT_FILE;
  std::lock_guard<std::mutex> guard(g_sinkLock);
  CloseLogFileLocked();
  char native[4096];
  if (!path || !*path || PlatPathToNative(path, native, sizeof native) != 0) return UTIL_ERR_FAILED;
  // The log may hold device addresses and account names: user-only access.
  FILE* f = OpenPrivate(native);
  if (!f) return UTIL_ERR_FAILED;
  g_log.file = f;
  return 0;
}

int32_t QZWLogSetMemory(int32_t entryCount, int32_t wordsPerEntry) {
  if (entryCount < 0 || wordsPerEntry < 0) return UTIL_ERR_FAILED;
  std::lock_guard<std::mutex> guard(g_sinkLock);
  g_log.memoryWords = wordsPerEntry;
  g_log.outputs = QZWLOG_OUT_MEMORY;
  FreeMemoryLocked();
  int64_t bytes = (int64_t)entryCount * ((int64_t)wordsPerEntry + 2) * 4;
  if (bytes > INT32_MAX) return UTIL_ERR_FAILED;
  return ByteCursorInit(nullptr, 0, 0, (int32_t)bytes, &g_log.memory);
}

int32_t QZWLogUseDebugger(void) {
  g_log.outputs = QZWLOG_OUT_DEBUGGER;
  return 0;
}

uint32_t QZWLogSetModule(int32_t enable, int32_t module) {
  uint32_t bit = 1u << ((uint32_t)module & 31u);
  if (enable) return g_log.moduleMask.fetch_or(bit) | bit;
  return g_log.moduleMask.fetch_and(~bit) & ~bit;
}

int32_t QZWLogSetLevel(int32_t level) {
  g_log.maxLevel = level;
  return 0;
}

int32_t QZWLogSetTimePrefix(int32_t on) {
  if (on) g_log.prefixFlags.fetch_or(1u);
  else g_log.prefixFlags.fetch_and(~1u);
  return 0;
}

int32_t QZWLogSetTimeMode(int32_t mode) {
  g_log.timeMode = mode;
  return 0;
}

int32_t QZWLogEnableLock(int32_t on) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  if (on && !g_log.userLockMade) {
    if (!UtilMutexCreate(&g_log.userLock)) return UTIL_ERR_FAILED;
    g_log.userLockMade = 1;
  } else if (!on && g_log.userLockMade) {
    UtilMutexDestroy(&g_log.userLock);
    g_log.userLockMade = 0;
  }
  return 0;
}

int32_t QZWLogClose(void) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  CloseLogFileLocked();
  if (g_log.outputs.load() == QZWLOG_OUT_MEMORY) FreeMemoryLocked();
  return 0;
}

int32_t QZWLogSaveMemory(const char* path) {
  if (g_log.outputs.load() != QZWLOG_OUT_MEMORY || !path) return UTIL_ERR_FAILED;
  std::lock_guard<std::mutex> guard(g_sinkLock);
  CloseLogFileLocked();
  char native[4096];
  if (PlatPathToNative(path, native, sizeof native) != 0) return UTIL_ERR_FAILED;
  FILE* f = OpenPrivate(native);
  if (!f) return UTIL_ERR_FAILED;
  int32_t rc = 0;
  if (g_log.memory.data && ByteCursorWriteToFile(f, &g_log.memory) < 0) rc = -1;
  if (fclose(f) != 0) rc = -1;
  return rc;
}

int32_t QZWLogDumpMemory(const char* path) {
  if (g_log.outputs.load() != QZWLOG_OUT_MEMORY) return UTIL_ERR_FAILED;
  std::lock_guard<std::mutex> guard(g_sinkLock);
  FILE* out = stdout;
  if (path) {
    CloseLogFileLocked();
    char native[4096];
    if (PlatPathToNative(path, native, sizeof native) != 0) return UTIL_ERR_FAILED;
    out = OpenPrivate(native);
    if (!out) return UTIL_ERR_FAILED;
  }
  size_t words = (size_t)g_log.memoryWords;
  size_t entry = (words + 2) * 4;
  // Read through a second cursor over the written bytes, so that the writer
  // keeps its position and later entries follow these.
  ByteCursor reader;
  if (!g_log.memory.data || ByteCursorInit(g_log.memory.data, 0, g_log.memory.position, g_log.memory.position, &reader) != 0) {
    memset(&reader, 0, sizeof reader);  // nothing to read: an empty cursor
  }
  fprintf(out, "Memory Log Numbers = %lu\n", (unsigned long)((size_t)ByteCursorRemaining(&reader) / entry));
  while ((size_t)ByteCursorRemaining(&reader) >= entry) {
    uint32_t w1 = ByteCursorGetU32BE(&reader);
    uint32_t w2 = ByteCursorGetU32BE(&reader);
    fprintf(out, "Time = %d: %d; LogInfo = ", (int)w2, (int)w1);
    for (size_t i = 0; i < words; i++) fprintf(out, "%d, ", (int)ByteCursorGetU32BE(&reader));
    fprintf(out, "\n");
  }
  ByteCursorReset(1, &reader);
  if (path) fclose(out);
  else fflush(out);
  return 0;
}

void* QZWLogReserved(void) { return nullptr; }

void QZWLogNoOp(void) {}
