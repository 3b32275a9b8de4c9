/*
 * Checks how the uninstaller reads a server pid and which processes it ends. The parser is tested
 * on plain strings; matching, retry count and waits run against FakeOps, whose table shrinks as
 * kills arrive, so no real process or clock is involved. The ServerPidFile tests then start real
 * child programs and use the real UninstallProcessOps, telling an ended child from a surviving one
 * with kit::Reaped.
 */
#include <gtest/gtest.h>

#include "uninstall/uninstall_processes.h"

#include <signal.h>
#include <unistd.h>

#include "platform/plat_proc_table.h"
#include "tests/uninstall/sandbox.h"
#include "uninstall/uninstall_names.h"
#include "uninstall/uninstall_safe_delete.h"

namespace {

using kit::UninstallSandbox;

// A line end, \n or \r\n, closes the number and what follows it is ignored: "4711\nrest" gives
// 4711, while "4711\r" and "4711 " give -1. Ids 0 and 1 are refused and 2 is the lowest taken.
// Nine digits still pass; a tenth makes the text invalid.
TEST(ServerPid, OnlyAPlainDecimalNumberIsAPid) {
  struct Case {
    const char* text;
    int pid;
  } cases[] = {
      {"4711", 4711},   {"4711\n", 4711},  {"4711\r\n", 4711}, {"4711\nrest", 4711},
      {"123456789", 123456789},
      {"1234567890", -1},           // not cut to its first nine digits
      {"", -1},        {"\n", -1},   {"0", -1},  {"1", -1},  {"2", 2},
      {"-5", -1},      {" 4711", -1}, {"4711 ", -1}, {"47a1", -1}, {"0x12", -1},
      {"4711\r", -1},  {"4711 /F & calc", -1}, {"1 /IM explorer.exe", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(UninstallParseServerPid(c.text), c.pid) << c.text;
}

// Process calls that record instead of acting, over a table of the test's
// making.
class FakeOps : public UninstallProcessOps {
 public:
  int Snapshot(std::vector<PlatProcEntry>* t) override {
    *t = table;
    return 0;
  }
  // Returns 0 even when the entry stays, so a caller learns of a survivor from the next Snapshot,
  // not from this result.
  int Kill(int pid) override {
    kills.push_back(pid);
    if (killable) Remove(pid);
    return 0;
  }
  // Removes the named pid alone and ignores killable; children are not modelled.
  int KillTree(int pid) override {
    trees.push_back(pid);
    Remove(pid);
    return 0;
  }
  int WaitGone(int, int) override { return 1; }
  // Adds up the waits instead of sleeping, which lets a test assert the exact total.
  void SleepMs(unsigned ms) override { slept += ms; }
  // Equals the default uid in Entry, so an entry belongs to the user unless a test passes another
  // uid.
  unsigned UserId() override { return 1000; }

  void Remove(int pid) {
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i].pid == pid) {
        table.erase(table.begin() + (long)i);
        return;
      }
  }
  static PlatProcEntry Entry(int pid, const std::string& exe, unsigned uid = 1000) {
    PlatProcEntry e;
    e.pid = pid;
    e.ppid = 1;
    e.uid = uid;
    e.state = 'S';
    e.exe = exe;
    return e;
  }

  std::vector<PlatProcEntry> table;
  std::vector<int> kills, trees;
  bool killable = true;
  unsigned slept = 0;
};

TEST(StopProcesses, OnlyTheUsersProcessesInsideTheInstallFolderMatch) {
  FakeOps ops;
  const std::string in = "/opt/Orvex";
  ops.table = {FakeOps::Entry(10, "/usr/bin/" UNINSTALL_TOOL_EXE),      // same name elsewhere
               FakeOps::Entry(11, in + "/" UNINSTALL_TOOL_EXE, 0),      // another user's
               FakeOps::Entry(12, "/opt/OrvexOther/" UNINSTALL_TOOL_EXE),  // a sibling folder
               FakeOps::Entry(13, in + "/ORVEX-CONFIG-TOOL"),                  // case ignored in the name
               FakeOps::Entry(14, in + "/H5/" UNINSTALL_BROWSER_HOST_EXE),
               FakeOps::Entry(15, in + "/H5/" UNINSTALL_BROWSER_HOST_EXE),
               FakeOps::Entry(16, "")};                                     // unreadable
  UninstallProcesses p(in, UNINSTALL_TOOL_EXE, &ops);
  int pid = 0;
  EXPECT_TRUE(p.IsConfigToolRunning());
  ASSERT_TRUE(p.FindProcessByName(UNINSTALL_TOOL_EXE, &pid));
  // Entries 10 to 12 come first in the table and carry the name, yet are passed over for their
  // folder or owner.
  EXPECT_EQ(pid, 13);
  p.StopConfigTool();
  p.StopBrowserHost();
  EXPECT_EQ(ops.kills, (std::vector<int>{13, 14, 15}));  // one per attempt
  // A wait of 100 ms follows each of the three kills: one for the tool, two for the hosts.
  EXPECT_EQ(ops.slept, 300u);
  EXPECT_FALSE(p.IsConfigToolRunning());
}

TEST(StopProcesses, AProcessThatWillNotEndIsTriedAHundredTimes) {
  FakeOps ops;
  ops.killable = false;
  ops.table = {FakeOps::Entry(20, "/opt/Orvex/H5/" UNINSTALL_BROWSER_HOST_EXE)};
  UninstallProcesses p("/opt/Orvex", UNINSTALL_TOOL_EXE, &ops);
  p.StopBrowserHost();
  EXPECT_EQ(p.LastAttempts(), 100);
  EXPECT_EQ(ops.kills.size(), 100u);
  // 100 attempts have 99 gaps of 100 ms, 9900 ms together.
  EXPECT_EQ(ops.slept, 99u * 100u);  // no wait after the last attempt
}

TEST(StopProcesses, WorkerStopEndsTheToolWithItsTree) {
  FakeOps ops;
  ops.table = {FakeOps::Entry(30, "/opt/Orvex/" UNINSTALL_TOOL_EXE),
               FakeOps::Entry(31, "/opt/Orvex/" UNINSTALL_TOOL_EXE),
               FakeOps::Entry(32, "/elsewhere/" UNINSTALL_TOOL_EXE)};
  // The worker always names the current tool, also for the legacy product.
  UninstallProcesses p("/opt/Orvex", "Orvex Configuration Tools.exe", &ops);
  p.KillConfigTool();
  // The ids land in trees, so this stop goes through KillTree where StopConfigTool uses Kill; 32
  // has the right name in the wrong folder.
  EXPECT_EQ(ops.trees, (std::vector<int>{30, 31}));
}

class ServerPidFile : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.InstallFiles();
    // The kernel reports a program under its resolved path, so the folder to match against must be
    // resolved too.
    folder_ = UninstallCanonicalPath(box_.install);
  }
  void TearDown() override {
    // Also ends the children a test expects to survive, and runs after a failed assertion too.
    for (int pid : started_) kit::EndChild(pid);
  }
  int Start(const std::string& exe) {
    int pid = kit::StartDummy(exe);
    started_.push_back(pid);
    return pid;
  }
  void WritePid(const std::string& text) { kit::WriteText(box_.install + "/server/app.pid", text); }
  UninstallSandbox box_;
  std::string folder_;
  std::vector<int> started_;
  UninstallProcessOps ops_;
};

TEST_F(ServerPidFile, TheLocalServerNamedInAppPidIsEnded) {
  int server = Start(box_.install + "/server/vms-server");
  WritePid(std::to_string(server) + "\r\n");
  UninstallProcesses(folder_, UNINSTALL_TOOL_EXE, &ops_).StopServerByPid();
  EXPECT_EQ(kit::Reaped(server), 1);
}

TEST_F(ServerPidFile, APidOfAnUnrelatedProcessIsLeftRunning) {
  kit::TempDir elsewhere("orvex-other-");
  // Carries the same program name as the server in the test above, so only its folder sets it
  // apart.
  int unrelated = Start(elsewhere.Path() + "/vms-server");
  struct Case {
    std::string text;
  } cases[] = {{std::to_string(unrelated)},
               {std::to_string((int)getpid())},
               {"1"},
               {std::to_string(unrelated) + " /T"}};
  // The second case names the test's own process, so a wrong kill would end the run itself. The
  // last puts text after a valid number, which the parser refuses as a whole.
  for (const auto& c : cases) {
    WritePid(c.text);
    UninstallProcesses(folder_, UNINSTALL_TOOL_EXE, &ops_).StopServerByPid();
    EXPECT_EQ(kit::Reaped(unrelated, 0), 0) << c.text;
  }
  // No pid file: nothing happens.
  unlink((box_.install + "/server/app.pid").c_str());
  UninstallProcesses(folder_, UNINSTALL_TOOL_EXE, &ops_).StopServerByPid();
  EXPECT_EQ(kit::Reaped(unrelated, 0), 0);
}

TEST_F(ServerPidFile, RealToolAndHostProcessesAreStopped) {
  int tool1 = Start(box_.install + "/" UNINSTALL_TOOL_EXE);
  int tool2 = Start(box_.install + "/" UNINSTALL_TOOL_EXE);
  int host = Start(box_.install + "/H5/" UNINSTALL_BROWSER_HOST_EXE);
  kit::TempDir elsewhere("orvex-other-");
  // Must outlive both stops, as it has the tool's name but lies outside the install folder.
  int sameName = Start(elsewhere.Path() + "/" UNINSTALL_TOOL_EXE);
  // Wait until the kernel shows the copies under their own paths.
  ASSERT_TRUE(kit::Eventually([&] {
    PlatProcEntry e;
    return PlatProcTableRead(tool2, &e) == 0 && PlatProcExeName(e.exe) == UNINSTALL_TOOL_EXE &&
           PlatProcTableRead(host, &e) == 0 && !e.exe.empty();
  }));
  // Searching before the copies show their own paths could match nothing, hence the wait first.
  UninstallProcesses p(folder_, UNINSTALL_TOOL_EXE, &ops_);
  EXPECT_TRUE(p.IsConfigToolRunning());
  p.StopConfigTool();
  p.StopBrowserHost();
  EXPECT_EQ(kit::Reaped(tool1), 1);
  EXPECT_EQ(kit::Reaped(tool2), 1);
  EXPECT_EQ(kit::Reaped(host), 1);
  EXPECT_FALSE(p.IsConfigToolRunning());
  EXPECT_EQ(kit::Reaped(sameName, 0), 0);
}

}  // namespace
