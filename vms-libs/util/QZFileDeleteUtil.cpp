/*
 * Deletes everything below a folder by walking it depth first through directory descriptors.
 * DeleteFolderContents tidies the path, refuses anything but a real folder and opens it;
 * EmptyFolder then calls itself for each sub-folder before removing it. Failures are counted and
 * the walk goes on, so one stubborn entry does not keep the others.
 */
#include "vms-libs/util/QZFileDeleteUtil.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>

#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_result.h"

namespace {


// Empties the open folder dirFd (closed here). Every entry is looked at
// relative to its folder's descriptor without following links, so a link
// swapped in during the walk is removed as a link, not entered. Returns the
// number of entries that could not be removed.
int EmptyFolder(int dirFd, const std::string& shown) {
  // On success the stream owns dirFd and closedir closes it; only on failure must it be closed by
  // hand.
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return 1;
  }
  int failures = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only a cleared errno tells them apart.
    errno = 0;
    struct dirent* e = readdir(dir);
    if (e == nullptr) {
      if (errno != 0) failures++;
      break;
    }
    const char* name = e->d_name;
    // Skips just "." and ".."; names such as ".a" or "..b" are deleted like others.
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct stat st;
    bool isDir = fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    if (isDir) {
      std::string sub = shown + name + "/";
      int subFd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (subFd >= 0) {
        failures += EmptyFolder(subFd, sub);
      } else {
        failures++;
      }
      // Tried even when the folder could not be opened, since an empty one can still be removed. A
      // folder that stays may add to the count twice, which is harmless as the caller only
      // compares it with 0.
      if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** delete empty directory %s error********\n", sub.c_str());
        failures++;
      }
    } else if (unlinkat(dirFd, name, 0) != 0) {
      std::string file = shown + name;
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** delete file %s error ********\n", file.c_str());
      failures++;
    }
  }
  closedir(dir);
  return failures;
}

}  // namespace

int32_t QZFileDeleteUtil::DeleteFolderContents(const char* path) {
  if (path == nullptr || path[0] == 0) return UTIL_ERR_FAILED;
  try {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    // The trailing slashes must go, because lstat on "link/" would follow the link and hide it
    // from the check below. "a\b\" becomes "a/b" here and "a/b/" in shown.
    std::string bare = native;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    std::string shown = bare == "/" ? bare : bare + "/";

    struct stat st;
    if (lstat(bare.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
               "******** no file found when try to delete file from %s ********\n", path);
        return 0;
      }
      return UTIL_ERR_FAILED;
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
             "******** %s is not a folder, nothing deleted ********\n", path);
      return UTIL_ERR_FAILED;
    }
    int fd = open(bare.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return UTIL_ERR_FAILED;
    return EmptyFolder(fd, shown) == 0 ? 0 : -1;
  } catch (const std::exception& ex) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
           "******** catch exception %s when try to delete files from %s , File: %s Line: %d ********\n",
           ex.what(), path, __FILE__, __LINE__);
    return UTIL_ERR_FAILED;
  }
}
