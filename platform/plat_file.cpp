#include "platform/plat_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int PlatFileWriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += (size_t)n;
  }
  return 0;
}

int PlatFileReplace(const char* path, const char* tmpPath, const void* data, size_t size,
                    int mode) {
  if (!path || !tmpPath || (!data && size > 0)) return -1;
  int fd = open(tmpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return -1;
  bool ok = PlatFileWriteAll(fd, data, size) == 0 && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(tmpPath, path) != 0) {
    unlink(tmpPath);
    return -1;
  }
  return 0;
}
