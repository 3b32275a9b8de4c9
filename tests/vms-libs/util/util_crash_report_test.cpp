#include <gtest/gtest.h>

#include "vms-libs/util/util_crash_report.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "tests/kit/local_time.h"
#include "platform/plat_clock.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

using kit::ReadFile;

// The file name of this test program, as the frames name its module.
std::string ProgramName() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

TEST(CrashFileName, FollowsThePattern) {
  const PlatCrashTime t = {2025, 1, 5, 13, 4, 9};
  struct Case {
    const char* path;
    const char* version;
    const char* expect;
  } cases[] = {
      {"/data/log\\crash.dmp", "3.1.4", "/data/log\\crash_x64_3.1.4_2025-01-05 13-04-09.dmp"},
      {"/data/log/crash.dmp", "", "/data/log/crash_x64_2025-01-05 13-04-09.dmp"},
      {"/data/log/crash.dmp", nullptr, "/data/log/crash_x64_2025-01-05 13-04-09.dmp"},
      {"/data/log/crash", "1", "/data/log/crash_x64_1_2025-01-05 13-04-09.dmp"},
      {"/data.d/log/crash", "1", "/data.d/log/crash_x64_1_2025-01-05 13-04-09.dmp"},
      {"C:\\utility.dmp", "2.0.1", "C:\\utility_x64_2.0.1_2025-01-05 13-04-09.dmp"},
      {"a.b.txt", "", "a.b_x64_2025-01-05 13-04-09.txt"},
  };
  for (const auto& c : cases) {
    char out[260];
    ASSERT_EQ(FormatCrashFileName(out, sizeof out, c.path, "x64", c.version, &t), 0) << c.path;
    EXPECT_STREQ(out, c.expect);
  }
  char small[20];
  EXPECT_EQ(FormatCrashFileName(small, sizeof small, "/data/log/crash.dmp", "x64", "", &t), UTIL_ERR_FAILED);
}

TEST(CrashText, ExceptionInfo) {
  CrashExceptionInfo info = {};
  info.signo = 11;
  info.code = 2;
  info.pc = 0x401A2B;
  CrashExceptionText t;
  FormatExceptionInfo(&t, &info);
  EXPECT_STREQ(t.code, "0000000B");
  EXPECT_STREQ(t.address, "00401A2B");
  EXPECT_STREQ(t.flags, "00000002");
  info.pc = 0;
  info.faultAddress = 0x7FFF12345678ull;
  FormatExceptionInfo(&t, &info);
  EXPECT_STREQ(t.address, "7FFF12345678");
  FormatExceptionInfo(&t, nullptr);
  EXPECT_STREQ(t.code, "N/A");
  EXPECT_STREQ(t.address, "N/A");
  EXPECT_STREQ(t.flags, "N/A");
}

TEST(CrashStack, WalkNamesTheModules) {
  void* frames[16];
  int n = PlatCrashCaptureFrames(frames, 16);
  ASSERT_GT(n, 1);
  static CallStackEntry list[16];
  int filled = WalkCallStack(list, 16, frames, n);
  ASSERT_EQ(filled, n);
  EXPECT_STRNE(list[0].moduleName, "N/A");
  EXPECT_STREQ(list[0].fileName, "N/A");
  EXPECT_STREQ(list[0].lineNumber, "N/A");
  EXPECT_EQ(WalkCallStack(list, 2, frames, n), 2);
  EXPECT_EQ(WalkCallStack(nullptr, 2, frames, n), 0);
}

__attribute__((noinline)) void FaultNow() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *(volatile int*)page = 1;
}

// The shell's set-up: a data folder, "log\\crash.dmp" in it, its version;
// then a crash at 2025-01-05 13:04:09 local time.
TEST(CrashReport, ACrashingChildLeavesItsReport) {
  kit::TempDir tmp("orvex-crashrep-");
  std::string data = tmp.Path() + "/";
  int64_t targetMs = kit::LocalTimeMs(2025, 1, 5, 13, 4, 9);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // 200 ms into the second, so the crash happens well inside it.
    PlatClockSetWallOffsetMs(targetMs + 200 - (PlatClockWallMs()));
    SetCrashVersion("3.1.4");
    if (SetCrashDumpPath((data + "log\\crash.dmp").c_str()) != 0) _exit(90);
    FaultNow();
    _exit(91);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  std::string report = ReadFile(data + "log/crash_x64_3.1.4_2025-01-05 13-04-09.dmp");
  ASSERT_FALSE(report.empty()) << "no report file";
  EXPECT_EQ(report.rfind("CrashInfo: \r\nErrorCode: 0000000B\r\npcAddress: ", 0), 0u) << report;
  EXPECT_NE(report.find("\r\nFlags: "), std::string::npos);
  size_t stack = report.find("CallStack: \r\n");
  ASSERT_NE(stack, std::string::npos);
  // The frames are named by module: the test program itself appears.
  std::string self = ProgramName();
  ASSERT_FALSE(self.empty());
  EXPECT_NE(report.find(self, stack), std::string::npos) << report;
  // Reports hold addresses and paths: readable by the user only.
  struct stat st;
  ASSERT_EQ(stat((data + "log/crash_x64_3.1.4_2025-01-05 13-04-09.dmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
