// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "uninstall/uninstall_worker.h"

#include <functional>
#include <map>

#include "platform/plat_autostart.h"
#include "platform/plat_shortcut.h"
#include "tests/uninstall/sandbox.h"
#include "tests/uninstall/scripted_dialogs.h"
#include "uninstall/uninstall_safe_delete.h"

namespace {

using kit::UninstallSandbox;

// The system's process calls, without the pauses.
class UnpausedWorkerOps : public UninstallProcessOps {
 public:
  // Adds up the requested pauses in place of sleeping, so the test does not wait and can still
  // check the total.
  void SleepMs(unsigned ms) override { paused += ms; }
  unsigned paused = 0;
};

// Checks what must be gone and what must still be there as each step is
// about to start.
class StepChecks : public UninstallProgressObserver {
 public:
  // Records the value before it runs the check, so percents shows the full order of the steps. A
  // value without a check is just recorded.
  void OnProgress(int percent, const std::string& status) override {
    percents.push_back(percent);
    statuses[percent] = status;
    auto it = checks.find(percent);
    if (it != checks.end()) it->second();
  }
  std::map<int, std::function<void()>> checks;
  std::vector<int> percents;
  std::map<int, std::string> statuses;
};

// Builds an installation in a sandbox with files, registry keys, shortcuts, data, an indexed
// recording and the autostart value, so that the steps of the worker have something to remove. The
// tests then run a worker on the folders resolved at the end of SetUp.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.InstallFiles();
    box_.Register(UNINSTALL_PRODUCT_NAME, box_.install);
    box_.ToolRegistry();
    links_ = box_.Shortcuts();
    kit::WriteText(box_.data + "/Language.ini", "0409");
    kit::WriteText(box_.data + "/config.db", "db");
    recording_ = box_.downloads + "/cam/rec";
    kit::WriteText(recording_ + ".inf", "i");
    kit::WriteText(recording_ + "0.dat", "d");
    kit::WriteText(box_.IndexPath(), UninstallSandbox::IndexRecord(1, 5, 10, recording_));
    ASSERT_EQ(PlatAutostartSet(UNINSTALL_RUN_VALUE, (box_.install + "/" UNINSTALL_TOOL_EXE).c_str()), 0);
    std::filesystem::create_directories(box_.appData + "/" UNINSTALL_COMPANY_FOLDER);
    folders_.install = UninstallCanonicalPath(box_.install);
    folders_.product = UNINSTALL_PRODUCT_NAME;
    ASSERT_TRUE(UninstallInitFolders(&folders_));
  }

  UninstallSandbox box_;
  std::vector<std::string> links_;
  std::string recording_;
  UninstallFolders folders_;
  UnpausedWorkerOps ops_;
};

// Compares with 1 because a plain conversion to bool would take any nonzero result, a negative one
// too, for an existing key.
bool Key(int hive, const std::string& key) {
  return PlatRegKeyExists(hive, UninstallSandbox::View32(key).c_str()) == 1;
}

TEST_F(WorkerTest, StepsRunInOrderBehindTheirProgressValues) {
  int tool = kit::StartDummy(box_.install + "/" UNINSTALL_TOOL_EXE);
  // Waits until the process table lists the child under the tool's name, since a worker that looks
  // earlier could miss the process it has to end.
  ASSERT_TRUE(kit::Eventually([&] {
    PlatProcEntry e;
    return PlatProcTableRead(tool, &e) == 0 && PlatProcExeName(e.exe) == UNINSTALL_TOOL_EXE;
  }));
  UninstallProcesses processes(folders_.install, UNINSTALL_TOOL_EXE, &ops_);
  UninstallWorker worker(folders_, &processes, &ops_);
  StepChecks steps;
  std::string uninstallKey = UninstallProductKey(UNINSTALL_PRODUCT_NAME);
  // A check runs when its value is reported, before the step that the value announces. The one at
  // 20 therefore finds the shortcuts gone, which is the work done between 5 and 20, and the
  // recording still there, which goes between 20 and 25.
  steps.checks[5] = [&] { EXPECT_EQ(kit::Reaped(tool), 1); };
  steps.checks[20] = [&] {
    for (const auto& l : links_) EXPECT_FALSE(kit::Exists(l)) << l;
    EXPECT_TRUE(kit::Exists(recording_ + ".inf"));
  };
  steps.checks[25] = [&] {
    EXPECT_FALSE(kit::Exists(recording_ + ".inf"));
    EXPECT_FALSE(kit::Exists(recording_ + "0.dat"));
    EXPECT_FALSE(kit::Exists(box_.IndexPath()));
    EXPECT_TRUE(Key(PLAT_REG_HKLM, uninstallKey));
  };
  steps.checks[30] = [&] {
    EXPECT_FALSE(Key(PLAT_REG_HKLM, uninstallKey));
    EXPECT_FALSE(Key(PLAT_REG_HKCU, UNINSTALL_USER_KEY));
    EXPECT_FALSE(Key(PLAT_REG_HKCR, UNINSTALL_CLASS_KEY));
    size_t size = 16;
    char buf[16];
    std::string run = UninstallSandbox::View32(UNINSTALL_RUN_KEY);
    // A missing value gives -2. The neighbouring value must still read with 0, which shows that
    // the step deletes the product's value and not the shared Run key.
    EXPECT_EQ(PlatRegGetValue(PLAT_REG_HKLM, run.c_str(), UNINSTALL_RUN_VALUE, nullptr, buf, &size), -2);
    // The size goes in by pointer and may have been changed by the lookup before, so it is set
    // again.
    size = sizeof buf;
    EXPECT_EQ(PlatRegGetValue(PLAT_REG_HKLM, run.c_str(), "Other Program", nullptr, buf, &size), 0);
    EXPECT_EQ(PlatAutostartGet(UNINSTALL_RUN_VALUE, buf, sizeof buf), -2);
    EXPECT_TRUE(kit::Exists(box_.install));
  };
  steps.checks[60] = [&] {
    EXPECT_FALSE(kit::Exists(box_.install));
    EXPECT_TRUE(kit::Exists(box_.data));
  };
  steps.checks[90] = [&] {
    EXPECT_FALSE(kit::Exists(box_.data));
    EXPECT_TRUE(kit::Exists(box_.appData + "/Korvat"));  // stays
    EXPECT_FALSE(kit::Exists(box_.appData + "/" UNINSTALL_COMPANY_FOLDER));  // it was empty
  };
  worker.Progress()->SetObserver(&steps);
  int unpins = PlatShortcutUnpinCount();
  worker.Run();
  // Run has finished the whole job when it returns, so the observer's lists can be read here
  // without waiting.
  EXPECT_EQ(steps.percents, (std::vector<int>{0, 1, 5, 20, 25, 30, 60, 90, 100}));
  EXPECT_EQ(steps.statuses[0], "Uninstallng");
  EXPECT_EQ(steps.statuses[100], "Uninstallation complete.");
  EXPECT_EQ(worker.Failures().size(), 0u);
  // The worker asks for one second of pauses in all.
  EXPECT_EQ(ops_.paused, 1000u);
  EXPECT_EQ(PlatShortcutUnpinCount(), unpins);  // no pin folder: the quick-launch link went instead
  kit::EndChild(tool);
}

// Runs the worker on its own thread with one step bound to fail. The failure must not end the run:
// the percentage still reaches 100, the install folder still goes, and the failure shows in the
// status, the count and the closing dialog.
TEST_F(WorkerTest, ThreadReportsCompletionAndAFailedStepSaysSo) {
  // A subkey under the Uninstall key: the key alone cannot be deleted.
  ASSERT_EQ(PlatRegCreateKey(PLAT_REG_HKLM,
                             UninstallSandbox::View32(UninstallProductKey(UNINSTALL_PRODUCT_NAME) + "\\Extra").c_str()),
            0);
  // A taskbar pin folder: the unpin is recorded instead of the link deleted.
  std::filesystem::create_directories(box_.appData + "/" UNINSTALL_QUICK_LAUNCH "/" UNINSTALL_TASKBAR_PINS);
  int unpins = PlatShortcutUnpinCount();
  UninstallProcesses processes(folders_.install, UNINSTALL_TOOL_EXE, &ops_);
  UninstallWorker worker(folders_, &processes, &ops_);
  kit::ScriptedDialogs dialogs(kit::DialogScript{});
  worker.Progress()->SetObserver(nullptr);
  ASSERT_EQ(worker.Start(&dialogs), 0);
  // Refused as long as the first thread has not been joined, whether or not it is done by now. The
  // second Join below is refused because the first has already collected the thread.
  EXPECT_EQ(worker.Start(&dialogs), -1);
  // DoneFailures is negative until the completion is reported, so "not finished" differs from
  // "finished with 0 failures".
  ASSERT_TRUE(kit::Eventually([&] { return dialogs.DoneFailures() >= 0; }, 10000));
  EXPECT_EQ(worker.Join(), 0);
  EXPECT_EQ(worker.Join(), -1);
  EXPECT_EQ(dialogs.DoneFailures(), 1);
  EXPECT_EQ(worker.Progress()->Status(), "Uninstallation finished with errors.");
  EXPECT_EQ(worker.Progress()->Percent(), 100);
  auto lines = dialogs.Transcript();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("could not be removed"), std::string::npos) << lines.back();
  EXPECT_EQ(PlatShortcutUnpinCount(), unpins + 1);
  char last[4096];
  ASSERT_EQ(PlatShortcutLastUnpin(last, sizeof last), 0);
  // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
  // rest of the link's name open.
  EXPECT_EQ(std::string(last).rfind(box_.temp + "/orvex-unpin-", 0), 0u) << last;
  EXPECT_FALSE(kit::Exists(last));  // the temporary link went again
  EXPECT_FALSE(kit::Exists(box_.install));
}

}  // namespace
