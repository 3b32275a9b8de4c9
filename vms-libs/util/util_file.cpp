// File helpers.
#include "vms-libs/util/util_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/plat_paths.h"
#include "vms-libs/util/util_result.h"

namespace {

bool NativePath(const char* path, std::string* out) {
  if (!path) return false;
  out->assign(path);
  // The conversion works inside the string's own buffer; for an empty path that address is the
  // terminator, which is still valid to pass.
  PlatPathToNativeInPlace(&(*out)[0]);
  return true;
}

int64_t CreationTime(const char* path, const struct stat& st) {
#if defined(STATX_BTIME)
  struct statx sx;
  // A successful call is not enough: stx_mask tells whether the file system really supplied a
  // birth time.
  if (statx(AT_FDCWD, path, 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) return sx.stx_btime.tv_sec;
#else
  (void)path;
#endif
  // No birth time on this file system: the last status change is the
  // closest there is.
  return (int64_t)st.st_ctime;
}

}  // namespace

// An empty path succeeds with nothing to do. When a later folder fails, those already made stay.
int32_t MakeDirs(const char* path) {
  if (!path) return UTIL_ERR_FAILED;
  size_t len = strlen(path);
  if (len == 0) return 0;
  if (len > 255) return UTIL_ERR_FAILED;
  std::string prefix;
  // i runs up to len itself so that the last folder is made without a trailing separator: "a/b"
  // tries "a" at i 1 and "a/b" at i 3. A leading separator meets an empty prefix and is skipped.
  for (size_t i = 0; i <= len; i++) {
    if (i == len || PlatPathIsSeparator(path[i])) {
      if (!prefix.empty() && !PlatPathIsDirectory(prefix.c_str()) && PlatPathMakeDir(prefix.c_str()) != 0) return UTIL_ERR_FAILED;
    }
    if (i < len) prefix += path[i];
  }
  return 0;
}

int32_t UtilFileOpen(const char* path, const char* mode, int32_t buffered, UtilFile* file) {
  std::string native;
  if (!file || !mode || !NativePath(path, &native)) return UTIL_ERR_FAILED;
  bool reading = strcmp(mode, "r") == 0;
  if (!reading && strcmp(mode, "w") != 0) return UTIL_ERR_FAILED;
  // The old contents are dropped without closing, so a handle in use must be closed first. The
  // descriptor is then set to -1 because 0 is a valid descriptor that UtilFileClose would close.
  memset(file, 0, sizeof *file);
  file->descriptor = -1;
  if (buffered) {
    FILE* f = fopen(native.c_str(), reading ? "rb" : "wb");
    if (!f) return UTIL_ERR_FAILED;
    file->buffered = 1;
    file->stream = f;
  } else {
    // O_CLOEXEC keeps the descriptor from passing to a program started with exec.
    int fd = reading ? open(native.c_str(), O_RDONLY | O_CLOEXEC)
                     : open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return UTIL_ERR_FAILED;
    file->descriptor = fd;
  }
  return 0;
}

UtilFile* UtilFileNew(const char* path, const char* mode, int32_t buffered) {
  UtilFile* file = (UtilFile*)calloc(1, sizeof(UtilFile));
  if (!file) return nullptr;
  if (UtilFileOpen(path, mode, buffered, file) != 0) {
    free(file);
    return nullptr;
  }
  return file;
}

// A zero length returns 0, which differs from the end-of-file code. A read may return fewer bytes
// than asked, so callers loop if they need them all.
int32_t UtilFileRead(void* buffer, int32_t length, UtilFile* file) {
  if (!file || !buffer || length < 0) return UTIL_ERR_FAILED;
  if (length == 0) return 0;
  if (file->buffered) {
    if (!file->stream) return UTIL_ERR_FAILED;
    size_t got = fread(buffer, 1, (size_t)length, file->stream);
    // Bytes that arrived before an error or the end are returned first; the condition is looked at
    // only when nothing was read.
    if (got > 0) return (int32_t)got;
    return ferror(file->stream) ? UTIL_ERR_FAILED : UTIL_ERR_END_OF_FILE;
  }
  ssize_t got;
  do got = read(file->descriptor, buffer, (size_t)length);
  while (got < 0 && errno == EINTR);
  if (got < 0) return UTIL_ERR_FAILED;
  return got == 0 ? UTIL_ERR_END_OF_FILE : (int32_t)got;
}

int32_t UtilFileWrite(const void* data, int32_t length, UtilFile* file) {
  // Failure is 0 for a buffered file and -1 for a descriptor, so the caller has to know which kind
  // it opened.
  if (!file || (!data && length > 0) || length < 0) return file && file->buffered ? 0 : -1;
  if (file->buffered) {
    if (!file->stream) return 0;
    // A partial buffered write counts as failure and returns 0, though some bytes may have gone
    // out. The descriptor path below can return a short count instead.
    return fwrite(data, 1, (size_t)length, file->stream) == (size_t)length ? length : 0;
  }
  ssize_t n;
  do n = write(file->descriptor, data, (size_t)length);
  while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : (int32_t)n;
}

int64_t UtilFileSeek(int64_t offset, int32_t origin, UtilFile* file) {
  if (!file) return UTIL_ERR_FAILED;
  if (file->buffered) {
    if (!file->stream || fseeko(file->stream, (off_t)offset, origin) != 0) return UTIL_ERR_FAILED;
    // fseeko reports only success, so the new position is asked for separately; lseek returns it
    // directly.
    return (int64_t)ftello(file->stream);
  }
  return (int64_t)lseek(file->descriptor, (off_t)offset, origin);
}

// Clearing the handle makes a second close do nothing and return 0. For a buffered file, fclose
// writes out what is pending, so a write error may first appear here.
int32_t UtilFileClose(UtilFile* file) {
  if (!file) return UTIL_ERR_FAILED;
  int rc = 0;
  if (file->buffered) {
    if (file->stream) rc = fclose(file->stream);
    file->stream = nullptr;
  } else if (file->descriptor >= 0) {
    rc = close(file->descriptor);
    file->descriptor = -1;
  }
  return rc == 0 ? 0 : -1;
}

// For objects from UtilFileNew only, as the structure itself is freed, even when closing fails.
int32_t UtilFileFree(UtilFile* file) {
  if (!file) return 0;
  int32_t rc = UtilFileClose(file);
  free(file);
  return rc;
}

int32_t UtilFileGetSize(UtilFileInfo* info, UtilFile* file) {
  if (!info || !file) return UTIL_ERR_FAILED;
  int fd = file->buffered ? (file->stream ? fileno(file->stream) : -1) : file->descriptor;
  // Without the flush, bytes still in the stream's buffer would be left out of the size fstat
  // gives.
  if (file->buffered && file->stream) fflush(file->stream);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return UTIL_ERR_FAILED;
  info->size = (int64_t)st.st_size;
  return 0;
}

int32_t GetFileInfo(UtilFileInfo* info, const char* path) {
  std::string native;
  if (!info || !NativePath(path, &native)) return UTIL_ERR_FAILED;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return UTIL_ERR_FAILED;
  info->size = (int64_t)st.st_size;
  info->creationTime = CreationTime(native.c_str(), st);
  info->attributes = S_ISDIR(st.st_mode) ? UTIL_FILE_ATTR_DIRECTORY : 0;
  const char* sep = PlatPathLastSeparator(path);
  // Without a separator in the path, info->name is left unchanged; a path ending in one gives an
  // empty name.
  if (sep) {
    size_t len = strlen(sep + 1);
    // Size, time and attributes are already filled in when an overlong name makes the call fail.
    if (len >= sizeof info->name) return UTIL_ERR_FAILED;
    memcpy(info->name, sep + 1, len + 1);
  }
  return 0;
}

int32_t GetFileNameFromPath(const char* path, char* destination, size_t destinationSize) {
  if (!path || !destination) return UTIL_ERR_FAILED;
  const char* sep = PlatPathLastSeparator(path);
  // A bare file name counts as failure and leaves the destination untouched. "a/b.txt" gives
  // "b.txt" and needs 6 bytes with the terminator.
  if (!sep) return UTIL_ERR_FAILED;
  size_t len = strlen(sep + 1);
  if (len + 1 > destinationSize) return UTIL_ERR_FAILED;
  memcpy(destination, sep + 1, len + 1);
  return 0;
}
