// QZFileCache: a folder of files named by the lower-case hex MD5 of a text
// key (32 digits, no extension), with an in-memory index of what it holds,
// optional limits on total bytes and on age, and an evict-oldest rule.
//
// Only regular files whose name is exactly a digest are indexed, so stray
// or temporary files in the folder are never taken for cached ones. Lookup,
// Add, Rename, RemoveByKey and Clear hold the cache's mutex; the other list
// operations are for callers that hold it already. Invariant: bytesUsed is
// the sum of the sizes in files.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/dir_scan.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_file.h"
#include "vms-libs/util/util_mutex.h"

struct QZFileNode {
  unsigned char digest[16];
  int64_t size;
  int64_t time;  // seconds since 1970
};

class QZFileList : public QZArrayList<QZFileNode> {
 public:
  // -1 when none.
  int32_t IndexOfDigest(const unsigned char digest[16]) const;
  // The smallest time, the first on ties; -1 for an empty list.
  int32_t IndexOfOldest() const;
};

class QZFileCache {
 public:
  QZFileCache();
  ~QZFileCache();
  QZFileCache(const QZFileCache&) = delete;
  QZFileCache& operator=(const QZFileCache&) = delete;

  // Makes the folder, sets the limits to none and indexes the folder.
  [[nodiscard]] int32_t Open(const char* folder);
  int32_t Close();
  int32_t Clear();
  // path (260 bytes, may be null) receives the key's file path either way;
  // 0 when cached, -1 when not.
  int32_t Lookup(char* path, const char* key);
  // Moves source into the cache under key (inPlace: it is there already).
  // 0, -1 failure, -2 the file cannot fit.
  int32_t Add(const char* source, const char* key, int32_t inPlace);
  // -3 when newKey is cached; else renames the file and, only when that
  // worked, gives the node the new digest. 0 or -1.
  int32_t Rename(const char* oldKey, const char* newKey);
  int32_t RemoveByKey(const char* key);
  int32_t RemoveAt(int32_t index);
  int32_t DeleteNodeFile(const QZFileNode* node);
  // Removes (file and node) every node at least days old; a node dated in
  // the future is new. -1 when a removal failed, else 0.
  int32_t PurgeOlderThan(int32_t days);
  // Indexes a file named by a digest. -1 when the name is not exactly 32
  // lower-case hex digits or the list refuses.
  int32_t AddEntry(const UtilFileInfo* entry);
  static int32_t MoveIntoCache(const char* folder, const char* source,
                               const unsigned char digest[16], int32_t inPlace);
  static int32_t KeyDigest(unsigned char digest[16], const char* key);

  int32_t IndexOfDigest(const unsigned char digest[16]) const { return files.IndexOfDigest(digest); }
  int32_t GetMaxAgeDays() const { return maxAgeDays; }
  int64_t GetBytesUsed() const { return bytesUsed; }
  // Limits; Open sets them to none (-1, -1, 0).
  void SetByteLimit(int64_t limit) { byteLimit = limit; }
  void SetMaxAgeDays(int32_t days) { maxAgeDays = days; }
  void SetEvictOldest(int32_t on) { evictOldest = on; }

  char folder[260];
  int64_t byteLimit;
  int32_t maxAgeDays;
  int32_t evictOldest;
  int64_t bytesUsed;
  QZFileList files;
  DirScan scan;
  UtilMutex mutex;

 private:
  int32_t Scan(const char* pattern);
  void NodePath(const unsigned char digest[16], char* path) const;
  void RemoveNode(int32_t index);
  int32_t opened;
};
