/*
 * Catches fatal signals, gathers the fault details and the call stack, and hands them to a report
 * routine before the signal takes its default action. PlatCrashInstall prepares in normal context
 * what the handler will need: the zone offset, the unwinder, the alternate stack and the routine.
 * The remaining functions are helpers for writing a report and for naming the code at an address.
 */
#include "platform/plat_crash.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>

#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "platform/plat_result.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const int kSignalCount = (int)(sizeof kSignals / sizeof kSignals[0]);

std::atomic<PlatCrashRoutine> g_routine{nullptr};
std::atomic<long> g_zoneOffsetSec{0};
std::atomic<int> g_inHandler{0};
// Holds the handlers found by the first install, in the order of kSignals; PlatCrashUninstall
// restores them by the same index.
struct sigaction g_previous[kSignalCount];
bool g_havePrevious = false;
// Static so it exists even when the thread's own stack is gone.
alignas(16) char g_altStack[256 * 1024];
PlatCrashInfo g_info;  // filled only inside the handler

// Reads the program counter from the saved machine context, whose layout depends on the processor;
// on other processors it is 0, meaning unknown.
uintptr_t PcOf(void* uc) {
  if (!uc) return 0;
  ucontext_t* u = (ucontext_t*)uc;
#if defined(__x86_64__)
  return (uintptr_t)u->uc_mcontext.gregs[REG_RIP];
#elif defined(__i386__)
  return (uintptr_t)u->uc_mcontext.gregs[REG_EIP];
#elif defined(__aarch64__)
  return (uintptr_t)u->uc_mcontext.pc;
#else
  (void)u;
  return 0;
#endif
}

void Handler(int signo, siginfo_t* si, void* uc) {
  int saved = errno;
  // A second fault while reporting: give up on the report, die as usual.
  if (g_inHandler.exchange(1) == 0) {
    // The record is static and not on the stack, and is cleared so that fields left unset read as
    // zero.
    memset(&g_info, 0, sizeof g_info);
    g_info.signo = signo;
    g_info.code = si ? si->si_code : 0;
    g_info.faultAddress = si ? (uintptr_t)si->si_addr : 0;
    g_info.pc = PcOf(uc);
    g_info.frameCount = backtrace(g_info.frames, PLAT_CRASH_MAX_FRAMES);
    PlatCrashRoutine r = g_routine.load();
    if (r) r(&g_info);
  }
  // SA_RESETHAND has put the default action back; the re-raised signal is
  // delivered when we return (a fault also repeats at its instruction).
  errno = saved;
  raise(signo);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long z, int* y, int* m, int* d) {
  // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of a counted year. For
  // 1970-01-01, z becomes 719468, which gives era 4, year of era 369 and day of year 306.
  z += 719468;
  // Eras are 400-year blocks of 146097 days; the adjustment rounds down for negative z, so doe is
  // never negative.
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long yy = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March as 0. Day 306 gives mp 10, which is January, and the year then
  // goes up by one, from 1969 to 1970.
  long mp = (5 * doy + 2) / 153;
  *d = (int)(doy - (153 * mp + 2) / 5 + 1);
  *m = (int)(mp < 10 ? mp + 3 : mp - 9);
  *y = (int)(yy + (*m <= 2));
}

}  // namespace

// localtime_r is not async-signal-safe, so the offset is looked up here in normal context and only
// the cached number is used by PlatCrashLocalTime. If the lookup fails, the earlier offset stays.
void PlatCrashRefreshZone(void) {
  time_t now = (time_t)(PlatClockWallMs() / 1000);
  struct tm tm;
  if (localtime_r(&now, &tm)) g_zoneOffsetSec.store(tm.tm_gmtoff);
}

int PlatCrashInstall(PlatCrashRoutine routine) {
  PlatCrashRefreshZone();
  // backtrace() loads the unwinder on first use; do that now, not in the
  // handler where loading a library is not safe.
  void* warm[2];
  backtrace(warm, 2);
  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  if (sigaltstack(&ss, nullptr) != 0) return PLAT_ERR_FAILED;
  // The routine is in place before the first handler is set, so a signal arriving during the loop
  // below already finds it.
  g_routine.store(routine);
  g_inHandler.store(0);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = Handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  // Only the first install saves the old handlers. A later one would find this file's own Handler
  // and save that as the previous one.
  bool first = !g_havePrevious;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction old;
    if (sigaction(kSignals[i], &sa, &old) != 0) return PLAT_ERR_FAILED;
    if (first) g_previous[i] = old;
  }
  g_havePrevious = true;
  return 0;
}

void PlatCrashUninstall(void) {
  // Without a completed install there is nothing saved to restore, so the signals are left alone.
  if (!g_havePrevious) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_havePrevious = false;
  g_routine.store(nullptr);
}

void PlatCrashLocalTime(PlatCrashTime* t) {
  if (!t) return;
  long long s = PlatClockWallMs() / 1000 + g_zoneOffsetSec.load();
  // Rounds down, so times before 1970 work too: s = -1 gives day -1 and a remainder of 86399,
  // which is 23:59:59.
  long days = (long)(s >= 0 ? s / 86400 : (s - 86399) / 86400);
  long rem = (long)(s - (long long)days * 86400);
  CivilFromDays(days, &t->year, &t->month, &t->day);
  t->hour = (int)(rem / 3600);
  t->minute = (int)(rem / 60 % 60);
  t->second = (int)(rem % 60);
}

int PlatCrashOpenReport(const char* path) {
  if (!path || !*path) return -1;
  return PlatFileOpenPrivate(path, PLAT_PRIVATE_TRUNCATE);
}

int PlatCrashWriteText(int fd, const char* text) {
  if (fd < 0 || !text) return PLAT_ERR_FAILED;
  return PlatFileWriteAll(fd, text, strlen(text));
}

void PlatCrashCloseReport(int fd) {
  if (fd >= 0) close(fd);
}

void PlatCrashWriteFrames(void* const* frames, int count, int fd) {
  if (fd >= 0 && frames && count > 0) backtrace_symbols_fd(frames, count, fd);
}

int PlatCrashCaptureFrames(void** frames, int max) {
  if (!frames || max <= 0) return 0;
  return backtrace(frames, max);
}

namespace {

// Copies at most size - 1 characters and always ends the text: "abcdef" into 4 bytes gives "abc".
// A null text gives an empty one.
void CopyCut(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  size_t i = 0;
  for (; text && i + 1 < size && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

}  // namespace

int PlatCrashLookupSymbol(const void* address, char* module, size_t moduleSize, char* function,
                          size_t functionSize) {
  // Both buffers are emptied first, so they hold valid text on the failure return as well.
  CopyCut(module, moduleSize, "");
  CopyCut(function, functionSize, "");
  Dl_info di;
  if (!address || !dladdr(address, &di)) return PLAT_ERR_FAILED;
  CopyCut(module, moduleSize, di.dli_fname);
  // dladdr leaves the symbol name null when no symbol matches; the call still succeeds with an
  // empty function text.
  CopyCut(function, functionSize, di.dli_sname);
  return 0;
}
