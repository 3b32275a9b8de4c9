/*
 * Writes, reads and removes the desktop entry that starts a program with the session. The name is
 * checked first, since it becomes part of a path, and the folder is worked out from the
 * environment on each call. Set escapes the program path through PlatDesktopExecValue, and Get
 * scans the file line by line and undoes that escaping with DecodeExec, so the two must change
 * together.
 */
#include "platform/plat_autostart.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/plat_desktop_entry.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_result.h"

namespace {

// XDG_CONFIG_HOME counts only as an absolute path; a relative one is ignored. Without a usable
// HOME the folder falls under /tmp.
std::string AutostartFolder() {
  const char* x = getenv("XDG_CONFIG_HOME");
  if (x && *x == '/') return std::string(x) + "/autostart";
  const char* h = getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.config/autostart";
}

// The limit of 200 leaves room for the suffixes: with ".desktop.tmp" a name reaches at most 212
// bytes, below the usual 255 for a file name.
bool ValidName(const char* name) {
  return name && *name && name[0] != '.' && !strchr(name, '/') && !PlatDesktopTextHasControl(name) &&
         strlen(name) <= 200;
}

std::string EntryPath(const char* name) { return AutostartFolder() + "/" + name + ".desktop"; }

// Undoes the two layers of escaping in reverse order. For the path /a$b the file holds "/a\\$b" in
// quotes; the first pass makes it "/a\$b", and the second drops the quotes and the backslash to
// give /a$b.
bool DecodeExec(const std::string& value, std::string* program) {
  std::string s;  // after the string-level escapes
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char n = value[++i];
      s += n == 's' ? ' ' : n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      s += value[i];
    }
  }
  program->clear();
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      // The bound i + 2 keeps the closing quote from being taken as an escaped character.
      if (s[i] == '\\' && i + 2 < s.size()) ++i;
      else if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') ++i;
      *program += s[i];
    }
    return true;
  }
  // An entry written by hand: the value up to the first field code.
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone '%' starts a field code and ends the program, while "%%" is a literal percent sign.
    // So "/usr/bin/app %U" yields "/usr/bin/app" once the trailing space is trimmed.
    if (s[i] == '%') {
      if (i + 1 < s.size() && s[i + 1] == '%') {
        *program += '%';
        ++i;
        continue;
      }
      break;
    }
    *program += s[i];
  }
  while (!program->empty() && program->back() == ' ') program->pop_back();
  return !program->empty();
}

}  // namespace

int PlatAutostartDir(char* out, size_t size) {
  if (!out || !size) return PLAT_ERR_FAILED;
  std::string f = AutostartFolder();
  if (f.size() + 1 > size) return PLAT_ERR_NO_ROOM;
  memcpy(out, f.c_str(), f.size() + 1);
  return 0;
}

int PlatAutostartSet(const char* name, const char* program) {
  if (!ValidName(name) || !program || !*program || PlatDesktopTextHasControl(program)) return PLAT_ERR_FAILED;
  std::string folder = AutostartFolder();
  if (PlatPathMakeDirs(folder.c_str(), 0700) != 0) return PLAT_ERR_FAILED;
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += name;
  text += "\nExec=" + PlatDesktopExecValue(program) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  std::string path = EntryPath(name);
  return PlatFileReplace(path.c_str(), (path + ".tmp").c_str(), text.data(), text.size(), 0644);
}

int PlatAutostartGet(const char* name, char* program, size_t size) {
  if (!ValidName(name) || !program || !size) return PLAT_ERR_FAILED;
  FILE* f = fopen(EntryPath(name).c_str(), "rbe");
  if (!f) return errno == ENOENT ? PLAT_ERR_NOT_FOUND : PLAT_ERR_FAILED;
  std::string line, exec;
  bool inEntry = false, found = false, hidden = false;
  int c;
  do {
    c = fgetc(f);
    // The end of the file closes a line too, so a last line without a newline is still examined.
    if (c == '\n' || c == EOF) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') {
        // Each group header sets this anew, so an Exec key in another group, such as a desktop
        // action, is not taken.
        inEntry = line == "[Desktop Entry]";
      } else if (inEntry && line.compare(0, 5, "Exec=") == 0 && !found) {
        exec = line.substr(5);
        found = true;
      } else if (inEntry && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")) {
        hidden = true;  // the desktop treats such an entry as removed
      }
      line.clear();
    } else {
      line += (char)c;
    }
  } while (c != EOF);
  fclose(f);
  std::string value;
  if (!found || hidden || !DecodeExec(exec, &value)) return PLAT_ERR_NOT_FOUND;
  if (value.size() + 1 > size) return PLAT_ERR_NO_ROOM;
  memcpy(program, value.c_str(), value.size() + 1);
  return 0;
}

int PlatAutostartRemove(const char* name) {
  if (!ValidName(name)) return PLAT_ERR_FAILED;
  if (unlink(EntryPath(name).c_str()) != 0 && errno != ENOENT) return PLAT_ERR_FAILED;
  return 0;
}
