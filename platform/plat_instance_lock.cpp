#include "platform/plat_instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/plat_result.h"

namespace {

// Descriptors of the locks held, by lock path, so one can be given up.
std::mutex g_heldLock;
std::map<std::string, int> g_held;

bool IsPrivateFolder(const char* dir) {
  struct stat st;
  return dir && *dir == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// Any name maps to one file name: safe bytes stay, the rest become _XX.
std::string LockPath(const char* name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string file;
  for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
    unsigned char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-') {
      file += (char)c;
    } else {
      file += '_';
      file += hex[c >> 4];
      file += hex[c & 15];
    }
  }
  const char* run = getenv("XDG_RUNTIME_DIR");
  if (IsPrivateFolder(run)) return std::string(run) + "/orvex-" + file + ".lock";
  // The shared temporary folder: keep users apart by their uid.
  const char* tmp = getenv("TMPDIR");
  std::string dir = IsPrivateFolder(tmp) ? tmp : "/tmp";
  return dir + "/orvex-" + std::to_string((unsigned)getuid()) + "-" + file + ".lock";
}

}  // namespace

int PlatInstanceLockPath(const char* name, char* out, size_t size) {
  if (!name || !*name || !out || !size) return PLAT_ERR_FAILED;
  std::string p = LockPath(name);
  if (p.size() + 1 > size) return PLAT_ERR_FAILED;
  memcpy(out, p.c_str(), p.size() + 1);
  return 0;
}

int PlatInstanceLockAcquire(const char* name) {
  if (!name || !*name || strlen(name) > 200) return PLAT_ERR_FAILED;
  std::string path = LockPath(name);
  // Close-on-exec: a child we start must not keep the lock alive after us.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return PLAT_ERR_FAILED;
  int rc;
  while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    int busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? 0 : -1;
  }
  // Deliberately left open: the descriptor is the lock.
  std::lock_guard<std::mutex> hold(g_heldLock);
  g_held[path] = fd;
  return 1;
}

int PlatInstanceLockRelease(const char* name) {
  if (!name || !*name) return PLAT_ERR_FAILED;
  std::lock_guard<std::mutex> hold(g_heldLock);
  auto it = g_held.find(LockPath(name));
  if (it == g_held.end()) return PLAT_ERR_FAILED;
  close(it->second);  // closing drops the flock
  g_held.erase(it);
  return 0;
}
