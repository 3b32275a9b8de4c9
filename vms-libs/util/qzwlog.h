// qzwlog: the one logging module of the program.
//
// Every line goes through QZWLog(module, level, format, ...). Levels 1
// (notice) and 2 (error) always pass; other levels pass only when the
// module's bit (module mod 32) is set in the module mask and the level is at
// most the maximum level. A rejected line costs two comparisons and is never
// formatted. Callers end their formats with "\n" themselves.
#pragma once
#include <stdarg.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QZWLOG_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define QZWLOG_PRINTF(f, a)
#endif

// Output bits.
enum QZWLogOutput {
  QZWLOG_OUT_CONSOLE = 1,   // standard output
  QZWLOG_OUT_MEMORY = 4,    // binary memory buffer
  QZWLOG_OUT_FILE = 8,      // log file
  QZWLOG_OUT_DEBUGGER = 16  // debugger sink (standard error here)
};

// Modules: the first argument of QZWLog. The bit (module mod 32) of the
// module mask enables a module's info and debug lines.
enum QZWLogModule {
  QZWLOG_MOD_GENERAL = 0,     // downloader, stash, NVRAM, executor and handler threads
  QZWLOG_MOD_COMM = 1,        // communication core; the shell's WebSocket link
  QZWLOG_MOD_DOWNLOADER = 2,  // the downloader's worker-thread creation
  QZWLOG_MOD_NET = 3,         // TCP, TLS and HTTP(S) clients, certificate checks
  QZWLOG_MOD_CRASH = 4,       // crash report writer
  QZWLOG_MOD_ENGINE = 6,      // app context, tasks, handlers, request classes, devices
  QZWLOG_MOD_HOST_CACHE = 9,  // host-name cache
  QZWLOG_MOD_STATISTICS = 10, // usage statistics
  QZWLOG_MOD_PROCESS = 12,    // process manager
  QZWLOG_MOD_TCP_SERVER = 16, // TCP server
  QZWLOG_MOD_NUMERIC = 18     // numeric order check
};

// Levels: the second argument of QZWLog.
enum QZWLogLevel {
  QZWLOG_NOTICE = 1,
  QZWLOG_ERROR = 2,
  QZWLOG_INFO = 3,
  QZWLOG_DEBUG = 4
};

// Print operations.
void QZWLog(int32_t module, int32_t level, const char* format, ...) QZWLOG_PRINTF(3, 4);
// 1 when a line of this module and level would be written, else 0: lets a
// caller skip costly preparation (masking, formatting) of a dropped line.
int32_t QZWLogWouldPass(int32_t module, int32_t level);
void QZWLogV(int32_t module, int32_t level, const char* format, va_list args) QZWLOG_PRINTF(3, 0);
void QZWLogDispatch(int32_t module, int32_t level, const char* format, va_list args) QZWLOG_PRINTF(3, 0);
void QZWLog2Default(const char* format, va_list args) QZWLOG_PRINTF(1, 0);
void QZWLog2Debugger(const char* format, va_list args) QZWLOG_PRINTF(1, 0);
void QZWLog2Memory(const char* format, va_list args) QZWLOG_PRINTF(1, 0);
void QZWLog2File(const char* format, va_list args) QZWLOG_PRINTF(1, 0);

// Settings (0 success, -1 failure).
int32_t QZWLogReset(void);
int32_t QZWLogSetOutput(uint32_t bits);
// Selects the file output alone; the file is created readable by the user only.
int32_t QZWLogSetFile(const char* path);
// Selects the memory output alone: entryCount entries of 8 + 4*wordsPerEntry bytes.
int32_t QZWLogSetMemory(int32_t entryCount, int32_t wordsPerEntry);
int32_t QZWLogUseDebugger(void);
// Returns the new module mask.
uint32_t QZWLogSetModule(int32_t enable, int32_t module);
int32_t QZWLogSetLevel(int32_t level);
int32_t QZWLogSetTimePrefix(int32_t on);
// 0: memory UTC second/ms; 1: console "%ld " seconds and memory seconds;
// 2: no prefix; 4: file local date and time "YYYY-MM-DD hh:mm:ss ".
int32_t QZWLogSetTimeMode(int32_t mode);
int32_t QZWLogEnableLock(int32_t on);
int32_t QZWLogClose(void);
int32_t QZWLogSaveMemory(const char* path);
// Text dump of the memory buffer to path, or to standard output when null.
int32_t QZWLogDumpMemory(const char* path);
void* QZWLogReserved(void);
void QZWLogNoOp(void);


// Dumps: each piece is one QZWLog call with the given module and level.
// Bits run from bit 0 to bit 7 of each byte.
void QZWLogDumpBits(int32_t module, int32_t level, int32_t byteCount, const void* data);
void QZWLogDumpBitRows(int32_t module, int32_t level, int32_t rowBytes, int32_t rows, const void* data);
void QZWLogDumpBitmap(int32_t module, int32_t level, int32_t rowBits, int32_t rows, const void* data);
void QZWLogDumpBitChars(int32_t module, int32_t level, int32_t byteCount, const void* data);
void QZWLogDumpBytes(int32_t module, int32_t level, int32_t count, const void* data);
void QZWLogDumpByteRows(int32_t module, int32_t level, int32_t rowBytes, int32_t rows, const void* data);
void QZWLogDumpCharmap(int32_t module, int32_t level, int32_t rowBytes, int32_t rows, const void* data);
