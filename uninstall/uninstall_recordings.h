// The tool's recordings index (nvr/qzwnvr.inf in its data folder) and the
// removal of the recordings it lists.
//
// The index is 32 records of 328 bytes, little-endian:
//   0  int32  in use (0: a free slot)
//   16 int32  total size of the recording in bytes
//   20 int32  size of one data file in bytes
//   28 char[300] base path, zero-terminated
// A recording is <base>.inf and <base>0.dat ... <base>(n-1).dat with
// n = ceil(total / chunk). The index comes from disk, so it is read as
// untrusted: the base path must end within its field, n is computed in 64
// bits and capped, and only regular files inside the allowed folders (the
// user's data and download folders) are deleted.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

enum {
  UNINSTALL_INDEX_SLOTS = 32,
  UNINSTALL_INDEX_RECORD = 328,
  UNINSTALL_INDEX_PATH_FIELD = 300,
  // More data files than a recording of 2 GiB in 512 KiB pieces has.
  UNINSTALL_INDEX_MAX_DATA_FILES = 4096,
};

struct UninstallRecording {
  int slot = 0;
  std::string base;
  int64_t dataFiles = 0;  // capped at UNINSTALL_INDEX_MAX_DATA_FILES
};

// The recordings of an index image: slots in use with a valid base path;
// slots past the end of the data are free. Slots whose path does not end
// in its field or is empty are left out (counted in refused when given).
std::vector<UninstallRecording> UninstallParseRecordingsIndex(const unsigned char* data, size_t size,
                                                              int* refused = nullptr);
// The files of one recording, in deletion order.
std::vector<std::string> UninstallRecordingFiles(const UninstallRecording& r);

struct UninstallRecordingsResult {
  int deleted = 0;
  int refused = 0;  // outside the allowed folders, links, not regular files
  int failed = 0;   // allowed but not deletable
};

// Reads the index at indexPath, deletes the recordings' files within
// allowedRoots, then deletes the index itself (missing files are skipped).
UninstallRecordingsResult UninstallDeleteRecordingFiles(const std::string& indexPath,
                                                        const std::vector<std::string>& allowedRoots);
