/*
 * Deletes the files of the recordings listed in an index file, then the index itself. The index is
 * read into a fixed buffer, parsed into base paths and data file counts, and expanded into file
 * names. Each name goes through UninstallDeleteFileInside, which decides whether it lies in an
 * allowed folder.
 */
#include "uninstall/uninstall_recordings.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "uninstall/uninstall_safe_delete.h"

namespace {

int32_t ReadInt32(const unsigned char* p) {
  // The bytes are joined unsigned, so a top byte of 0x80 or more is not shifted into a sign bit.
  uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
  return (int32_t)v;
}

int64_t DataFileCount(int32_t total, int32_t chunk) {
  if (chunk <= 0 || total <= 0) return 0;
  // Rounds up in 64 bits, since the sum can pass the int32 range: 1000 bytes in chunks of 400 give
  // 1399 / 400 = 3 files.
  int64_t n = ((int64_t)total + chunk - 1) / chunk;
  const int64_t cap = UNINSTALL_INDEX_MAX_DATA_FILES;
  return n > cap ? cap : n;
}

}  // namespace

std::vector<UninstallRecording> UninstallParseRecordingsIndex(const unsigned char* data, size_t size,
                                                              int* refused) {
  std::vector<UninstallRecording> out;
  int bad = 0;
  for (int slot = 0; slot < UNINSTALL_INDEX_SLOTS; ++slot) {
    size_t at = (size_t)slot * UNINSTALL_INDEX_RECORD;
    // The whole record must fit: 700 bytes hold slots 0 and 1, which end at 656, and the loop
    // stops at slot 2.
    if (!data || at + UNINSTALL_INDEX_RECORD > size) break;  // beyond the file: free
    const unsigned char* rec = data + at;
    if (ReadInt32(rec) == 0) continue;
    const char* path = (const char*)rec + 28;
    // The search ends with the field, and 28 + 300 = 328 is the record's end, so a path without
    // its zero cannot run into the next slot.
    const void* nul = memchr(path, 0, UNINSTALL_INDEX_PATH_FIELD);
    if (!nul || nul == path) {
      ++bad;
      continue;
    }
    UninstallRecording r;
    r.slot = slot;
    r.base.assign(path, (size_t)((const char*)nul - path));
    for (auto& c : r.base)
      if (c == '\\') c = '/';
    // A total or chunk of 0 or less gives no data files, but the recording stays listed and its
    // .inf is still deleted.
    r.dataFiles = DataFileCount(ReadInt32(rec + 16), ReadInt32(rec + 20));
    out.push_back(r);
  }
  if (refused) *refused = bad;
  return out;
}

std::vector<std::string> UninstallRecordingFiles(const UninstallRecording& r) {
  std::vector<std::string> files;
  files.push_back(r.base + ".inf");
  for (int64_t i = 0; i < r.dataFiles; ++i) files.push_back(r.base + std::to_string(i) + ".dat");
  return files;
}

UninstallRecordingsResult UninstallDeleteRecordingFiles(const std::string& indexPath,
                                                        const std::vector<std::string>& allowedRoots) {
  UninstallRecordingsResult result;
  int fd = open(indexPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return result;
  std::vector<unsigned char> data(UNINSTALL_INDEX_SLOTS * UNINSTALL_INDEX_RECORD);
  size_t got = 0;
  // read may return less than asked, so the loop goes on until the file or the buffer ends.
  while (got < data.size()) {
    ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  int badSlots = 0;
  for (const auto& r : UninstallParseRecordingsIndex(data.data(), got, &badSlots)) {
    for (const auto& file : UninstallRecordingFiles(r)) {
      switch (UninstallDeleteFileInside(file, allowedRoots)) {
        case UNINSTALL_DELETE_OK: ++result.deleted; break;
        case UNINSTALL_DELETE_REFUSED:
          ++result.refused;
          fprintf(stderr, "uninstall: recording file %s is outside the data folders; kept\n",
                  file.c_str());
          break;
        case UNINSTALL_DELETE_FAILED: ++result.failed; break;
        default: break;  // missing: nothing to do
      }
    }
  }
  result.refused += badSlots;
  // The index goes last because it alone names the files; a run stopped before this point can
  // start again from it.
  if (UninstallDeletePath(indexPath) == UNINSTALL_DELETE_FAILED) ++result.failed;
  return result;
}
