/*
 * Keeps files in one folder under names made from the MD5 of a text key, with a list in memory
 * that mirrors them. Open prepares the folder and lets Scan pass the digest-named files it finds
 * to AddEntry, which appends a node and adds its size to bytesUsed; RemoveNode is the counterpart
 * that subtracts it. Calls that take a key turn it into a digest first and search the list for it.
 * A node holds no path: NodePath builds it from folder and digest when a file has to be touched.
 */
#include "vms-libs/runtime/qz_file_cache.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "platform/plat_paths.h"
#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/md5.h"

namespace {

// A file name that is exactly a digest: 32 lower-case hex digits.
bool DecodeDigestName(const char* name, unsigned char digest[16]) {
  // The length is tested first so that the loop can read 32 characters without passing the
  // terminator. A name of 31 digits, or one with an "A" in it, is refused before HexDecode runs.
  if (strlen(name) != 32) return false;
  for (int i = 0; i < 32; i++) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return HexDecode(name, 32, digest) == 0;
}

bool IsRegularFile(const char* path) {
  char native[600];
  if (PlatPathToNative(path, native, sizeof(native)) != 0) return false;
  struct stat st;
  // lstat does not follow symbolic links, so a link to a regular file is not taken for one.
  return lstat(native, &st) == 0 && S_ISREG(st.st_mode);
}

int32_t RenameFile(const char* from, const char* to) {
  char a[600];
  char b[600];
  if (PlatPathToNative(from, a, sizeof(a)) != 0 || PlatPathToNative(to, b, sizeof(b)) != 0) return RT_ERROR;
  // rename moves without copying, so a source on another file system than the target fails here
  // with -1.
  return rename(a, b) == 0 ? 0 : -1;
}

}  // namespace

int32_t QZFileList::IndexOfDigest(const unsigned char digest[16]) const {
  for (int32_t i = 0; i < Count(); i++) {
    const QZFileNode* node = Get(i);
    // The digest is raw bytes and may contain zeros, so it is compared over its full 16 bytes and
    // not as a string.
    if (node != nullptr && memcmp(node->digest, digest, 16) == 0) return i;
  }
  return RT_ERROR;
}

int32_t QZFileList::IndexOfOldest() const {
  int32_t best = -1;
  for (int32_t i = 0; i < Count(); i++) {
    const QZFileNode* node = Get(i);
    // The strict comparison keeps the earlier node on ties: times 5, 3, 3 give index 1. The test
    // of best comes first, so Get is not asked for index -1.
    if (node != nullptr && (best < 0 || node->time < Get(best)->time)) best = i;
  }
  return best;
}

// With opened at 0, the Close that Open and the destructor call does not destroy a mutex that was
// not created.
QZFileCache::QZFileCache()
    : byteLimit(-1), maxAgeDays(-1), evictOldest(0), bytesUsed(0), mutex{nullptr}, opened(0) {
  folder[0] = '\0';
}

QZFileCache::~QZFileCache() { Close(); }

void QZFileCache::NodePath(const unsigned char digest[16], char* path) const {
  char hex[33];
  FormatHex(digest, 16, hex);
  // Open keeps the folder short enough for the digest: never cut.
  int n = snprintf(path, 260, "%s/%s", folder, hex);
  if (n < 0 || n >= 260) path[0] = '\0';
}

int32_t QZFileCache::Open(const char* path) {
  // The 33 characters kept free are the "/" and the 32 digits that NodePath appends.
  if (path == nullptr || strlen(path) > DIR_SCAN_PATH_MAX - 33) return RT_ERROR;
  if (MakeDirs(path) != 0) return RT_ERROR;
  // Called after both checks, so a path that is refused leaves a cache that is already open as it
  // was.
  Close();
  strcpy(folder, path);
  byteLimit = -1;
  maxAgeDays = -1;
  evictOldest = 0;
  DirScan::Reset(&scan);
  UtilMutexCreate(&mutex);
  opened = 1;
  char pattern[300];
  snprintf(pattern, sizeof(pattern), "%s/*", folder);
  return Scan(pattern);
}

int32_t QZFileCache::Scan(const char* pattern) {
  if (DirScan::First(pattern, &scan) != 0) return RT_ERROR;
  int32_t more = 0;
  while (more == 0) {
    unsigned char digest[16];
    char path[600];
    snprintf(path, sizeof(path), "%s/%s", folder, scan.name);
    // The cheap tests come first; lstat is reached just for entries whose name is a digest.
    if (scan.name[0] != '.' && !scan.isDirectory && DecodeDigestName(scan.name, digest) &&
        IsRegularFile(path)) {
      UtilFileInfo info;
      info.attributes = 0;
      strcpy(info.name, scan.name);
      info.size = scan.size;
      info.creationTime = scan.time;
      AddEntry(&info);
    }
    more = DirScan::Next(pattern, &scan);
  }
  // The listing is read to its end; nothing is kept open.
  DirScan::End(&scan);
  return 0;
}

// Takes no lock, because it destroys the mutex itself: no other thread may be using the cache. A
// second call finds opened at 0 and skips the mutex.
int32_t QZFileCache::Close() {
  DirScan::Close(&scan);
  files.Release(true);
  bytesUsed = 0;
  if (opened) {
    UtilMutexDestroy(&mutex);
    mutex.handle = nullptr;
    opened = 0;
  }
  return 0;
}

int32_t QZFileCache::Clear() {
  if (!opened) return RT_ERROR;
  UtilMutexHold lock(&mutex);
  int32_t result = PlatPathIsDirectory(folder) ? DeleteFilesInFolder(folder) : 0;
  files.Clear();
  bytesUsed = 0;
  return result;
}

int32_t QZFileCache::KeyDigest(unsigned char digest[16], const char* key) {
  if (digest == nullptr || key == nullptr) return RT_ERROR;
  return Md5Digest(key, static_cast<int32_t>(strlen(key)), digest);
}

int32_t QZFileCache::Lookup(char* path, const char* key) {
  unsigned char digest[16];
  if (key == nullptr || KeyDigest(digest, key) != 0) return RT_ERROR;
  if (path != nullptr) NodePath(digest, path);
  if (!opened) return RT_ERROR;
  UtilMutexHold lock(&mutex);
  // The answer comes from the list, not from the disk: a file deleted by someone else still counts
  // as cached.
  return files.IndexOfDigest(digest) >= 0 ? 0 : -1;
}

void QZFileCache::RemoveNode(int32_t index) {
  QZFileNode* node = files.Get(index);
  if (node == nullptr) return;
  // The size must be read before RemoveAt, as node points into the list. The file itself is left
  // alone.
  bytesUsed -= node->size;
  files.RemoveAt(index);
}

int32_t QZFileCache::Add(const char* source, const char* key, int32_t inPlace) {
  unsigned char digest[16];
  if (source == nullptr || key == nullptr || !opened || KeyDigest(digest, key) != 0) return RT_ERROR;
  UtilMutexHold lock(&mutex);
  UtilFileInfo info;
  if (GetFileInfo(&info, source) != 0) return RT_ERROR;
  int64_t size = info.size;
  int64_t free = GetDiskFreeBytes(folder);
  if (evictOldest) {
    // Refuses before anything is deleted when even an empty cache would not make enough room on
    // the disk or under the limit.
    if (size > free + bytesUsed || (byteLimit != -1 && size > byteLimit)) return RT_NO_ROOM;
    // With a limit of 100, 90 bytes used and a new file of 30, nodes go until bytesUsed is at most
    // 70.
    while (!(size <= free && (byteLimit == -1 || size + bytesUsed <= byteLimit))) {
      int32_t oldest = files.IndexOfOldest();
      if (oldest < 0) return RT_NO_ROOM;
      QZFileNode* node = files.Get(oldest);
      DeleteNodeFile(node);
      free += node->size;
      RemoveNode(oldest);
    }
  } else if (size > free || (byteLimit != -1 && size + bytesUsed > byteLimit)) {
    return RT_NO_ROOM;
  }
  if (maxAgeDays != -1) PurgeOlderThan(maxAgeDays);
  if (MoveIntoCache(folder, source, digest, inPlace) != 0) return RT_ERROR;
  // The file of a key added again replaces the old one: one node per key.
  int32_t existing = files.IndexOfDigest(digest);
  // Just the node is removed. Old and new file share one path, so deleting the file here would
  // delete the one now in place.
  if (existing >= 0) RemoveNode(existing);
  // info.name still holds the name of the source; AddEntry reads the digest from it, so it must
  // become the digest's hex form.
  FormatHex(digest, 16, info.name);
  return AddEntry(&info);
}

int32_t QZFileCache::Rename(const char* oldKey, const char* newKey) {
  unsigned char oldDigest[16];
  unsigned char newDigest[16];
  if (KeyDigest(oldDigest, oldKey) != 0 || KeyDigest(newDigest, newKey) != 0) return RT_ERROR;
  // Lookup takes the mutex itself, so it is called before this method takes it.
  if (Lookup(nullptr, newKey) == 0) return RT_REFUSED;
  char from[260];
  char to[260];
  NodePath(oldDigest, from);
  NodePath(newDigest, to);
  int32_t result = RenameFile(from, to);
  if (result != 0 || !opened) return result;
  UtilMutexHold lock(&mutex);
  int32_t index = files.IndexOfDigest(oldDigest);
  if (index >= 0) memcpy(files.Get(index)->digest, newDigest, 16);
  return 0;
}

int32_t QZFileCache::RemoveByKey(const char* key) {
  unsigned char digest[16];
  if (key == nullptr || !opened || KeyDigest(digest, key) != 0) return RT_ERROR;
  UtilMutexHold lock(&mutex);
  int32_t index = files.IndexOfDigest(digest);
  if (index < 0) return RT_ERROR;
  // The file goes first, since its path comes from the node's digest.
  DeleteNodeFile(files.Get(index));
  RemoveNode(index);
  return 0;
}

int32_t QZFileCache::RemoveAt(int32_t index) {
  if (files.Get(index) == nullptr) return RT_ERROR;
  RemoveNode(index);
  return 0;
}

int32_t QZFileCache::DeleteNodeFile(const QZFileNode* node) {
  if (node == nullptr) return RT_ERROR;
  char path[260];
  NodePath(node->digest, path);
  PlatPathToNativeInPlace(path);
  return remove(path) == 0 ? 0 : -1;
}

int32_t QZFileCache::PurgeOlderThan(int32_t days) {
  int64_t now = static_cast<int64_t>(time(nullptr));
  int32_t result = 0;
  int32_t i = 0;
  while (i < files.Count()) {
    QZFileNode* node = files.Get(i);
    // Signed: a node dated after now has a negative age and stays.
    int64_t age = (now - node->time) / 86400;
    // Age counts whole days: with days 7, a file 6 days and 23 hours old stays and one of exactly
    // 604800 seconds goes. The separate test for a later date is needed because division rounds
    // towards zero: one hour ahead gives age 0, which days 0 would remove.
    if (node->time > now || age < days) {
      i++;
      continue;
    }
    if (DeleteNodeFile(node) != 0) result = -1;
    RemoveNode(i);  // the next node moves into place i
  }
  return result;
}

int32_t QZFileCache::AddEntry(const UtilFileInfo* entry) {
  QZFileNode node;
  if (entry == nullptr || !DecodeDigestName(entry->name, node.digest)) return RT_ERROR;
  node.size = entry->size;
  node.time = entry->creationTime;
  if (files.AppendCopy(node) != 0) return RT_ERROR;
  // Counted after the append has worked, so a refused node leaves the sum right.
  bytesUsed += node.size;
  return 0;
}

int32_t QZFileCache::MoveIntoCache(const char* folder, const char* source,
                                   const unsigned char digest[16], int32_t inPlace) {
  if (inPlace) return 0;
  if (folder == nullptr || source == nullptr || digest == nullptr) return RT_ERROR;
  char hex[33];
  FormatHex(digest, 16, hex);
  char target[300];
  snprintf(target, sizeof(target), "%s/%s", folder, hex);
  return RenameFile(source, target);
}
