/*
 * Copies the running executable into a fresh folder, starts that copy, and lets it delete itself
 * later. Making and starting are steps of the original program; removal is called inside the copy,
 * which is recognised by its folder's name, parent, owner and mode. The name prefix and the mode
 * tie making to removal, so they must change together.
 */
#include "platform/plat_self_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_process.h"

namespace {

const char kPrefix[] = "orvex-self-";

bool CopySelfPath(const std::string& s, char* out, size_t size) {
  if (!out || s.size() + 1 > size) return false;
  memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

bool ValidFileName(const char* n) {
  // A '/' or ".." would take the copy out of its fresh folder.
  return n && *n && !strchr(n, '/') && strcmp(n, ".") && strcmp(n, "..") && strlen(n) < 200;
}

bool CopyBytes(int from, int to) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(from, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (PlatFileWriteAll(to, buf, (size_t)n) != 0) return false;
  }
}

std::string Resolved(const char* path) {
  char buf[PATH_MAX];
  return realpath(path, buf) ? buf : "";
}

}  // namespace

int PlatSelfPath(char* out, size_t size) {
  char buf[PATH_MAX];
  // readlink adds no NUL, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return -1;
  return CopySelfPath(std::string(buf, (size_t)n), out, size) ? 0 : -1;
}

int PlatSelfCopyMake(const char* tempFolder, const char* fileName, char* out, size_t size) {
  if (!tempFolder || tempFolder[0] != '/' || !ValidFileName(fileName) || !out) return -1;
  std::string pattern = std::string(tempFolder) + "/" + kPrefix + "XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back(0);
  if (!mkdtemp(dir.data())) return -1;  // mode 0700, made here or not at all
  std::string path = std::string(dir.data()) + "/" + fileName;
  int src = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  int dst = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  // The umask can strip bits from the mode given to open; fchmod sets exactly 0700.
  bool ok = src >= 0 && dst >= 0 && CopyBytes(src, dst) && fchmod(dst, 0700) == 0;
  if (src >= 0) close(src);
  // close can report a late write error, so its failure counts as a failed copy.
  if (dst >= 0 && close(dst) != 0) ok = false;
  if (!ok || !CopySelfPath(path, out, size)) {
    unlink(path.c_str());
    rmdir(dir.data());
    return -1;
  }
  return 0;
}

int PlatSelfCopyStart(const char* path, const char* const* arguments, int count, int* pid) {
  if (!path || path[0] != '/') return -1;  // an exact path, never a lookup in PATH
  return PlatProcessSpawn(path, arguments, count, pid);
}

int PlatSelfCopyRemoveRunning(const char* tempFolder) {
  char self[PATH_MAX];
  if (!tempFolder || PlatSelfPath(self, sizeof self) != 0) return -1;
  std::string file = self;
  size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return 0;
  std::string dir = file.substr(0, slash);
  size_t parentSlash = dir.rfind('/');
  std::string parent = parentSlash == 0 ? "/" : dir.substr(0, parentSlash);
  std::string leaf = dir.substr(parentSlash + 1);
  // mkdtemp fills in six characters, so a matching name has 11 + 6 = 17, as in
  // "orvex-self-Ab12Cd".
  if (leaf.compare(0, strlen(kPrefix), kPrefix) != 0 || leaf.size() != strlen(kPrefix) + 6) return 0;
  std::string temp = Resolved(tempFolder);
  // Both folders are compared resolved, so a temporary folder given through a link still matches.
  if (temp.empty() || Resolved(parent.c_str()) != temp) return 0;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 0777) != 0700)
    return 0;
  // rmdir takes only an empty folder, so the file goes first; a running program's file can be
  // unlinked on Linux.
  if (unlink(file.c_str()) != 0) return -1;
  return rmdir(dir.c_str()) == 0 ? 1 : -1;
}
