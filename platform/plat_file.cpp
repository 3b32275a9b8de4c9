#include "platform/plat_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/plat_result.h"

namespace {

// Temporary names differ between processes (pid) and between the threads
// of one process (a counter), so two publishers never share one.
std::atomic<unsigned> g_publishCount{0};

}  // namespace

int PlatFileWriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return PLAT_ERR_FAILED;
    done += (size_t)n;
  }
  return 0;
}

int PlatFileReplace(const char* path, const char* tmpPath, const void* data, size_t size,
                    int mode) {
  if (!path || !tmpPath || (!data && size > 0)) return PLAT_ERR_FAILED;
  int fd = open(tmpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return PLAT_ERR_FAILED;
  bool ok = PlatFileWriteAll(fd, data, size) == 0 && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(tmpPath, path) != 0) {
    unlink(tmpPath);
    return PLAT_ERR_FAILED;
  }
  return 0;
}

int PlatFileOpenPrivate(const char* path, int flags) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  int how = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  if (flags & PLAT_PRIVATE_TRUNCATE) how |= O_TRUNC;
  if (flags & PLAT_PRIVATE_APPEND) how |= O_APPEND;
  if (flags & PLAT_PRIVATE_EXCLUSIVE) how |= O_EXCL;
  int fd;
  do {
    fd = open(path, how, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // The creation mode does not narrow a file that was already there.
  if (fchmod(fd, 0600) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int PlatFilePublishPrivate(const char* path, const void* data, size_t size) {
  if (!path || !*path || (!data && size > 0)) return PLAT_ERR_FAILED;
  std::string temp = std::string(path) + ".tmp." + std::to_string(getpid()) + "." +
                     std::to_string(g_publishCount.fetch_add(1));
  unlink(temp.c_str());  // left by a process that died with this pid
  int fd = PlatFileOpenPrivate(temp.c_str(), PLAT_PRIVATE_EXCLUSIVE);
  if (fd < 0) return PLAT_ERR_FAILED;
  bool ok = PlatFileWriteAll(fd, data, size) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  int result = PLAT_ERR_FAILED;
  // link(2), unlike rename(2), never replaces what is at path.
  if (ok) {
    if (link(temp.c_str(), path) == 0) {
      result = PLAT_OK;
    } else if (errno == EEXIST) {
      result = PLAT_ERR_EXISTS;
    }
  }
  unlink(temp.c_str());
  return result;
}
