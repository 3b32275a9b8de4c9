/*
 * Runs the system information helpers both on the real machine and on a made-up one. The fixture
 * points the config, runtime and data folders into a temporary folder, and PlatSysSetFactsRoot
 * moves the reading of system facts there: left empty it brings out the fallback texts, filled
 * with files it gives exact answers. Other tests cover folder creation, the named mutex, autostart
 * entries and the keep-awake and timer requests. Several of these keep state for the whole
 * process, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/util_sysinfo.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/plat_autostart.h"
#include "tests/kit/full_match.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

class UtilSysinfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("ORVEX_DATA_HOME", (dir_ + "/data").c_str(), 1);
  }
  // The facts root outlives the fixture. Left in place, it would point later tests in this process
  // at a removed folder.
  void TearDown() override { PlatSysSetFactsRoot(nullptr); }
  // Must stay declared before dir_, which is initialised from it; members are built in the order
  // of declaration.
  kit::TempDir tmp_{"orvex-usys-"};
  std::string dir_ = tmp_.Path();
};

TEST_F(UtilSysinfoTest, ProgramAndSystemTexts) {
  char out[64];
  ASSERT_EQ(GetPlatformText(out), 0);
  EXPECT_STREQ(out, "x64");
  ASSERT_EQ(GetFileVersionText(out), 0);
  // This fallback is seen only while no version has been set, so the check has to come before
  // PlatSysSetFileVersion.
  EXPECT_STREQ(out, "Unknow Soft Version");
  ASSERT_EQ(PlatSysSetFileVersion("3.1.4.17"), 0);
  ASSERT_EQ(GetFileVersionText(out), 0);
  EXPECT_STREQ(out, "3.1.4");
  ASSERT_EQ(GetOsVersionText(out), 0);
  EXPECT_TRUE(kit::FullMatch(out, "[0-9]+\\.[0-9]+")) << out;
  ASSERT_EQ(GetOsBuildText(out), 0);
  EXPECT_TRUE(kit::FullMatch(out, "[0-9]+")) << out;
  ASSERT_EQ(GetOsNameText(out), 0);
  EXPECT_TRUE(kit::FullMatch(out, ".+ x(64|86)")) << out;

  // Without os-release and /proc: the stand-in texts.
  PlatSysSetFactsRoot(dir_.c_str());
  ASSERT_EQ(GetOsNameText(out), 0);
  EXPECT_TRUE(kit::FullMatch(out, "Unknow OS x(64|86)")) << out;
  char cpu[48];
  ASSERT_EQ(GetCpuBrandText(cpu), 0);
  EXPECT_STREQ(cpu, "Unknown");
  EXPECT_EQ(GetCpuLoadPercent(), 0);
  EXPECT_EQ(GetMemoryLoadPercent(), 0);
  SystemInfoWmi info;
  // The call reports failure but still fills the structure with fallback texts, so a caller can
  // show the fields either way.
  EXPECT_EQ(GetSystemInfoWmi(&info, 7), UTIL_ERR_FAILED);
  EXPECT_STREQ(info.processorName, "Unknown");
  EXPECT_STREQ(info.computer, "Unknown");
  EXPECT_STREQ(info.adapterNames[0], "Unknown");
  EXPECT_EQ(info.adapterCount, 1);
  char names[2][64];
  EXPECT_EQ(GetD3DAdapterNames(names, 2), UTIL_ERR_FAILED);
  EXPECT_STREQ(names[0], "Unknown");
  // The structure counts its one "Unknown" entry as an adapter, whereas this function counts
  // adapters found and gives 0.
  EXPECT_EQ(GetD3DAdapterCount(), 0);
}

TEST_F(UtilSysinfoTest, MachineFiguresAreInRange) {
  int a = GetCpuLoadPercent();
  int b = GetCpuLoadPercent();
  EXPECT_GE(a, 0);
  EXPECT_LE(a, 100);
  EXPECT_GE(b, 0);
  EXPECT_LE(b, 100);
  int mem = GetMemoryLoadPercent();
  // A running machine uses some memory, so 0 would mean that the figure could not be read, as
  // under the empty root above.
  EXPECT_GT(mem, 0);
  EXPECT_LE(mem, 100);
  EXPECT_GT(GetPhysicalMemoryMB(), 0);
  EXPECT_GT(GetProcessPagefileUsage(), 0u);
  EXPECT_GT(GetDiskTotalFreeBytes("/tmp"), 0u);
  EXPECT_EQ(GetDiskTotalFreeBytes("/no/such/folder"), 0u);
  EXPECT_EQ(GetDisplayScale(), 1.0f);
  int online = IsInternetConnected();
  EXPECT_TRUE(online == 0 || online == 1);
}

TEST_F(UtilSysinfoTest, SystemInfoFromCraftedFacts) {
  std::string sys = dir_ + "/sys/class";
  ASSERT_EQ(system(("mkdir -p '" + sys + "/dmi/id' '" + sys + "/drm/card0' '" + sys +
                    "/drm/card1' '" + dir_ + "/proc'")
                       .c_str()),
            0);
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // anything reads it.
  std::ofstream(sys + "/dmi/id/product_name") << "Box 9\n";
  std::ofstream(sys + "/dmi/id/sys_vendor") << "Maker\n";
  std::ofstream(dir_ + "/proc/cpuinfo") << "model name : Crafted CPU\n";
  PlatSysSetFactsRoot(dir_.c_str());
  SystemInfoWmi info;
  ASSERT_EQ(GetSystemInfoWmi(&info, SYSINFO_PROCESSOR | SYSINFO_COMPUTER | SYSINFO_ADAPTERS), 0);
  EXPECT_STREQ(info.processorName, "Crafted CPU");
  // The line ends of both files are stripped, and product name and vendor are joined in that
  // order.
  EXPECT_STREQ(info.computer, "Box 9, Maker");
  // One adapter for each of the folders card0 and card1 made above.
  EXPECT_EQ(info.adapterCount, 2);
  EXPECT_EQ(GetD3DAdapterCount(), 2);
}

TEST_F(UtilSysinfoTest, SpecialFolderIsMadeWithItsParents) {
  char out[260];
  ASSERT_EQ(GetSpecialFolderPath(out, "\\Korvat\\Orvex Config Tool\\", PLAT_CSIDL_APPDATA), 0);
  // The data folder from SetUp stands for PLAT_CSIDL_APPDATA. Backslashes become slashes, and the
  // leading one does not double the separator.
  EXPECT_EQ(std::string(out), dir_ + "/data/Korvat/Orvex Config Tool/");
  struct stat st;
  ASSERT_EQ(stat(out, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A folder that exists already counts as success.
  EXPECT_EQ(GetSpecialFolderPath(out, "\\Korvat\\Orvex Config Tool\\", PLAT_CSIDL_APPDATA), 0);
  EXPECT_EQ(GetSpecialFolderPath(nullptr, "", PLAT_CSIDL_APPDATA), UTIL_ERR_FAILED);
  EXPECT_EQ(GetSpecialFolderPath(out, "", 0x77), UTIL_ERR_FAILED);
  // The 300 letters alone exceed the 260 bytes of out.
  EXPECT_EQ(GetSpecialFolderPath(out, std::string(300, 'a').c_str(), PLAT_CSIDL_APPDATA), UTIL_ERR_FAILED);
  // A file in the way: the folder cannot be made.
  std::ofstream(dir_ + "/data/blocked") << "x";
  // The file blocked could only be written because the first call of this test had already made
  // the data folder.
  EXPECT_EQ(GetSpecialFolderPath(out, "/blocked/sub", PLAT_CSIDL_APPDATA), UTIL_ERR_FAILED);
}

TEST_F(UtilSysinfoTest, NamedMutexMarksTheFirstCopy) {
  // Asking also claims the name for this process, which is why the child below finds it taken.
  EXPECT_EQ(NamedMutexExists("Korvat Orvex Config Tool.exe"), 0);
  pid_t pid = fork();
  // The child leaves through _exit so that it does not run the test program's own exit handlers;
  // its exit status carries the answer.
  if (pid == 0) _exit(NamedMutexExists("Korvat Orvex Config Tool.exe"));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(UtilSysinfoTest, AutoStartSetReadAndCleared) {
  const char* name = "Korvat Orvex Config Tool";
  EXPECT_EQ(AutoStartValueExists(name), 0);
  std::string path = "/opt/" + std::string(195, 'p');  // 200 characters
  ASSERT_EQ(path.size(), 200u);
  ASSERT_EQ(SetAutoStartValue(name, path.c_str(), 1), 0);
  EXPECT_EQ(AutoStartValueExists(name), 1);
  char back[300];
  // Read back through the platform layer to see what was really stored: all 200 characters, with
  // none cut.
  ASSERT_EQ(PlatAutostartGet(name, back, sizeof back), 0);
  EXPECT_EQ(std::string(back), path);
  EXPECT_EQ(strlen(back), 200u);
  ASSERT_EQ(SetAutoStartValue(name, path.c_str(), 0), 0);
  EXPECT_EQ(AutoStartValueExists(name), 0);
  EXPECT_EQ(SetAutoStartValue(name, path.c_str(), 0), 0);  // nothing to remove

  // A program path too long for the 260-byte value does not count.
  std::string longPath = "/" + std::string(270, 'q');
  ASSERT_EQ(SetAutoStartValue(name, longPath.c_str(), 1), 0);
  // The path has 271 characters. Storing it succeeds, but reading it back into 260 bytes does not,
  // so the entry is reported as absent.
  EXPECT_EQ(AutoStartValueExists(name), 0);
}

TEST_F(UtilSysinfoTest, AutoStartReportsAFailedWrite) {
  // The config folder is a file: the entry cannot be written.
  std::ofstream(dir_ + "/config") << "not a folder";
  EXPECT_EQ(SetAutoStartValue("Korvat Orvex Config Tool", "/opt/tool", 1), UTIL_ERR_FAILED);
  EXPECT_EQ(AutoStartValueExists("Korvat Orvex Config Tool"), 0);
}

TEST_F(UtilSysinfoTest, KeepAwakeAndScreenSaverRequests) {
  // The return value is the state before the call. The first call therefore gives the initial
  // state, and the second gives what the first one set, so no earlier code in this process may
  // have called it.
  EXPECT_EQ(KeepSystemAwake(), 0x80000000u);
  EXPECT_EQ(PlatSysScreenSaverActive(), 0);
  EXPECT_EQ(KeepSystemAwake(), 0x80000043u);
  EnableScreenSaver();
  EXPECT_EQ(PlatSysScreenSaverActive(), 1);
  EXPECT_EQ(TimerBeginPeriod(1), 0);
  EXPECT_EQ(PlatSysTimerPeriodMs(), 1u);
  EXPECT_EQ(TimerEndPeriod(1), 0);
  // The one period begun was ended by the call before, so this end has no partner and answers 97.
  EXPECT_EQ(TimerEndPeriod(1), 97);
}

}  // namespace
