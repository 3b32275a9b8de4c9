/*
 * Walks a folder by wildcard pattern and builds file helpers on that walk: sizes, lists, deletion,
 * free names and copying. DirScan::First splits the pattern and opens the folder, Advance reads on
 * to the next match, and FillEntry stores that entry's facts in the scan, where the callers read
 * them. A result of 0 means an entry is at hand, and End closes the directory. GetFolderSize and
 * GetFileList go on with a scan that is still open, while GetOldestAndNewest starts afresh.
 */
#include "vms-libs/runtime/dir_scan.h"

#include <dirent.h>
#include <fnmatch.h>
#include <stdio.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/plat_paths.h"

namespace {

const int32_t kCopyBlock = 10240;

// Fills the entry from the file's information; false when it vanished.
bool FillEntry(const char* name, DirScan* scan) {
  char path[600];
  snprintf(path, sizeof(path), "%s/%s", scan->folder, name);
  UtilFileInfo info;
  if (GetFileInfo(&info, path) != 0) return false;
  snprintf(scan->name, sizeof(scan->name), "%s", name);
  scan->isDirectory = info.attributes & UTIL_FILE_ATTR_DIRECTORY;
  scan->size = scan->isDirectory ? 0 : info.size;
  scan->time = info.creationTime;
  return true;
}

// Reads entries until one matches the name pattern.
int32_t Advance(DirScan* scan) {
  DIR* dir = static_cast<DIR*>(scan->handle);
  if (dir == nullptr) return -1;
  for (;;) {
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) return -1;
    // Names that do not fit are skipped instead of cut, because a cut name would refer to no file
    // or to a different one.
    if (strlen(entry->d_name) >= sizeof(scan->name)) continue;
    // With flags 0 a * also matches a leading dot, so "." and ".." can come through as entries.
    if (fnmatch(scan->glob, entry->d_name, 0) != 0) continue;
    // An entry whose information cannot be read, such as a file deleted since readdir, is passed
    // over and the loop reads on.
    if (FillEntry(entry->d_name, scan)) return 0;
  }
}

bool IsDots(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Goes on with a scan an earlier call left open, else starts one: 0 with an
// entry at hand, 1 when the open scan has no more, -1 when none could start.
int32_t StartOrGoOn(const char* pattern, DirScan* scan) {
  if (scan->handle != nullptr) return DirScan::Next(pattern, scan) == 0 ? 0 : 1;
  return DirScan::First(pattern, scan) == 0 ? 0 : -1;
}

}  // namespace

int32_t DirScan::First(const char* pattern, DirScan* scan) {
  if (pattern == nullptr || scan == nullptr) return -1;
  // Closing first keeps a reused scan from losing its open directory. It also means that the
  // handle must be null or valid on entry.
  Close(scan);
  char native[260];
  if (PlatPathToNative(pattern, native, sizeof(native)) != 0) return -1;
  char* slash = strrchr(native, '/');
  const char* glob = slash != nullptr ? slash + 1 : native;
  // Cutting at a leading slash would leave an empty folder name, so the root is set by hand.
  if (slash == native) {
    strcpy(scan->folder, "/");
  } else if (slash != nullptr) {
    *slash = '\0';
    snprintf(scan->folder, sizeof(scan->folder), "%s", native);
  } else {
    strcpy(scan->folder, ".");
  }
  // To fnmatch, *.* demands a real dot in the name; turning it into * also matches names without
  // an extension.
  snprintf(scan->glob, sizeof(scan->glob), "%s", strcmp(glob, "*.*") == 0 ? "*" : glob);
  if (scan->glob[0] == '\0') return -1;
  scan->handle = opendir(scan->folder);
  if (scan->handle == nullptr) return -1;
  if (Advance(scan) != 0) {
    End(scan);
    return -1;
  }
  return 0;
}

// The pattern is ignored, because First has stored the folder and glob in the scan.
int32_t DirScan::Next(const char*, DirScan* scan) {
  if (scan == nullptr) return -1;
  return Advance(scan);
}

int32_t DirScan::End(DirScan* scan) {
  if (scan == nullptr) return -1;
  if (scan->handle != nullptr) closedir(static_cast<DIR*>(scan->handle));
  scan->handle = nullptr;
  return 0;
}

int32_t DirScan::Close(DirScan* scan) {
  if (scan == nullptr) return -1;
  if (scan->handle != nullptr) End(scan);
  return 0;
}

int32_t DirScan::Reset(DirScan* scan) {
  if (scan == nullptr) return -1;
  // Nothing is closed here, so calling this on an open scan loses its directory stream; End and
  // Close release it.
  scan->handle = nullptr;
  return 0;
}

int64_t GetFolderSize(const char* pattern, DirScan* scan) {
  if (pattern == nullptr || scan == nullptr) return -1;
  // If the scan is already open, the total covers only the entries after its current one.
  int32_t more = StartOrGoOn(pattern, scan);
  if (more < 0) return -1;
  int64_t total = 0;
  while (more == 0) {
    if (!scan->isDirectory) total += scan->size;
    more = DirScan::Next(pattern, scan);
  }
  DirScan::End(scan);
  return total;
}

int32_t GetFileList(const char* pattern, UtilFileInfo* entries, int32_t max, DirScan* scan) {
  if (pattern == nullptr || entries == nullptr || scan == nullptr || max < 1) return -1;
  int32_t more = StartOrGoOn(pattern, scan);
  if (more < 0) return -1;
  int32_t n = 0;
  while (more == 0) {
    if (!scan->isDirectory) {
      UtilFileInfo& e = entries[n++];
      e.attributes = 0;
      snprintf(e.name, sizeof(e.name), "%s", scan->name);
      e.size = scan->size;
      e.creationTime = scan->time;
      // The scan stays open on purpose. With 5 files and max 2, three calls return 2, 2 and 1, and
      // the last one closes the scan. With 4 files the third call returns 0.
      if (n == max) return n;  // the next call goes on from here
    }
    more = DirScan::Next(pattern, scan);
  }
  DirScan::End(scan);
  return n;
}

int32_t GetOldestAndNewest(const char* pattern, char* oldest, char* newest, DirScan* scan) {
  if (pattern == nullptr || scan == nullptr) return -1;
  char oldestName[260] = "";
  char newestName[260] = "";
  // The start values make the first ordinary time win both comparisons, so a single folder is both
  // oldest and newest. The comparisons are strict, so among equal times the first one read is
  // kept.
  int64_t oldestTime = 2147483647;
  int64_t newestTime = 0;
  int32_t more = DirScan::First(pattern, scan);
  while (more == 0) {
    if (scan->isDirectory && !IsDots(scan->name)) {
      if (scan->time < oldestTime) {
        oldestTime = scan->time;
        strcpy(oldestName, scan->name);
      }
      if (scan->time > newestTime) {
        newestTime = scan->time;
        strcpy(newestName, scan->name);
      }
    }
    more = DirScan::Next(pattern, scan);
  }
  DirScan::End(scan);
  if (oldestName[0] == '\0' || newestName[0] == '\0') return -1;
  if (oldest != nullptr) strcpy(oldest, oldestName);
  if (newest != nullptr) strcpy(newest, newestName);
  return 0;
}

int32_t DeleteFilesInFolder(const char* folder) {
  if (folder == nullptr) return -1;
  char pattern[600];
  snprintf(pattern, sizeof(pattern), "%s\\*", folder);
  DirScan scan;
  if (DirScan::First(pattern, &scan) != 0) return -1;
  int32_t more = 0;
  while (more == 0) {
    // Subfolders and their contents are left in place.
    if (!scan.isDirectory) {
      char path[600];
      int n = snprintf(path, sizeof(path), "%s\\%s", folder, scan.name);
      if (n < 0 || n >= 260) break;
      PlatPathToNativeInPlace(path);
      unlink(path);
    }
    more = DirScan::Next(pattern, &scan);
  }
  DirScan::End(&scan);
  return 0;
}

int32_t GetParentFolder(const char* path, char* out) {
  if (out == nullptr) return -1;
  out[0] = '\0';
  if (path == nullptr) return 0;
  const char* cut = strrchr(path, '/');
  // A backslash counts only when the path has no forward slash at all; a/b/c.bin gives a/b.
  if (cut == nullptr) cut = strrchr(path, '\\');
  if (cut != nullptr) {
    size_t length = static_cast<size_t>(cut - path);
    if (length > DIR_SCAN_PATH_MAX) length = DIR_SCAN_PATH_MAX;
    memcpy(out, path, length);
    out[length] = '\0';
  }
  // The folder is created on disk as well as named, so callers should expect this side effect.
  MakeDirs(out);
  return 0;
}

int64_t GetDiskFreeBytes(const char* folder) {
  char native[260];
  if (folder == nullptr || PlatPathToNative(folder, native, sizeof(native)) != 0) return -1;
  struct statvfs st;
  if (statvfs(native, &st) != 0) return -1;
  // f_bfree counts units of f_frsize bytes. Both are widened before multiplying, so large disks do
  // not overflow 32 bits.
  return static_cast<int64_t>(st.f_bfree) * static_cast<int64_t>(st.f_frsize);
}

int32_t MakeUniqueFileName(const char* path, char* out) {
  if (path == nullptr || out == nullptr || strlen(path) > DIR_SCAN_PATH_MAX) return -1;
  if (!FileExists(path)) {
    strcpy(out, path);
    return 0;
  }
  // The number goes before the extension: if a.txt exists, a(1).txt is tried, then a(2).txt.
  // Without a dot it goes at the end.
  const char* dot = strrchr(path, '.');
  for (int32_t n = 1; n < 100000; n++) {
    char candidate[600];
    if (dot != nullptr) {
      snprintf(candidate, sizeof(candidate), "%.*s(%d).%s", static_cast<int>(dot - path), path, n,
               dot + 1);
    } else {
      snprintf(candidate, sizeof(candidate), "%s(%d)", path, n);
    }
    if (strlen(candidate) > DIR_SCAN_PATH_MAX) break;
    if (!FileExists(candidate)) {
      strcpy(out, candidate);
      return 0;
    }
  }
  out[0] = '\0';
  return -1;
}

int32_t CopyFileInBlocks(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr) return -1;
  UtilFile in;
  UtilFile out;
  if (UtilFileOpen(source, "r", 1, &in) != 0) return -1;
  if (UtilFileOpen(destination, "w", 1, &out) != 0) {
    UtilFileClose(&in);
    return -1;
  }
  char block[kCopyBlock];
  // Failure is assumed until the end of the source is reached, so every other way out of the loop
  // reports -1. What was written by then is not deleted.
  int32_t result = -1;
  for (;;) {
    int32_t n = UtilFileRead(block, kCopyBlock, &in);
    // The value -2 marks the end of the file; a read of 0 bytes does not, and the loop simply
    // reads again.
    if (n == -2) {
      result = 0;
      break;
    }
    if (n < 0) break;
    if (n > 0 && UtilFileWrite(block, n, &out) != n) break;
  }
  UtilFileClose(&in);
  // Closing can still reveal a failed write, so it can turn a finished copy into a failure.
  if (UtilFileClose(&out) != 0) result = -1;
  return result;
}

int32_t FileExists(const char* path) {
  UtilFileInfo info;
  // A folder counts as existing too, since GetFileInfo succeeds for folders as well.
  return (path != nullptr && GetFileInfo(&info, path) == 0) ? 1 : 0;
}
