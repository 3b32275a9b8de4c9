// File helpers: directory creation, a small file handle over stdio streams
// or descriptors, and file information. Paths may use '/' or '\\'.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef struct UtilFile {
  int32_t buffered;  // 1 stdio stream, 0 descriptor
  FILE* stream;
  int32_t descriptor;
} UtilFile;

typedef struct UtilFileInfo {
  int32_t attributes;  // 16 for a directory, else 0
  char name[260];      // the part after the last separator
  int64_t size;
  int64_t creationTime;  // seconds since 1970
} UtilFileInfo;

enum { UTIL_FILE_ATTR_DIRECTORY = 16 };

// Creates every missing directory along a path of at most 255 characters,
// in order. 0 (also for an empty path), or -1 when one cannot be made.
int32_t MakeDirs(const char* path);

// mode "r" or "w". Buffered: a stdio stream ("rb"/"wb"). Descriptor:
// read-only, or write-only created when missing and not truncated.
[[nodiscard]] int32_t UtilFileOpen(const char* path, const char* mode, int32_t buffered, UtilFile* file);
UtilFile* UtilFileNew(const char* path, const char* mode, int32_t buffered);
// The bytes read; -2 at the end of the file; -1 on a read error.
int32_t UtilFileRead(void* buffer, int32_t length, UtilFile* file);
// Buffered: length when all was written, else 0. Descriptor: count or -1.
int32_t UtilFileWrite(const void* data, int32_t length, UtilFile* file);
// origin: SEEK_SET, SEEK_CUR or SEEK_END; the new offset, or -1.
int64_t UtilFileSeek(int64_t offset, int32_t origin, UtilFile* file);
int32_t UtilFileClose(UtilFile* file);
// Closes and frees; 0 (also for null), -1 when the close failed.
int32_t UtilFileFree(UtilFile* file);
int32_t UtilFileGetSize(UtilFileInfo* info, UtilFile* file);

// Size, creation time, name and attributes of path; -1 when it cannot be
// examined.
int32_t GetFileInfo(UtilFileInfo* info, const char* path);
// Copies the part after the last separator; -1 for null arguments, a path
// without separator, or a name that does not fit in destinationSize.
int32_t GetFileNameFromPath(const char* path, char* destination, size_t destinationSize);
