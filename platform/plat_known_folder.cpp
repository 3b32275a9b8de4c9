/*
 * Turns a folder id into a path, trying the test root first where it applies, then an environment
 * variable or the system lookup. The helpers return an empty string for "not found", which
 * PlatKnownFolderGet turns into -1. The environment is read afresh on each call, so nothing is
 * cached.
 */
#include "platform/plat_known_folder.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "platform/plat_sysinfo.h"

namespace {

// A relative value counts as unset, since its meaning would change with the current directory.
std::string AbsoluteEnv(const char* name) {
  const char* v = getenv(name);
  return (v && v[0] == '/') ? v : "";
}

// Stops at one character, so "/" stays the root and does not become the empty string that means
// "not found".
std::string Trimmed(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string Special(int csidl) {
  char buf[4096];
  return PlatSysSpecialFolder(csidl, buf, sizeof buf) == 0 ? buf : "";
}

std::string HomeChild(const char* var, const char* name) {
  std::string v = AbsoluteEnv(var);
  if (!v.empty()) return v;
  std::string home = Special(PLAT_CSIDL_PROFILE);
  return home.empty() ? "" : home + "/" + name;
}

std::string Temporary() {
  std::string t = AbsoluteEnv("TMPDIR");
  struct stat st;
  if (!t.empty() && stat(t.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return t;
  return "/tmp";
}

std::string Folder(int folder) {
  std::string root = AbsoluteEnv("ORVEX_KNOWN_FOLDER_ROOT");
  if (!root.empty()) root = Trimmed(root);
  switch (folder) {
    case PLAT_KNOWN_FOLDER_APPDATA: return Special(PLAT_CSIDL_APPDATA);
    case PLAT_KNOWN_FOLDER_DESKTOP:
      return root.empty() ? Special(PLAT_CSIDL_DESKTOPDIRECTORY) : root + "/Desktop";
    case PLAT_KNOWN_FOLDER_START_MENU:
    case PLAT_KNOWN_FOLDER_PROGRAMS: {
      std::string menu;
      if (!root.empty()) {
        menu = root + "/StartMenu";
      } else {
        std::string data = Special(PLAT_CSIDL_APPDATA);
        // Without this test a missing data home would give "/applications", which looks like a
        // valid absolute path.
        if (data.empty()) return "";
        menu = data + "/applications";
      }
      return folder == PLAT_KNOWN_FOLDER_PROGRAMS ? menu + "/Programs" : menu;
    }
    case PLAT_KNOWN_FOLDER_DOWNLOADS:
      return root.empty() ? HomeChild("XDG_DOWNLOAD_DIR", "Downloads") : root + "/Downloads";
    case PLAT_KNOWN_FOLDER_TEMP: return Temporary();
  }
  return "";
}

}  // namespace

int PlatKnownFolderGet(int folder, char* out, size_t size) {
  if (!out || size == 0) return -1;
  std::string dir = Folder(folder);
  if (dir.empty()) return -1;
  dir = Trimmed(dir);
  // The extra byte is the terminating zero: "/tmp" needs a buffer of 5. A shorter one leaves out
  // untouched.
  if (dir.size() + 1 > size) return -1;
  memcpy(out, dir.c_str(), dir.size() + 1);
  return 0;
}
