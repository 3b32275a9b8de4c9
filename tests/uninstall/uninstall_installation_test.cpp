// The uninstaller against an installation made the way the README installs
// the tool: `cmake --install` of this build tree into a temporary prefix
// (its entries written by the installer's stand-in), then the uninstall
// flow with scripted dialogs. Nothing of the installation may be left, and
// nothing beside it touched.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/plat_autostart.h"
#include "platform/plat_desktop_entry.h"
#include "platform/plat_install_names.h"
#include "platform/plat_process.h"
#include "tests/kit/eventually.h"
#include "tests/kit/read_file.h"
#include "tests/uninstall/sandbox.h"
#include "uninstall/uninstall_registry.h"

namespace {

namespace fs = std::filesystem;
using kit::UninstallSandbox;

// Every path under root, folders with a trailing '/'.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string p = it->path().string().substr(root.size());
    out.insert(it->is_directory() && !it->is_symlink() ? p + "/" : p);
  }
  return out;
}

// Runs a program to its end with a bound; its exit code, or -1.
int RunToEnd(const std::string& program, std::vector<std::string> args, int timeoutMs) {
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  int pid = 0;
  if (PlatProcessSpawn(program.c_str(), argv.data(), (int)argv.size(), &pid) != 0) return -1;
  int code = -1, crashed = -1;
  if (PlatProcessWait(pid, timeoutMs, &code, &crashed) != 1) {
    PlatProcessKill(pid);
    PlatProcessWait(pid, 5000, &code, &crashed);
    return -1;
  }
  return crashed == 0 ? code : -1;
}

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* peers = getenv("ORVEX_TEST_PEERS");
    uninstaller_ = std::string(peers ? peers : ".") + "/uninstall_scripted";
    ASSERT_TRUE(kit::Exists(uninstaller_)) << "test variant not built: " << uninstaller_;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    box_.Set("XDG_DATA_HOME", box_.root() + "/share");
    box_.Set("ORVEX_UNINSTALL_SCRIPT", box_.root() + "/script");
    box_.Set("ORVEX_UNINSTALL_TRANSCRIPT", box_.root() + "/transcript");
    box_.Set("LANG", "C");
    prefix_ = box_.root() + "/prefix";
    folder_ = prefix_ + "/" PLAT_INSTALL_PREFIX_FOLDER;
  }

  // cmake --install of this build tree; its output goes to a log file.
  void Install() {
    const std::string log = box_.root() + "/install.log";
    box_.Set("ORVEX_INSTALL_AUTOSTART", "1");
    const int rc = RunToEnd("/bin/sh",
                            {"-c", "exec \"$0\" --install \"$1\" --prefix \"$2\" >\"$3\" 2>&1", ORVEX_CMAKE_COMMAND,
                             ORVEX_BUILD_DIR, prefix_, log},
                            120000);
    ASSERT_EQ(rc, 0) << kit::ReadFile(log);
  }

  UninstallSandbox box_;
  std::string uninstaller_, prefix_, folder_;
};

TEST_F(Installation, CmakeInstallLaysOutTheFolderAndTheUninstallerRemovesAllOfIt) {
  // Beside the installation: files of others under the same prefix and in
  // the same folders as its entries, which must stay.
  kit::WriteText(prefix_ + "/lib/other-program/keep", "k");
  kit::WriteText(prefix_ + "/bin/keep", "k");
  kit::WriteText(box_.root() + "/share/applications/other.desktop", "[Desktop Entry]\n");
  ASSERT_EQ(PlatAutostartSet("Other Program", "/usr/bin/true"), 0);
  const std::set<std::string> before = Tree(box_.root());
  Install();

  // The layout the tool and the uninstaller rely on.
  for (const char* part : {PLAT_INSTALL_TOOL_PROGRAM, PLAT_INSTALL_UNINSTALL_PROGRAM,
                           PLAT_INSTALL_SERVER_FOLDER "/" PLAT_INSTALL_SERVER_START,
                           PLAT_INSTALL_SERVER_FOLDER "/" PLAT_INSTALL_SERVER_PROGRAM,
                           PLAT_INSTALL_SERVER_FOLDER "/webapp/index.html",
                           PLAT_INSTALL_HOST_FOLDER "/" PLAT_INSTALL_HOST_PROGRAM,
                           PLAT_INSTALL_LICENSES_FOLDER "/index.html"}) {
    EXPECT_TRUE(kit::Exists(folder_ + "/" + part)) << part;
  }
  EXPECT_EQ(access((folder_ + "/" PLAT_INSTALL_SERVER_FOLDER "/" PLAT_INSTALL_SERVER_START).c_str(), X_OK), 0);
  const std::string licences = kit::ReadFile(folder_ + "/" PLAT_INSTALL_LICENSES_FOLDER "/index.html");
  EXPECT_NE(licences.find("OpenSSL"), std::string::npos) << licences;
  // What the installation left in the system.
  std::string location;
  ASSERT_TRUE(UninstallReadInstallLocation(PLAT_INSTALL_PRODUCT_NAME, &location));
  EXPECT_EQ(location, folder_);
  char dir[4096];
  ASSERT_EQ(PlatDesktopEntryDir(dir, sizeof dir), 0);
  const std::string entry = std::string(dir) + "/" PLAT_INSTALL_DESKTOP_ENTRY;
  EXPECT_NE(kit::ReadFile(entry).find("Exec=\"" + folder_ + "/" PLAT_INSTALL_TOOL_PROGRAM "\""), std::string::npos)
      << kit::ReadFile(entry);
  // The entry names an icon the installation holds: a PNG image.
  const std::string entryText = kit::ReadFile(entry);
  const size_t iconKey = entryText.find("\nIcon=");
  ASSERT_NE(iconKey, std::string::npos) << entryText;
  const std::string icon = entryText.substr(iconKey + 6, entryText.find('\n', iconKey + 6) - iconKey - 6);
  EXPECT_EQ(icon, folder_ + "/" PLAT_INSTALL_ICON_FILE);
  EXPECT_EQ(kit::ReadFile(icon).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << icon;
  char program[4096];
  ASSERT_EQ(PlatAutostartGet(PLAT_INSTALL_AUTOSTART_NAME, program, sizeof program), 0);
  EXPECT_EQ(std::string(program), folder_ + "/" PLAT_INSTALL_TOOL_PROGRAM);
  // The local server writes its files into its own folder when it runs.
  kit::WriteText(folder_ + "/" PLAT_INSTALL_SERVER_FOLDER "/server.log", "ran\n");

  kit::WriteText(box_.root() + "/script", "confirm ok\nclose ok\n");
  ASSERT_EQ(RunToEnd(uninstaller_, {}, 20000), 0);
  // The second stage runs from its private copy after the first has ended.
  ASSERT_TRUE(kit::Eventually([&] { return !kit::Exists(folder_); }, 60000)) << kit::ReadFile(box_.root() + "/transcript");
  ASSERT_TRUE(kit::Eventually([&] { return kit::ReadFile(box_.root() + "/transcript").find("\nclose") != std::string::npos; }, 60000));
  // The private copy removes itself as its last step, after the close.
  auto copyLeft = [&] {
    for (const auto& p : Tree(box_.root())) {
      if (p.find("/orvex-self-") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(kit::Eventually([&] { return !copyLeft(); }, 60000));

  EXPECT_FALSE(UninstallIsProductRegistered(PLAT_INSTALL_PRODUCT_NAME));
  EXPECT_FALSE(kit::Exists(entry));
  EXPECT_EQ(PlatAutostartGet(PLAT_INSTALL_AUTOSTART_NAME, program, sizeof program), -2);
  // Everything that was there before is there still; nothing new is left
  // but the logs of this test, the registry's own files and the
  // uninstaller's instance lock in the runtime folder.
  // The tool's data folder goes too, as the uninstaller's own tests show.
  const std::string data = box_.data.substr(box_.root().size());
  const std::set<std::string> after = Tree(box_.root());
  for (const auto& p : before) {
    if (p.rfind(data, 0) != 0) {
      EXPECT_TRUE(after.count(p)) << "removed: " << p;
    }
  }
  for (const auto& p : after) {
    if (before.count(p) || p == "/install.log" || p == "/script" || p == "/transcript" ||
        p.rfind("/registry/", 0) == 0 || p.rfind("/run/", 0) == 0)
      continue;
    ADD_FAILURE() << "left behind: " << p;
  }
}

}  // namespace
