/*
 * Decides whether a registry text may name the folder to be removed. The text is turned to forward
 * slashes, resolved to a canonical folder, held against the system's and the user's folders, and
 * last checked for the tool's executable. The first test that fails gives the result, and the
 * caller's string is written only on success.
 */
#include "uninstall/uninstall_install_location.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "platform/plat_known_folder.h"
#include "platform/plat_sysinfo.h"
#include "uninstall/uninstall_safe_delete.h"

namespace {

// Folders of the system itself, refused as they stand.
const char* const kSystemFolders[] = {
    "/bin", "/boot", "/dev", "/etc", "/home", "/lib", "/lib32", "/lib64", "/libx32", "/media",
    "/mnt", "/opt", "/proc", "/root", "/run", "/sbin", "/srv", "/sys", "/tmp", "/usr", "/usr/bin",
    "/usr/lib", "/usr/local", "/usr/local/bin", "/usr/sbin", "/usr/share", "/var", "/var/tmp"};
// Pseudo file systems: nothing under them is an installation.
const char* const kSystemTrees[] = {"/proc", "/sys", "/dev"};

std::string Canonical(const std::string& p) { return p.empty() ? "" : UninstallCanonicalPath(p); }

bool Protected(const std::string& folder) {
  if (folder == "/") return true;
  // Both spellings are compared because folder is canonical while a listed one may be a link:
  // where /lib points to /usr/lib, folder arrives as /usr/lib. Only an equal path matches, so /opt
  // is refused but /opt/tool is not.
  for (const char* s : kSystemFolders)
    if (folder == s || folder == Canonical(s)) return true;
  for (const char* s : kSystemTrees)
    if (UninstallPathInside(folder, s)) return true;
  // The home folder and the user's own folders, and every folder above
  // them: deleting one would take the user's files with it.
  std::vector<std::string> own;
  char buf[4096];
  if (PlatSysSpecialFolder(PLAT_CSIDL_PROFILE, buf, sizeof buf) == 0) own.push_back(buf);
  const char* home = getenv("HOME");
  if (home && *home) own.push_back(home);
  const int known[] = {PLAT_KNOWN_FOLDER_APPDATA,   PLAT_KNOWN_FOLDER_DESKTOP,
                       PLAT_KNOWN_FOLDER_START_MENU, PLAT_KNOWN_FOLDER_PROGRAMS,
                       PLAT_KNOWN_FOLDER_DOWNLOADS,  PLAT_KNOWN_FOLDER_TEMP};
  for (int k : known)
    if (PlatKnownFolderGet(k, buf, sizeof buf) == 0) own.push_back(buf);
  // The test runs from the user's folder to the candidate: with /home/u/Desktop as o, /home/u and
  // /home/u/Desktop are refused, while /home/u/Desktop/tool passes.
  for (const auto& o : own) {
    std::string c = Canonical(o);
    // A folder that does not resolve is still compared as written.
    if (c.empty()) c = o;
    if (UninstallPathInside(c, folder)) return true;
  }
  return false;
}

}  // namespace

int UninstallCheckInstallLocation(const std::string& value, const char* toolExe,
                                  std::string* canonical) {
  std::string path = value;
  for (auto& c : path)
    if (c == '\\') c = '/';
  // A drive path such as C:\Tool has become C:/Tool and ends here as not absolute.
  if (path.empty() || path[0] != '/' || !toolExe || !*toolExe) return UNINSTALL_LOCATION_EMPTY;
  std::string folder = UninstallCanonicalPath(path);
  struct stat st;
  if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return UNINSTALL_LOCATION_MISSING;
  if (Protected(folder)) return UNINSTALL_LOCATION_PROTECTED;
  std::string exe = folder + "/" + toolExe;
  // lstat does not follow links, so a link named like the tool does not count.
  if (lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return UNINSTALL_LOCATION_NOT_THE_TOOL;
  if (canonical) *canonical = folder;
  return UNINSTALL_LOCATION_OK;
}
