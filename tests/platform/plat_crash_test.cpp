#include <gtest/gtest.h>

#include "platform/plat_crash.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/plat_clock.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "platform/plat_result.h"

namespace {

char g_reportPath[256];

// Report routine of the child: what a real one writes, by the safe helpers.
void Report(const PlatCrashInfo* info) {
  int fd = PlatCrashOpenReport(g_reportPath);
  char line[64];
  char* p = line;
  const char* s = "signal ";
  while (*s) *p++ = *s++;
  int v = info->signo;
  if (v >= 10) *p++ = (char)('0' + v / 10);
  *p++ = (char)('0' + v % 10);
  *p++ = '\n';
  *p = 0;
  PlatCrashWriteText(fd, line);
  PlatCrashWriteFrames(info->frames, info->frameCount, fd);
  PlatCrashCloseReport(fd);
}

__attribute__((noinline)) void Crash(int how) {
  switch (how) {
    case SIGSEGV: {
      // A real fault: a store to a page without access.
      void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *(volatile int*)page = 1;
      break;
    }
    case SIGABRT: abort();
    default: raise(how);
  }
}

using kit::ReadFile;

TEST(PlatCrash, EachFatalSignalWritesAReportAndStillEndsTheProcess) {
  kit::TempDir tmp("orvex-crash-");
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    snprintf(g_reportPath, sizeof g_reportPath, "%s/report-%d.txt", tmp.Path().c_str(), sig);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Installed after any sanitizer's handlers, so ours are the ones run.
      if (PlatCrashInstall(Report) != 0) _exit(90);
      Crash(sig);
      _exit(91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    std::string text = ReadFile(g_reportPath);
    EXPECT_EQ(text.rfind("signal " + std::to_string(sig) + "\n", 0), 0u) << text;
    // backtrace_symbols_fd lines: module(function+offset)[address].
    size_t frames = 0;
    for (size_t at = text.find("[0x"); at != std::string::npos; at = text.find("[0x", at + 1)) ++frames;
    EXPECT_GE(frames, 3u) << text;
  }
}

TEST(PlatCrash, SymbolLookupNamesModuleAndFunction) {
  void* address = dlsym(RTLD_DEFAULT, "getpid");
  ASSERT_NE(address, nullptr);
  char module[256], function[64];
  ASSERT_EQ(PlatCrashLookupSymbol(address, module, sizeof module, function, sizeof function), 0);
  EXPECT_NE(strstr(module, "libc"), nullptr) << module;
  // The C library may name it by an alias (__getpid): the name leads back.
  ASSERT_NE(function[0], 0);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, function), address) << function;
  // Texts are cut to their buffers; either may be left out.
  char small[4];
  ASSERT_EQ(PlatCrashLookupSymbol(address, nullptr, 0, small, sizeof small), 0);
  EXPECT_EQ(std::string(function, 3), small);
  // No module holds these.
  strcpy(function, "stale");
  EXPECT_EQ(PlatCrashLookupSymbol(nullptr, module, sizeof module, function, sizeof function), PLAT_ERR_FAILED);
  EXPECT_STREQ(function, "");
  EXPECT_EQ(PlatCrashLookupSymbol((void*)16, module, sizeof module, nullptr, 0), PLAT_ERR_FAILED);
  EXPECT_STREQ(module, "");
}

TEST(PlatCrash, LocalTimeFollowsTheWallClock) {
  PlatClockSetWallOffsetMs(0);
  PlatCrashRefreshZone();
  PlatCrashTime a;
  PlatCrashLocalTime(&a);
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  EXPECT_EQ(a.year, tm.tm_year + 1900);
  EXPECT_EQ(a.month, tm.tm_mon + 1);
  EXPECT_EQ(a.day, tm.tm_mday);
  // 2024-02-29 23:59:58 UTC, a leap day, with the zone offset taken out.
  // Aimed a second short of midnight: the clock read above is whole
  // seconds, and a loaded machine may run on for a second before the read
  // below, which must not land on the next day.
  int64_t target = 1709251198;
  PlatClockSetWallOffsetMs((target - now) * 1000 - tm.tm_gmtoff * 1000);
  PlatCrashTime b;
  PlatCrashLocalTime(&b);
  PlatClockSetWallOffsetMs(0);
  EXPECT_EQ(b.year, 2024);
  EXPECT_EQ(b.month, 2);
  EXPECT_EQ(b.day, 29);
  EXPECT_EQ(b.hour, 23);
  EXPECT_EQ(b.minute, 59);
  EXPECT_GE(b.second, 58);
}

}  // namespace
