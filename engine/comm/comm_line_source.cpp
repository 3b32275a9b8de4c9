// Line source of the comm and message tables.
#include "engine/comm/comm_line_source.h"

#include <stdlib.h>
#include <string.h>

CommLineSource::CommLineSource(const char* rows, int32_t width)
    : rows_(rows), file_(nullptr), width_(width), row_(0), line_(nullptr) {
  if (width_ > 0) line_ = static_cast<char*>(calloc((size_t)width_ + 1, 1));
}

CommLineSource::CommLineSource(FILE* file, int32_t width)
    : rows_(nullptr), file_(file), width_(width), row_(0), line_(nullptr) {
  if (width_ > 0) line_ = static_cast<char*>(calloc((size_t)width_ + 1, 1));
}

CommLineSource::~CommLineSource() { free(line_); }

// Reads one raw line into line_; false at the end of the table.
bool CommLineSource::ReadRaw() {
  if (!line_) return false;
  if (rows_) {
    const char* row = rows_ + row_ * (size_t)width_;
    // A row may fill its whole width without a terminator.
    size_t len = strnlen(row, (size_t)width_);
    if (len == 3 && memcmp(row, "EOF", 3) == 0) return false;
    memcpy(line_, row, len);
    line_[len] = '\0';
    row_++;
    return true;
  }
  if (!file_) return false;
  size_t len = 0;
  int c = getc(file_);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    // Keep what fits a row of the table's width; drop the rest of the line.
    if (len + 1 < (size_t)width_) line_[len++] = (char)c;
    c = getc(file_);
  }
  if (len > 0 && line_[len - 1] == '\r') len--;
  line_[len] = '\0';
  // An empty file line reads as a row whose first byte is a line feed.
  if (len == 0 && c == '\n') {
    line_[0] = '\n';
    line_[1] = '\0';
  }
  return true;
}

const char* CommLineSource::Next() {
  while (ReadRaw()) {
    char first = line_[0];
    if (first == '\0' || first == '\n' || first == '\r') continue;
    if (strstr(line_, "//")) continue;
    return line_;
  }
  return nullptr;
}
