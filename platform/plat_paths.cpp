// File paths: separators, the user's data folder and directory creation.
#include "platform/plat_paths.h"

#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/plat_result.h"

int PlatPathIsSeparator(char c) { return c == '/' || c == '\\'; }

// A single forward pass remembers the latest separator of either kind, so mixed paths work: for
// "a\b/c" the result points at the '/'.
const char* PlatPathLastSeparator(const char* path) {
  if (!path) return nullptr;
  const char* last = nullptr;
  for (const char* p = path; *p; p++)
    if (PlatPathIsSeparator(*p)) last = p;
  return last;
}

const char* PlatPathFileName(const char* path) {
  // A path that ends in a separator gives the empty text after it, and a null path comes back as
  // null because no separator is found.
  const char* sep = PlatPathLastSeparator(path);
  return sep ? sep + 1 : path;
}

int32_t PlatPathToNative(const char* path, char* out, size_t outSize) {
  if (!path || !out) return PLAT_ERR_FAILED;
  size_t len = strlen(path);
  if (len + 1 > outSize) return PLAT_ERR_FAILED;
  // The loop runs up to i == len so that the closing NUL is copied too; the size check above has
  // counted it.
  for (size_t i = 0; i <= len; i++) out[i] = path[i] == '\\' ? '/' : path[i];
  return 0;
}

void PlatPathToNativeInPlace(char* path) {
  if (!path) return;
  for (char* p = path; *p; p++)
    if (*p == '\\') *p = '/';
}

namespace {

int32_t CopyPathOut(const std::string& text, char* out, size_t outSize) {
  if (!out || text.size() + 1 > outSize) return PLAT_ERR_FAILED;
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

// Stops at one character, so the root "/" stays as it is while "/data//" becomes "/data".
std::string WithoutTrailingSeparators(std::string s) {
  while (s.size() > 1 && PlatPathIsSeparator(s.back())) s.pop_back();
  return s;
}

}  // namespace

int32_t PlatPathUserDataHome(char* out, size_t outSize) {
  const char* own = getenv("ORVEX_DATA_HOME");
  if (own && *own) {
    std::string s(own);
    PlatPathToNativeInPlace(&s[0]);
    return CopyPathOut(WithoutTrailingSeparators(s), out, outSize);
  }
  const char* xdg = getenv("XDG_DATA_HOME");
  // A relative value is passed over and the search goes on with HOME.
  if (xdg && xdg[0] == '/') return CopyPathOut(WithoutTrailingSeparators(xdg), out, outSize);
  std::string home;
  const char* env = getenv("HOME");
  if (env && *env) {
    home = env;
  } else {
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) != 0 || !found || !found->pw_dir) return PLAT_ERR_FAILED;
    home = found->pw_dir;
  }
  home = WithoutTrailingSeparators(home);
  // Emptied so that a home of "/" gives "/.local/share" rather than "//.local/share".
  if (home == "/") home.clear();
  return CopyPathOut(home + "/.local/share", out, outSize);
}

int PlatPathIsDirectory(const char* path) {
  if (!path || !*path) return 0;
  std::string s(path);
  PlatPathToNativeInPlace(&s[0]);
  struct stat st;
  return stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int32_t PlatPathMakeDir(const char* path) {
  if (!path || !*path) return PLAT_ERR_FAILED;
  std::string s(path);
  PlatPathToNativeInPlace(&s[0]);
  if (mkdir(s.c_str(), 0777) == 0) return 0;
  // EEXIST also comes back for a plain file of that name, so the directory check decides.
  if (errno == EEXIST && PlatPathIsDirectory(s.c_str())) return 0;
  return PLAT_ERR_FAILED;
}

int32_t PlatPathMakeDirs(const char* path, int mode) {
  if (!path || !*path) return PLAT_ERR_FAILED;
  std::string s(path);
  // Starting at 1 keeps a leading '/' from giving an empty prefix: "/a/b" tries "/a" and then
  // "/a/b".
  for (size_t i = 1; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '/') {
      std::string prefix = s.substr(0, i);
      if (mkdir(prefix.c_str(), (mode_t)mode) != 0 && errno != EEXIST) return PLAT_ERR_FAILED;
    }
  }
  // The loop lets EEXIST through even for a plain file, so this last look confirms that the full
  // path is a directory.
  struct stat st;
  return stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}
