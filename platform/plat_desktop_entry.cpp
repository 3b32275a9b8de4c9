/*
 * Writes and removes application menu entries in the user's data folder, and provides the text
 * check and the Exec quoting that the autostart code uses as well. A set call checks its arguments
 * before it touches the disk, creates the folder, builds the whole entry in memory and passes it
 * on to be written in one go. Names, folders and icons get one layer of escaping, the program in
 * Exec two.
 */
#include "platform/plat_desktop_entry.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_result.h"

namespace {

const char kSuffix[] = ".desktop";

// A relative XDG_DATA_HOME is ignored, and /tmp stands in for a missing or empty HOME.
std::string ApplicationsFolder() {
  const char* x = getenv("XDG_DATA_HOME");
  if (x && *x == '/') return std::string(x) + "/applications";
  const char* h = getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.local/share/applications";
}

// Here the caller gives the suffix as part of the name. It has 8 characters, so a valid name has
// at least 9 and at most 200.
bool ValidEntryFileName(const char* name) {
  if (name == nullptr || name[0] == '.' || strchr(name, '/') || PlatDesktopTextHasControl(name)) return false;
  const size_t n = strlen(name);
  return n > sizeof kSuffix - 1 && n <= 200 && strcmp(name + n - (sizeof kSuffix - 1), kSuffix) == 0;
}

// A plain value of a key: only the string-level escape of '\'.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// The text must not be null. The cast to unsigned keeps bytes from 0x80 up, as in UTF-8 names,
// from counting as control characters.
bool PlatDesktopTextHasControl(const char* s) {
  for (; *s; ++s)
    if ((unsigned char)*s < 0x20 || *s == 0x7F) return true;
  return false;
}

// For /a$b the quoted form is "/a\$b", and the second layer doubles the backslash to "/a\\$b". A
// percent sign as in /50% becomes "/50%%".
std::string PlatDesktopExecValue(const std::string& program) {
  // Inside the quotes '"', '`', '$' and '\' take a backslash; '%' is doubled
  // so that it is no field code. Then the whole value takes the
  // string-level escape of '\'.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeValue(quoted);
}

int PlatDesktopEntryDir(char* out, size_t size) {
  if (out == nullptr || size == 0) return PLAT_ERR_FAILED;
  const std::string f = ApplicationsFolder();
  if (f.size() + 1 > size) return PLAT_ERR_NO_ROOM;
  memcpy(out, f.c_str(), f.size() + 1);
  return PLAT_OK;
}

int PlatDesktopEntrySet(const char* fileName, const char* name, const char* program, const char* icon) {
  // The program must be an absolute path; that also guarantees the '/' that the search for the
  // working folder below relies on.
  if (!ValidEntryFileName(fileName) || name == nullptr || !*name || PlatDesktopTextHasControl(name) || program == nullptr ||
      *program != '/' || PlatDesktopTextHasControl(program))
    return PLAT_ERR_FAILED;
  // An empty icon counts as none, and the Icon line is then left out.
  const bool hasIcon = icon != nullptr && *icon != '\0';
  if (hasIcon && (*icon != '/' || PlatDesktopTextHasControl(icon))) return PLAT_ERR_FAILED;
  const std::string folder = ApplicationsFolder();
  if (PlatPathMakeDirs(folder.c_str(), 0700) != 0) return PLAT_ERR_FAILED;
  std::string workdir = program;
  // Cuts the program down to its folder: /opt/x/app gives /opt/x. For a program directly under the
  // root, such as /app, the slash itself is kept, as the result would otherwise be empty.
  workdir.erase(workdir.rfind('/') == 0 ? 1 : workdir.rfind('/'));
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(name) +
                     "\nExec=" + PlatDesktopExecValue(program) + "\nPath=" + EscapeValue(workdir) +
                     (hasIcon ? "\nIcon=" + EscapeValue(icon) : std::string()) +
                     "\nTerminal=false\nCategories=Network;Settings;\n";
  const std::string path = folder + "/" + fileName;
  // Whatever code the replacement fails with, the caller sees PLAT_ERR_FAILED.
  return PlatFileReplace(path.c_str(), (path + ".tmp").c_str(), text.data(), text.size(), 0644) == 0
             ? PLAT_OK
             : PLAT_ERR_FAILED;
}

int PlatDesktopEntryRemove(const char* fileName) {
  if (!ValidEntryFileName(fileName)) return PLAT_ERR_FAILED;
  const std::string path = ApplicationsFolder() + "/" + fileName;
  // An entry that is already gone counts as removed, so the call can be repeated.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return PLAT_ERR_FAILED;
  return PLAT_OK;
}
