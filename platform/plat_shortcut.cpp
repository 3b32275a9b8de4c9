/*
 * Saves and loads shortcuts as small text files: a header line, then one line per field holding a
 * key, a space and the value. Saving refuses text that would break this form, since loading splits
 * the file by lines. Unpin requests change no file; they are counted and the last path is kept
 * under a mutex for the query functions.
 */
#include "platform/plat_shortcut.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/plat_file.h"

namespace {

const char kShortcutHeader[] = "ORVEX-SHORTCUT 1";

std::mutex g_unpinLock;
int g_unpinCount = 0;
std::string g_lastUnpin;

bool OneLine(const char* s) { return !strchr(s, '\n') && !strchr(s, '\r'); }

bool CopyField(const std::string& value, char* out, size_t size) {
  if (value.size() + 1 > size) return false;
  memcpy(out, value.c_str(), value.size() + 1);
  return true;
}

}  // namespace

int PlatShortcutSave(const char* linkPath, const PlatShortcut* s) {
  if (!linkPath || !*linkPath || !s) return -1;
  struct {
    const char* text;
    size_t size;
  } fields[] = {{s->target, sizeof s->target},
                {s->workdir, sizeof s->workdir},
                {s->arguments, sizeof s->arguments},
                {s->description, sizeof s->description}};
  for (const auto& f : fields)
    if (!memchr(f.text, 0, f.size) || !OneLine(f.text)) return -1;
  std::string text = std::string(kShortcutHeader) + "\n";
  text += std::string("target ") + s->target + "\n";
  text += std::string("workdir ") + s->workdir + "\n";
  text += std::string("arguments ") + s->arguments + "\n";
  text += std::string("description ") + s->description + "\n";
  text += "show normal\n";
  std::string tmp = std::string(linkPath) + ".tmp";
  return PlatFileReplace(linkPath, tmp.c_str(), text.data(), text.size(), 0644) == 0 ? 0 : -1;
}

int PlatShortcutLoad(const char* linkPath, PlatShortcut* s) {
  if (!linkPath || !s) return -1;
  FILE* f = fopen(linkPath, "rbe");
  if (!f) return errno == ENOENT ? -2 : -1;
  // Fields that have no line in the file stay empty strings.
  memset(s, 0, sizeof *s);
  char line[4200];
  bool first = true, good = false;
  while (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    if (n && line[n - 1] == '\n') line[--n] = 0;
    std::string l(line, n);
    if (first) {
      // An empty file never gets here, so good stays false and the result is -1.
      good = l == kShortcutHeader;
      first = false;
      if (!good) break;
      continue;
    }
    size_t sp = l.find(' ');
    if (sp == std::string::npos) continue;
    // Only the first space splits: "arguments -a b" gives the value "-a b", and "workdir " gives
    // an empty one.
    std::string key = l.substr(0, sp), value = l.substr(sp + 1);
    bool ok = true;
    if (key == "target") ok = CopyField(value, s->target, sizeof s->target);
    else if (key == "workdir") ok = CopyField(value, s->workdir, sizeof s->workdir);
    else if (key == "arguments") ok = CopyField(value, s->arguments, sizeof s->arguments);
    else if (key == "description") ok = CopyField(value, s->description, sizeof s->description);
    // A value too long for its field fails the load, though later lines are still read. Unknown
    // keys such as "show" leave ok true and are skipped.
    if (!ok) good = false;
  }
  fclose(f);
  return good ? 0 : -1;
}

int PlatShortcutDelete(const char* linkPath) {
  if (!linkPath || !*linkPath) return -1;
  struct stat st;
  // lstat finds a dangling link too, and unlink then removes the link, not its target.
  if (lstat(linkPath, &st) != 0) return errno == ENOENT ? -2 : -1;
  if (S_ISDIR(st.st_mode)) return -1;
  return unlink(linkPath) == 0 ? 0 : -1;
}

int PlatShortcutUnpinFromTaskbar(const char* linkPath) {
  std::lock_guard<std::mutex> hold(g_unpinLock);
  ++g_unpinCount;
  g_lastUnpin = linkPath ? linkPath : "";
  fprintf(stderr, "taskbar: no pinned items on this system; unpin of \"%s\" recorded\n",
          g_lastUnpin.c_str());
  return 0;
}

int PlatShortcutUnpinCount(void) {
  std::lock_guard<std::mutex> hold(g_unpinLock);
  return g_unpinCount;
}

int PlatShortcutLastUnpin(char* out, size_t size) {
  std::lock_guard<std::mutex> hold(g_unpinLock);
  if (!out || g_lastUnpin.size() + 1 > size) return -1;
  memcpy(out, g_lastUnpin.c_str(), g_lastUnpin.size() + 1);
  return 0;
}
