// Folder functions over a restartable directory listing.
//
// A pattern is a folder and a name pattern, as "C:/cache/*" or
// "dir\\*.jpg" ('/' and '\\' both separate; "*" and "?" match as in a
// shell, "*.*" matches every name). Listings include "." and ".." like the
// find-first/find-next listings they stand in for. Paths are narrow texts of
// at most 259 characters. The functions keep no state beyond the caller's
// DirScan; one DirScan serves one thread at a time.
#pragma once
#include <stdint.h>

#include "vms-libs/util/util_file.h"

#define DIR_SCAN_PATH_MAX 259

struct DirScan {
  int32_t isDirectory = 0;  // UTIL_FILE_ATTR_DIRECTORY or 0
  char name[260] = {};
  int64_t size = 0;
  int64_t time = 0;          // creation time, or last-write time when unknown
  void* handle = nullptr;    // the open listing; null when none
  char folder[260] = {};     // the listing's folder (native separators)
  char glob[260] = {};       // the listing's name pattern

  // -1 (handle null) when nothing matches or the folder cannot be listed.
  static int32_t First(const char* pattern, DirScan* scan);
  // -1 at the end (the listing stays open until End).
  static int32_t Next(const char* pattern, DirScan* scan);
  static int32_t End(DirScan* scan);
  static int32_t Close(DirScan* scan);
  // Forgets the handle without closing it.
  static int32_t Reset(DirScan* scan);
};

// Sum of the sizes of the entries that are not directories; continues an
// open listing after its current entry. -1 for null arguments or when First
// fails.
int64_t GetFolderSize(const char* pattern, DirScan* scan);
// Up to max files (attributes 0); leaves the listing open when max is
// reached, so the next call continues; closes it at the end. The count, or
// -1 for bad arguments or when First fails.
int32_t GetFileList(const char* pattern, UtilFileInfo* entries, int32_t max, DirScan* scan);
// Names of the oldest and newest sub-folders (not "." or ".."); -1 when
// there is none.
int32_t GetOldestAndNewest(const char* pattern, char* oldest, char* newest, DirScan* scan);
// Deletes the files (not sub-folders) of folder. -1 for null or when the
// listing finds nothing, else 0.
int32_t DeleteFilesInFolder(const char* folder);
// out = the path up to its last separator (empty without one); makes that
// folder and its parents. 0.
int32_t GetParentFolder(const char* path, char* out);
// Free bytes of the folder's file system (not limited to a quota), or -1.
int64_t GetDiskFreeBytes(const char* folder);
// out (260 bytes) = path when nothing exists there, else "stem(n).ext" or
// "path(n)" for the first n that is free. 0, or -1 when no name fits.
int32_t MakeUniqueFileName(const char* path, char* out);
// Copies in blocks of 10240 bytes. 0, or -1 when an open, read or write
// fails.
int32_t CopyFileInBlocks(const char* source, const char* destination);
// 1 when the path's information can be read, else 0.
int32_t FileExists(const char* path);
