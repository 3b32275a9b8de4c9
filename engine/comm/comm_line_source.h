// Line source of the comm and message tables: either fixed-width rows in
// memory (each a NUL-padded text of `width` bytes, the table ending at the
// row that is exactly "EOF") or the lines of a text file.
//
// Next() hands out only lines that carry content: rows whose first byte is
// NUL, line feed or carriage return, and every line containing "//", are
// skipped, as the table format says.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

class CommLineSource {
 public:
  // Rows in memory; a width below 1 gives an empty source.
  CommLineSource(const char* rows, int32_t width);
  // Lines of an open file (not closed here); a line longer than width - 1
  // bytes is cut there and the rest of it dropped.
  CommLineSource(FILE* file, int32_t width);
  ~CommLineSource();
  CommLineSource(const CommLineSource&) = delete;
  CommLineSource& operator=(const CommLineSource&) = delete;

  // The next content line (NUL-terminated, no line ending), or null at the
  // end of the table. The text stays valid until the next call.
  const char* Next();

 private:
  bool ReadRaw();

  const char* rows_;
  FILE* file_;
  int32_t width_;
  size_t row_;
  char* line_;
};
