/*
 * Creates and removes the tool's .lnk shortcuts and its applications-menu entry, taking the
 * folders from the UninstallFolders it is given. UninstallRemoveShortcuts drives the removal: it
 * goes place by place, carries on after a failure and counts what stayed. A shortcut that is
 * already missing counts as removed, so it adds nothing to that count. UninstallCreateShortcut
 * also serves the removal, since unpinning needs a link to work on.
 */
#include "uninstall/uninstall_shortcuts.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/plat_desktop_entry.h"
#include "platform/plat_self_copy.h"
#include "platform/plat_shortcut.h"
#include "uninstall/uninstall_names.h"
#include "uninstall/uninstall_safe_delete.h"

namespace {

// lstat looks at the entry itself, so a link whose target is gone still counts as there.
bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The terminating zero needs room too: a 16-byte field takes 15 characters. A longer value returns
// false and leaves the field untouched, so no path is stored cut short.
bool Fill(char* field, size_t size, const std::string& value) {
  if (value.size() + 1 > size) return false;
  memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

// A delete of something that was there: false when it stayed.
bool DeleteIfThere(const std::string& path) {
  if (!Exists(path)) return true;
  return UninstallDeleteShortcutFile(path) == 0;
}

}  // namespace

bool UninstallCreateShortcut(const UninstallFolders& f, const std::string& target,
                             const std::string& folder) {
  if (folder.empty()) return false;
  std::string to = target;
  if (to.empty()) {
    char self[4096];
    if (PlatSelfPath(self, sizeof self) != 0) return false;
    to = self;
  }
  PlatShortcut s;
  memset(&s, 0, sizeof s);
  if (!Fill(s.target, sizeof s.target, to) || !Fill(s.workdir, sizeof s.workdir, f.install) ||
      !Fill(s.description, sizeof s.description, UNINSTALL_SHORTCUT_NAME))
    return false;
  std::string link = folder + "/" + UNINSTALL_SHORTCUT_NAME + ".lnk";
  return PlatShortcutSave(link.c_str(), &s) == 0;
}

// -2 from the platform call is a missing file, which is as good as deleted here.
int UninstallDeleteShortcutFile(const std::string& path) {
  int rc = PlatShortcutDelete(path.c_str());
  return (rc == 0 || rc == -2) ? 0 : -1;
}

bool UninstallUnpinFromTaskbar(const UninstallFolders& f, const std::string& target) {
  if (f.appData.empty()) return false;
  std::string quick = f.appData + "/" + UNINSTALL_QUICK_LAUNCH;
  if (IsFolder(quick + "/" + UNINSTALL_TASKBAR_PINS)) {
    // The unpin verb works on a link; make one in a private folder of our
    // own rather than under a fixed name in the shared temporary folder.
    std::string pattern = f.temp + "/orvex-unpin-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // zero.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back(0);
    if (f.temp.empty() || !mkdtemp(dir.data())) return false;
    bool made = UninstallCreateShortcut(f, target, dir.data());
    std::string link = std::string(dir.data()) + "/" + UNINSTALL_SHORTCUT_NAME + ".lnk";
    if (made) PlatShortcutUnpinFromTaskbar(link.c_str());
    // The link goes first because rmdir removes only an empty folder.
    unlink(link.c_str());
    rmdir(dir.data());
    return made;
  }
  std::string link = quick + "/" + UNINSTALL_SHORTCUT_NAME + ".lnk";
  return Exists(link) && UninstallDeleteShortcutFile(link) == 0;
}

int UninstallRemoveNetworkShortcut(const UninstallFolders& f) {
  if (f.appData.empty()) return 0;
  std::string link = f.appData + "/" + UNINSTALL_NETWORK_SHORTCUTS + "/" + UNINSTALL_SHORTCUT_NAME + ".lnk";
  return DeleteIfThere(link) ? 0 : -1;
}

int UninstallRemoveShortcuts(const UninstallFolders& f) {
  int failed = 0;
  const std::string lnk = ".lnk";
  if (!f.programs.empty()) {
    std::string group = f.programs + "/" + UNINSTALL_MENU_GROUP;
    if (!DeleteIfThere(group + "/" + UNINSTALL_SHORTCUT_NAME + lnk)) ++failed;
    if (!DeleteIfThere(group + "/" + UNINSTALL_UNINSTALL_SHORTCUT + lnk)) ++failed;
    if (!f.startMenu.empty() && !DeleteIfThere(f.startMenu + "/" + UNINSTALL_SHORTCUT_NAME + lnk))
      ++failed;
    // Comes after the single shortcuts, as it takes the group folder with whatever else is in it.
    if (IsFolder(group) && UninstallDeletePath(group) == UNINSTALL_DELETE_FAILED) ++failed;
  } else if (!f.startMenu.empty() && !DeleteIfThere(f.startMenu + "/" + UNINSTALL_SHORTCUT_NAME + lnk)) {
    ++failed;
  }
  if (!f.desktop.empty() && !DeleteIfThere(f.desktop + "/" + UNINSTALL_SHORTCUT_NAME + lnk)) ++failed;
  // The program's entry in the applications menu, which an installation on
  // this system makes in place of the menu's shortcuts.
  if (PlatDesktopEntryRemove(PLAT_INSTALL_DESKTOP_ENTRY) != 0) ++failed;
  // Not counted, because false can also mean that nothing was pinned. The target is spelled out
  // since an empty one would stand for the running program.
  UninstallUnpinFromTaskbar(f, f.install + "/" + UNINSTALL_TOOL_EXE);
  if (UninstallRemoveNetworkShortcut(f) != 0) ++failed;
  return failed;
}
