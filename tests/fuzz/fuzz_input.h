// Helpers shared by the fuzz targets: a reader that takes small numbers and
// byte runs off the front of the fuzzer's input, and a quiet log (error lines
// always pass, and printing one per hostile input would drown the run; the
// memory sink still formats every line, so the log's own formatting of
// hostile texts is exercised), plus the run folder and field splitting of
// the targets that read files.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "vms-libs/util/qzwlog.h"

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Left() const { return size_ - at_; }
  bool Empty() const { return at_ >= size_; }

  // The next byte, 0 once the input is used up.
  uint8_t Byte() {
    return at_ < size_ ? data_[at_++] : 0;
  }
  // A number in [0, bound), from one byte (bound at most 256).
  uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : Byte() % bound; }
  bool Flag() { return (Byte() & 1) != 0; }
  // Up to n bytes as they stand.
  std::string Bytes(size_t n) {
    if (n > Left()) n = Left();
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  // Bytes up to the next separator byte (consumed, not returned), or to the
  // end of the input.
  std::string Until(char separator) {
    const void* hit = memchr(data_ + at_, separator, Left());
    size_t n = hit != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - (data_ + at_)) : Left();
    std::string s = Bytes(n);
    if (hit != nullptr) ++at_;
    return s;
  }
  std::string Rest() { return Bytes(Left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Log lines go to a small memory ring only.
inline void QuietLog() {
  QZWLogSetMemory(64, 16);
}

// The text form of bytes for functions that read up to a NUL: a copy that
// ends at the first NUL of the bytes, if any.
inline std::string Text(const std::string& bytes) { return std::string(bytes.c_str()); }

// A new private folder for the run, named after the target, in memory where
// there is such a file system (the stores sync each write); aborts when none
// can be made, as a run without it tests nothing.
inline std::string MakeRunFolder(const char* name) {
  struct stat st;
  std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/orvex-fuzz-" + name + "-XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (mkdtemp(folder.data()) == nullptr) abort();
  return folder.data();
}

// A text field a reader filled: its terminator lies within its size.
inline void Terminated(const char* field, size_t size) {
  if (strnlen(field, size) >= size) abort();
}

// Text cut at each separator into at most `most` parts; the last part keeps
// any further separators.
inline std::vector<std::string> Split(const std::string& text, char separator, size_t most) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() < most) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace fuzz
