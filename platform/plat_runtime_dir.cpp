/*
 * Picks the user's run-time folder: the one named by the environment is tried first, and a folder
 * carrying the user id is made as the fallback. Either must pass the same privacy check before its
 * path is copied out.
 */
#include "platform/plat_runtime_dir.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/plat_result.h"

int PlatIsPrivateDir(const char* path) {
  struct stat st;
  // lstat looks at a final link itself, so a link to a private folder gives 0; so does the null
  // from an unset variable.
  if (path == nullptr || path[0] != '/' || lstat(path, &st) != 0) return 0;
  // Mode 0750 & 077 leaves 050, so it is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0 ? 1 : 0;
}

namespace {

int CopyOut(const char* text, char* out, size_t size) {
  size_t n = strlen(text);
  if (n + 1 > size) return PLAT_ERR_FAILED;
  memcpy(out, text, n + 1);
  return 0;
}

bool IsFolder(const char* path) {
  struct stat st;
  return path != nullptr && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int PlatRuntimeDir(char* out, size_t size) {
  if (out == nullptr || size == 0) return PLAT_ERR_FAILED;
  out[0] = '\0';
  const char* run = getenv("XDG_RUNTIME_DIR");
  if (PlatIsPrivateDir(run)) return CopyOut(run, out, size);
  const char* tmp = getenv("TMPDIR");
  char path[4096];
  int n = snprintf(path, sizeof(path), "%s/orvex-run-%u", IsFolder(tmp) ? tmp : "/tmp", (unsigned)getuid());
  if (n < 0 || (size_t)n >= sizeof(path)) return PLAT_ERR_FAILED;
  // An existing entry is kept only when it passes the checks below.
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return PLAT_ERR_FAILED;
  if (!PlatIsPrivateDir(path)) return PLAT_ERR_FAILED;
  return CopyOut(path, out, size);
}
