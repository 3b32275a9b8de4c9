// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "uninstall/uninstall_app.h"

#include "platform/plat_instance_lock.h"
#include "platform/plat_window_message.h"
#include "tests/uninstall/sandbox.h"
#include "tests/uninstall/scripted_dialogs.h"
#include "uninstall/uninstall_safe_delete.h"
#include "uninstall/uninstall_texts.h"

namespace {

using kit::UninstallSandbox;

// Runs CUninstallApp as the second stage with scripted answers in place of windows, and compares
// its end code, the transcript of dialogs and what is left in the sandbox. A test usually installs
// the product, starts dummy processes under the program's names, then calls Run with a script. A
// default script keeps a running tool and declines the confirmation, so a test that wants a
// removal must set those answers. NoPauseOps leaves out the waits between process steps but keeps
// the rest of the base class.
class NoPauseOps : public UninstallProcessOps {
 public:
  void SleepMs(unsigned) override {}
};

// Holds the sandbox and the started processes for one test. langId_ carries the language out of
// Run, whose app object is gone by the time the test looks.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.Set("LANG", "C");
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value from the developer's own
    // session would override the language that a test sets.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
  }
  void TearDown() override {
    for (int pid : started_) kit::EndChild(pid);
  }
  void Install() {
    box_.InstallFiles();
    box_.Register(UNINSTALL_PRODUCT_NAME, box_.install);
    box_.ToolRegistry();
  }
  // The pid is recorded before the wait, so TearDown ends the process even if it never shows up
  // properly. The wait lasts until the process table gives the expected path, compared in
  // canonical form; without it Run could look too early and miss the process.
  int Start(const std::string& exe) {
    int pid = kit::StartDummy(exe);
    started_.push_back(pid);
    EXPECT_TRUE(kit::Eventually([&] {
      PlatProcEntry e;
      return PlatProcTableRead(pid, &e) == 0 && e.exe == UninstallCanonicalPath(exe);
    }));
    return pid;
  }
  // Runs the second stage with the script; its transcript.
  int Run(const kit::DialogScript& script, std::vector<std::string>* lines = nullptr) {
    kit::ScriptedDialogs dialogs(script);
    CUninstallApp app(&dialogs, &ops_);
    char a0[] = "uninstall", a1[] = "/folder";
    char* argv[] = {a0, a1, nullptr};
    int end = app.InitInstance(2, argv);
    if (lines) *lines = dialogs.Transcript();
    langId_ = app.LangId();
    return end;
  }
  // Compares from the start of each line, so "confirm 144 1033" also matches a line that goes on
  // with the button captions.
  static bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }

  UninstallSandbox box_;
  NoPauseOps ops_;
  std::vector<int> started_;
  uint16_t langId_ = 0;
};

// Covers two refusals that show no dialog: no registration at all, and an install location equal
// to the home folder.
TEST_F(AppTest, NoUsableInstallLocationEndsSilently) {
  std::vector<std::string> lines;
  EXPECT_EQ(Run(kit::DialogScript{}, &lines), UNINSTALL_END_NO_INSTALLATION);  // no key at all
  EXPECT_TRUE(lines.empty());
  // The home folder as InstallLocation, holding the tool: refused, nothing touched.
  box_.InstallFiles();
  box_.Set("HOME", box_.install);
  box_.Register(UNINSTALL_PRODUCT_NAME, box_.install);
  // The script would confirm a removal, so if the home folder were accepted, the tool's file would
  // be gone and the last check would fail.
  kit::DialogScript yes;
  yes.confirm = UNINSTALL_DLG_OK;
  EXPECT_EQ(Run(yes, &lines), UNINSTALL_END_NO_INSTALLATION);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(kit::Exists(box_.install + "/" UNINSTALL_TOOL_EXE));
}

// Calls the steps directly instead of using Run, because the key has to vanish between choosing
// the product and checking it. The first check passes with the key in place; the second fails and
// shows the message.
TEST_F(AppTest, AnUnregisteredProductShowsString136) {
  Install();
  kit::ScriptedDialogs dialogs(kit::DialogScript{});
  CUninstallApp app(&dialogs, &ops_);
  ASSERT_TRUE(app.ChooseProduct());
  EXPECT_TRUE(app.CheckInstallation());
  ASSERT_EQ(UninstallRegDeleteTree(PLAT_REG_HKLM, UninstallProductKey(UNINSTALL_PRODUCT_NAME).c_str()), 0);
  EXPECT_FALSE(app.CheckInstallation());
  auto lines = dialogs.Transcript();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "message 1 96 1033 " + UninstallLoadString(136, 1033));
}

TEST_F(AppTest, ASecondUninstallerSaysItIsRunningAndTellsTheInstaller) {
  Install();
  int window = -1;
  // Listening starts before Run, so that the notice has a window to reach.
  ASSERT_EQ(PlatWindowMessageListen(UNINSTALL_INSTALLER_PROPERTY, &window), 0);
  // The test holds the lock itself, in the same process, and Run must still find it taken. It is
  // released after each half, and the second half takes it again with no window listening.
  ASSERT_EQ(PlatInstanceLockAcquire(UNINSTALL_MUTEX_NAME), 1);  // the first uninstaller
  kit::DialogScript yes;
  yes.confirm = UNINSTALL_DLG_OK;
  std::vector<std::string> lines;
  EXPECT_EQ(Run(yes, &lines), UNINSTALL_END_RUNNING);
  EXPECT_EQ(lines, (std::vector<std::string>{"system-message Uninstallation is running."}));
  PlatWindowMessage m;
  ASSERT_EQ(PlatWindowMessageReceive(window, 2000, &m), 1);
  EXPECT_EQ(m.message, 5157u);
  EXPECT_EQ(m.wParam, 0u);
  EXPECT_EQ(m.lParam, 514);
  EXPECT_EQ(m.flags, (uint32_t)PLAT_WINDOW_MESSAGE_ACTIVATE);
  PlatWindowMessageClose(UNINSTALL_INSTALLER_PROPERTY, window);
  EXPECT_EQ(PlatInstanceLockRelease(UNINSTALL_MUTEX_NAME), 0);
  EXPECT_TRUE(kit::Exists(box_.install + "/" UNINSTALL_TOOL_EXE));
  // Without an installer window the message still shows.
  ASSERT_EQ(PlatInstanceLockAcquire(UNINSTALL_MUTEX_NAME), 1);
  EXPECT_EQ(Run(yes, &lines), UNINSTALL_END_RUNNING);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(PlatInstanceLockRelease(UNINSTALL_MUTEX_NAME), 0);
}

TEST_F(AppTest, LanguageIniPicksTheTexts) {
  Install();
  // The file's text is read as hexadecimal: 0C07 is 12 * 256 + 7 = 3079, and 040C is 4 * 256 + 12
  // = 1036. A 0x prefix and a line end are accepted. Unreadable text gives 0 and English captions
  // without falling back to LANG, which counts only when the file is absent. 1031 is kept as the
  // language although the confirmation's captions are English.
  struct Case {
    const char* ini;  // null: no Language.ini
    const char* lang;
    uint16_t langId;
    const char* confirm;
  } cases[] = {
      {"0C07", "C", 3079, "confirm 96 3079 Deinstallieren/Abbrechen"},
      {"0xC07", "C", 3079, "confirm 96 3079 Deinstallieren/Abbrechen"},  // as the tool writes it
      {"0407", "C", 1031, "confirm 96 1031 Uninstall/Cancel"},  // not in the code tables
      {"040C\r\n", "C", 1036, "confirm 96 1036 Désinstaller/Annuler"},
      {"zz", "C", 0, "confirm 96 0 Uninstall/Cancel"},
      {nullptr, "fr_FR.UTF-8", 1036, "confirm 96 1036 Désinstaller/Annuler"},
      {nullptr, "C", 1033, "confirm 96 1033 Uninstall/Cancel"},
  };
  for (const auto& c : cases) {
    std::string ini = box_.data + "/Language.ini";
    // Removes the file of the case before, which would otherwise decide the language in the cases
    // that have none.
    unlink(ini.c_str());
    if (c.ini) kit::WriteText(ini, c.ini);
    box_.Set("LANG", c.lang);
    std::vector<std::string> lines;
    // The default script declines, so the installation is still there for the next case.
    EXPECT_EQ(Run(kit::DialogScript{}, &lines), UNINSTALL_END_DECLINED);
    EXPECT_EQ(langId_, c.langId);
    EXPECT_TRUE(Has(lines, c.confirm)) << c.confirm << " / " << (lines.empty() ? "" : lines.back());
  }
}

// The browser host and the server are stopped before the confirmation, so they are gone even
// though the user then declines; files and registration stay.
TEST_F(AppTest, DecliningLeavesEverythingInstalledButTheProcessesStopped) {
  Install();
  int host = Start(box_.install + "/H5/" UNINSTALL_BROWSER_HOST_EXE);
  int server = Start(box_.install + "/server/vms-server");
  // Written after the start, as the pid is not known earlier.
  kit::WriteText(box_.install + "/server/app.pid", std::to_string(server) + "\n");
  std::vector<std::string> lines;
  EXPECT_EQ(Run(kit::DialogScript{}, &lines), UNINSTALL_END_DECLINED);
  EXPECT_FALSE(Has(lines, "message"));  // the tool was not running: no question
  EXPECT_EQ(kit::Reaped(host), 1);
  EXPECT_EQ(kit::Reaped(server), 1);
  EXPECT_TRUE(kit::Exists(box_.install + "/" UNINSTALL_TOOL_EXE));
  EXPECT_TRUE(UninstallIsProductRegistered(UNINSTALL_PRODUCT_NAME));
}

// Keeping the tool ends the run before other processes are touched, so the host is still alive for
// the second run. There the answer is neither yes nor no: the flow goes on to the confirmation,
// stops the host and leaves the tool running.
TEST_F(AppTest, KeepingTheToolRunningEndsBeforeAnythingElse) {
  Install();
  int tool = Start(box_.install + "/" UNINSTALL_TOOL_EXE);
  int host = Start(box_.install + "/H5/" UNINSTALL_BROWSER_HOST_EXE);
  std::vector<std::string> lines;
  EXPECT_EQ(Run(kit::DialogScript{}, &lines), UNINSTALL_END_TOOL_KEPT);
  EXPECT_TRUE(Has(lines, "message 0 96 1033 " + UninstallLoadString(140, 1033)));
  EXPECT_EQ(kit::Reaped(tool, 0), 0);
  EXPECT_EQ(kit::Reaped(host, 0), 0);
  // Any other answer goes on without stopping the tool.
  kit::DialogScript other;
  other.toolRunning = UNINSTALL_DLG_OTHER;
  EXPECT_EQ(Run(other, &lines), UNINSTALL_END_DECLINED);
  EXPECT_EQ(kit::Reaped(tool, 0), 0);
  EXPECT_EQ(kit::Reaped(host), 1);
}

// Nothing is registered under the current product name, so the flow has to settle on the legacy
// one, with its own executable, key and data folder. Language.ini there gives 0C07, or 3079, which
// explains the German button in the transcript.
TEST_F(AppTest, TheLegacyProductIsStoppedAndRemovedThroughItsOwnKey) {
  box_.InstallFiles(UNINSTALL_LEGACY_TOOL_EXE);
  box_.Register(UNINSTALL_LEGACY_PRODUCT_NAME, box_.install);
  kit::WriteText(box_.appData + "/" UNINSTALL_LEGACY_DATA_SUBFOLDER "/Language.ini", "0C07");
  int tool = Start(box_.install + "/" UNINSTALL_LEGACY_TOOL_EXE);
  kit::DialogScript yes;
  yes.toolRunning = UNINSTALL_DLG_OK;
  yes.confirm = UNINSTALL_DLG_OK;
  std::vector<std::string> lines;
  EXPECT_EQ(Run(yes, &lines), UNINSTALL_END_REMOVED);
  EXPECT_EQ(langId_, 3079);
  EXPECT_EQ(kit::Reaped(tool), 1);
  EXPECT_FALSE(kit::Exists(box_.install));
  EXPECT_FALSE(UninstallIsProductRegistered(UNINSTALL_LEGACY_PRODUCT_NAME));
  EXPECT_TRUE(Has(lines, "done 0 Schließen"));
}

TEST_F(AppTest, ConfirmingRemovesTheInstallationBehindTheProgressDialog) {
  Install();
  box_.Shortcuts();
  int tool = Start(box_.install + "/" UNINSTALL_TOOL_EXE);
  kit::DialogScript yes;
  yes.toolRunning = UNINSTALL_DLG_OK;
  yes.confirm = UNINSTALL_DLG_OK;
  // A value other than the default 96 shows that the scale reaches both the confirmation and the
  // progress dialog.
  yes.dpi = 144;
  std::vector<std::string> lines;
  EXPECT_EQ(Run(yes, &lines), UNINSTALL_END_REMOVED);
  EXPECT_EQ(kit::Reaped(tool), 1);
  EXPECT_TRUE(Has(lines, "confirm 144 1033"));
  EXPECT_TRUE(Has(lines, "progress-dialog 144"));
  EXPECT_TRUE(Has(lines, "done 0 Close Uninstallation complete. Click Close to exit."));
  EXPECT_FALSE(kit::Exists(box_.install));
  EXPECT_FALSE(kit::Exists(box_.data));
  EXPECT_FALSE(UninstallIsProductRegistered(UNINSTALL_PRODUCT_NAME));
}

}  // namespace
