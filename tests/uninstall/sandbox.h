// A whole installation of the configuration tool in a temporary folder, for
// the uninstaller's tests: the installation folder with the tool, the
// browser host and the local server, the registry stand-in with the
// Uninstall key, the data folder with Language.ini and the recordings
// index, the shortcut folders, and the environment that points every
// known folder of the platform at it. The environment is restored when
// the sandbox goes.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/plat_process.h"
#include "platform/plat_registry.h"
#include "tests/kit/eventually.h"
#include "tests/kit/temp_dir.h"
#include "uninstall/uninstall_names.h"
#include "uninstall/uninstall_registry.h"

namespace kit {

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A small program to run under the tool's names: a copy of sleep(1).
inline void CopySmallProgram(const std::string& to) {
  if (Exists(to)) return;  // it may be running already
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  const char* from = Exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  chmod(to.c_str(), 0755);
}

// Starts the program at exe (copied there first) sleeping for long enough.
inline int StartDummy(const std::string& exe) {
  CopySmallProgram(exe);
  const char* args[] = {"600"};
  int pid = 0;
  EXPECT_EQ(PlatProcessSpawn(exe.c_str(), args, 1, &pid), 0) << exe;
  return pid;
}

// 1 when the child ended within a few seconds (and was reaped), 0 not.
inline int Reaped(int pid, int ms = 5000) {
  int code = 0, crashed = 0;
  return PlatProcessWait(pid, ms, &code, &crashed) == 1 ? 1 : 0;
}

// Ends a child that is still running (test clean-up).
inline void EndChild(int pid) {
  if (pid <= 0) return;
  int code, crashed;
  if (PlatProcessWait(pid, 0, &code, &crashed) == 0) {
    PlatProcessKill(pid);
    PlatProcessWait(pid, 5000, &code, &crashed);
  }
}

class UninstallSandbox {
 public:
  UninstallSandbox() : tmp_("orvex-un-") {
    root_ = tmp_.Path();
    install = root_ + "/Programs/Orvex Config Tool";
    appData = root_ + "/AppData";
    known = root_ + "/known";
    temp = root_ + "/tmp";
    run = root_ + "/run";
    registry = root_ + "/registry";
    data = appData + "/" + UNINSTALL_DATA_SUBFOLDER;
    downloads = known + "/Downloads";
    for (const auto& d : {install, appData, known, temp, run, registry, data, downloads})
      std::filesystem::create_directories(d);
    chmod(run.c_str(), 0700);
    Set("ORVEX_REGISTRY_ROOT", registry);
    Set("ORVEX_DATA_HOME", appData);
    Set("ORVEX_KNOWN_FOLDER_ROOT", known);
    Set("TMPDIR", temp);
    Set("XDG_RUNTIME_DIR", run);
    Set("XDG_CONFIG_HOME", root_ + "/config");
  }
  ~UninstallSandbox() {
    for (auto& e : saved_) {
      if (e.second.first) setenv(e.first.c_str(), e.second.second.c_str(), 1);
      else unsetenv(e.first.c_str());
    }
  }

  void Set(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = {old != nullptr, old ? old : ""};
    }
    setenv(name.c_str(), value.c_str(), 1);
  }

  // The installation files (no process started).
  void InstallFiles(const char* toolExe = UNINSTALL_TOOL_EXE) {
    CopySmallProgram(install + "/" + toolExe);
    CopySmallProgram(install + "/H5/" UNINSTALL_BROWSER_HOST_EXE);
    CopySmallProgram(install + "/server/vms-server");
    WriteText(install + "/server/start.bat", "vms-server %1\n");
    WriteText(install + "/H5/index.html", "<html></html>\n");
    WriteText(install + "/.cache/blob", "x");
    WriteText(install + "/Uninstall.exe", "stage one\n");
  }

  // The Uninstall key of product with InstallLocation, as the installer
  // writes it through the 32-bit view.
  void Register(const std::string& product, const std::string& location) {
    std::string key = View32(UninstallProductKey(product));
    ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKLM, key.c_str(), UNINSTALL_INSTALL_LOCATION, PLAT_REG_SZ,
                              location.c_str(), location.size()),
              0);
    ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKLM, key.c_str(), "DisplayName", PLAT_REG_SZ, product.c_str(),
                              product.size()),
              0);
  }

  // The tool's other registry entries that the removal deletes.
  void ToolRegistry() {
    uint32_t one = 1;
    ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKCU, UNINSTALL_USER_KEY "\\Settings", "Lang", PLAT_REG_DWORD,
                              &one, 4),
              0);
    std::string run = View32(UNINSTALL_RUN_KEY);
    ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKLM, run.c_str(), UNINSTALL_RUN_VALUE, PLAT_REG_SZ, "x", 1), 0);
    ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKLM, run.c_str(), "Other Program", PLAT_REG_SZ, "y", 1), 0);
    ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKCR, UNINSTALL_CLASS_KEY "\\shell\\open", "", PLAT_REG_SZ, "z", 1),
              0);
  }

  // Shortcuts in every place the tool's installer makes them.
  std::vector<std::string> Shortcuts() {
    std::string lnk = std::string("/") + UNINSTALL_SHORTCUT_NAME + ".lnk";
    std::vector<std::string> links = {
        known + "/StartMenu/Programs/" UNINSTALL_MENU_GROUP + lnk,
        known + "/StartMenu/Programs/" UNINSTALL_MENU_GROUP "/" UNINSTALL_UNINSTALL_SHORTCUT ".lnk",
        known + "/StartMenu" + lnk,
        known + "/Desktop" + lnk,
        appData + "/" UNINSTALL_QUICK_LAUNCH + lnk,
        appData + "/" UNINSTALL_NETWORK_SHORTCUTS + lnk,
    };
    for (const auto& l : links) WriteText(l, "ORVEX-SHORTCUT 1\ntarget " + install + "/x\n");
    return links;
  }

  // One 328-byte record of the recordings index.
  static std::string IndexRecord(int32_t inUse, int32_t total, int32_t chunk, const std::string& base,
                                 bool terminate = true) {
    std::string r(328, '\0');
    memcpy(&r[0], &inUse, 4);
    memcpy(&r[16], &total, 4);
    memcpy(&r[20], &chunk, 4);
    std::string path = base.substr(0, terminate ? 299 : 300);
    memcpy(&r[28], path.data(), path.size());
    if (!terminate) memset(&r[28], 'A', 300);
    return r;
  }

  const std::string& root() const { return root_; }
  std::string IndexPath() const { return data + "/" UNINSTALL_RECORDINGS_INDEX; }

  static std::string View32(const std::string& key) {
    char out[1024];
    EXPECT_EQ(PlatRegView32Path(PLAT_REG_HKLM, key.c_str(), out, sizeof out), 0);
    return out;
  }

  std::string install, appData, known, temp, run, registry, data, downloads;

 private:
  TempDir tmp_;
  std::string root_;
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace kit
