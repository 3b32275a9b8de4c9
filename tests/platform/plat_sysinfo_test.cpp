/*
 * Checks the system facts: special folders, operating system, processor, memory, route, display
 * adapters and machine model, and the requests that are only remembered. The fixture writes small
 * imitations of /etc, /proc and /sys into a temp folder, and PlatSysSetFactsRoot makes the calls
 * read from there, so the expected values do not depend on the machine. The folder test works
 * through environment variables instead, and the last test uses no files at all.
 */
#include <gtest/gtest.h>

#include "platform/plat_sysinfo.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/kit/temp_dir.h"
#include "platform/plat_result.h"

namespace {

class SysinfoTest : public ::testing::Test {
 protected:
  // The facts root is not tied to the fixture object, so it is cleared here; otherwise later tests
  // would go on reading from this test's folder.
  void TearDown() override { PlatSysSetFactsRoot(nullptr); }
  // rel must begin with a slash, as it is joined straight to the folder. Parent folders are made
  // first, because opening a stream does not create them.
  void Write(const std::string& rel, const std::string& text) {
    std::string path = dir_ + rel;
    std::string parent = path.substr(0, path.rfind('/'));
    ASSERT_EQ(system(("mkdir -p '" + parent + "'").c_str()), 0);
    std::ofstream(path) << text;
  }
  kit::TempDir tmp_{"orvex-sys-"};
  std::string dir_ = tmp_.Path();
};

TEST_F(SysinfoTest, SpecialFoldersFollowTheEnvironment) {
  setenv("HOME", dir_.c_str(), 1);
  setenv("ORVEX_DATA_HOME", (dir_ + "/data/").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", "/docs/here", 1);
  unsetenv("XDG_PICTURES_DIR");
  unsetenv("XDG_VIDEOS_DIR");
  setenv("XDG_CONFIG_HOME", (dir_ + "/conf").c_str(), 1);
  // Videos has no variable set, so its path comes from this file with $HOME filled in. Pictures is
  // in neither place and falls back to the Pictures folder in the home folder.
  Write("/conf/user-dirs.dirs", "# comment\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  // The extra 0x8000 bit must not change which folder is meant, and the trailing slash of
  // ORVEX_DATA_HOME is dropped from the answer.
  struct Case {
    int csidl;
    std::string expect;
  } cases[] = {
      {PLAT_CSIDL_APPDATA, dir_ + "/data"},
      {PLAT_CSIDL_LOCAL_APPDATA | 0x8000, dir_ + "/data"},
      {PLAT_CSIDL_PERSONAL, "/docs/here"},
      {PLAT_CSIDL_MYPICTURES, dir_ + "/Pictures"},
      {PLAT_CSIDL_MYVIDEO, dir_ + "/Filme"},
      {PLAT_CSIDL_PROFILE, dir_},
  };
  for (const auto& c : cases) {
    char out[512];
    ASSERT_EQ(PlatSysSpecialFolder(c.csidl, out, sizeof out), 0) << c.csidl;
    EXPECT_EQ(out, c.expect) << c.csidl;
  }
  char out[8];
  EXPECT_EQ(PlatSysSpecialFolder(0x77, out, sizeof out), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatSysSpecialFolder(PLAT_CSIDL_PROFILE, out, sizeof out), PLAT_ERR_FAILED);  // does not fit
  unsetenv("ORVEX_DATA_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SysinfoTest, FactsFromProcAndSys) {
  // One value is in double quotes and one in single quotes; both kinds must be stripped.
  Write("/etc/os-release", "ID=debian\nNAME=\"Debian GNU/Linux\"\nVERSION_ID='12'\n");
  Write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 3.00GHz\n");
  Write("/proc/stat", "cpu  100 0 50 800 50 0 0 0 0 0\ncpu0 1 2 3 4\n");
  Write("/proc/meminfo", "MemTotal:        2048000 kB\nMemFree: 10 kB\nMemAvailable:     512000 kB\n");
  Write("/proc/self/status", "VmData:\t  100 kB\nVmStk:\t  32 kB\n");
  Write("/proc/net/route", "Iface\tDestination\tGateway\tFlags\neth0\t00000000\t0101A8C0\t0003\n");
  Write("/sys/class/drm/card0/device/vendor", "0x8086\n");
  Write("/sys/class/drm/card0/device/device", "0x3e92\n");
  // This entry is a connector of card0 and no adapter of its own, so the adapter count below stays
  // 1.
  Write("/sys/class/drm/card0-HDMI-A-1/status", "connected\n");
  Write("/sys/class/dmi/id/product_name", "Box 9\n");
  Write("/sys/class/dmi/id/sys_vendor", "Maker\n");
  PlatSysSetFactsRoot(dir_.c_str());

  char text[64];
  ASSERT_EQ(PlatSysOsName(text, sizeof text), 0);
  EXPECT_STREQ(text, "Debian GNU/Linux");
  ASSERT_EQ(PlatSysParseOsRelease((dir_ + "/etc/os-release").c_str(), "VERSION_ID", text, sizeof text), 0);
  EXPECT_STREQ(text, "12");
  EXPECT_EQ(PlatSysParseOsRelease((dir_ + "/etc/os-release").c_str(), "NOPE", text, sizeof text), PLAT_ERR_FAILED);
  ASSERT_EQ(PlatSysCpuBrand(text, sizeof text), 0);
  EXPECT_STREQ(text, "Test CPU @ 3.00GHz");
  uint64_t idle = 0, total = 0;
  ASSERT_EQ(PlatSysCpuTimes(&idle, &total), 0);
  // Idle time is the idle and I/O wait columns, 800 + 50 = 850. The total is 100 + 50 + 800 + 50 =
  // 1000, from the summary line without the cpu0 line.
  EXPECT_EQ(idle, 850u);
  EXPECT_EQ(total, 1000u);
  uint64_t memTotal = 0, memAvail = 0;
  ASSERT_EQ(PlatSysMemory(&memTotal, &memAvail), 0);
  EXPECT_EQ(memTotal, 2048000ull * 1024);
  EXPECT_EQ(memAvail, 512000ull * 1024);
  // Data and stack are added, 100 + 32 = 132 kB, and turned into bytes.
  EXPECT_EQ(PlatSysProcessPrivateBytes(), 132u * 1024);
  EXPECT_EQ(PlatSysHasDefaultRoute(), 1);
  char names[4][64];
  ASSERT_EQ(PlatSysDisplayAdapters(names, 4), 1);
  EXPECT_STREQ(names[0], "card0 (0x8086:0x3e92)");
  char model[64], maker[64];
  ASSERT_EQ(PlatSysMachineModel(model, sizeof model, maker, sizeof maker), 0);
  EXPECT_STREQ(model, "Box 9");
  EXPECT_STREQ(maker, "Maker");
}

TEST_F(SysinfoTest, MissingFactsAreReportedAsMissing) {
  PlatSysSetFactsRoot(dir_.c_str());  // an empty folder
  char text[64];
  EXPECT_EQ(PlatSysOsName(text, sizeof text), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatSysCpuBrand(text, sizeof text), PLAT_ERR_FAILED);
  uint64_t a, b;
  EXPECT_EQ(PlatSysCpuTimes(&a, &b), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatSysMemory(&a, &b), PLAT_ERR_FAILED);
  // This call returns the amount itself, so missing data shows as 0 and not as an error code.
  EXPECT_EQ(PlatSysProcessPrivateBytes(), 0u);
  EXPECT_EQ(PlatSysHasDefaultRoute(), 0);
  EXPECT_EQ(PlatSysDisplayAdapters(nullptr, 0), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatSysMachineModel(text, sizeof text, text, sizeof text), PLAT_ERR_FAILED);
  uint64_t free = 0;
  EXPECT_EQ(PlatSysDiskFreeBytes("/no/such/folder", &free), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatSysDiskFreeBytes("/", &free), 0);
}

TEST(SysinfoRequests, AreRememberedNotApplied) {
  // Each call returns the state before it, so the value stored here comes back from the next call.
  // The first answers in this test hold only if nothing in the process made such requests earlier.
  EXPECT_EQ(PlatSysSetExecutionState(0x80000043u), 0x80000000u);
  EXPECT_EQ(PlatSysSetExecutionState(0x80000000u), 0x80000043u);
  EXPECT_EQ(PlatSysScreenSaverActive(), 1);
  PlatSysSetScreenSaverActive(0);
  EXPECT_EQ(PlatSysScreenSaverActive(), 0);
  EXPECT_EQ(PlatSysTimerPeriodMs(), 0u);
  EXPECT_EQ(PlatSysTimerBeginPeriod(5), 0);
  EXPECT_EQ(PlatSysTimerBeginPeriod(1), 0);
  // The smallest open request counts: with 5 and 1 open it is 1, and once 1 is ended it is 5
  // again. Ending 1 a second time matches no open request and gives 97.
  EXPECT_EQ(PlatSysTimerPeriodMs(), 1u);
  EXPECT_EQ(PlatSysTimerEndPeriod(1), 0);
  EXPECT_EQ(PlatSysTimerPeriodMs(), 5u);
  EXPECT_EQ(PlatSysTimerEndPeriod(1), 97);
  EXPECT_EQ(PlatSysTimerBeginPeriod(0), 97);
  unsigned v[4];
  EXPECT_EQ(PlatSysGetFileVersion(v), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatSysSetFileVersion("x"), PLAT_ERR_FAILED);
  ASSERT_EQ(PlatSysSetFileVersion("3.1.4.17"), 0);
  ASSERT_EQ(PlatSysGetFileVersion(v), 0);
  // Folds the four parts into one comparison: 3000 + 100 + 40 + 17 = 3157.
  EXPECT_EQ(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], 3000u + 100 + 40 + 17);
}

}  // namespace
