// Reply reader of the comm engine: a strict JSON scanner that lays the reply
// out as read-only cJSON records in a few blocks of its own, instead of the
// JSON library's node and text allocations (and their frees) per value.
//
// Contract:
//   - What it accepts it reads exactly as cJSON_Parse does: the same records
//     (type, name, text, valueint, valuedouble, next/prev/child links with
//     the first child's prev naming the last), so every reader of a cJSON
//     tree (lookups, walks, cJSON_PrintUnformatted) sees the same values.
//   - It accepts strict JSON only: the four blanks, escapes b f n r t " \ /
//     and \u (surrogate pairs joined, lone surrogates and \u0000 refused), no
//     control characters inside texts, numbers in JSON's own grammar of at
//     most 63 characters, nesting up to the library's limit, nothing but
//     blanks after the value. Everything else it refuses.
//   - Read() falls back to cJSON_Parse where the scanner refuses, so a reply
//     the library reads leniently (a byte order mark, trailing text, raw
//     control characters) is read as before and a malformed one is still
//     refused; only the cost differs.
//   - The records belong to the reader and live until it is destroyed or
//     reads again. They must never be changed, detached or given to
//     cJSON_Delete.
// Not thread-safe per object; each thread keeps one spare block to start
// its next reply in.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct cJSON;

// The nesting depth cJSON accepts (its CJSON_NESTING_LIMIT).
#define COMM_JSON_SCAN_DEPTH 1000
// Alignment of every record and text in the blocks.
#define COMM_JSON_SCAN_ALIGN 8
// Longest number text the scanner reads itself; longer ones go to the library.
#define COMM_JSON_SCAN_NUMBER_CHARS 63

class CommJsonScan {
 public:
  CommJsonScan() = default;
  ~CommJsonScan();
  CommJsonScan(const CommJsonScan&) = delete;
  CommJsonScan& operator=(const CommJsonScan&) = delete;

  // The root of text (length bytes, need not be terminated) read by the
  // scanner alone; null when it refuses the text.
  const cJSON* Scan(const char* text, size_t length);
  // The root of the terminated text: scanned, else parsed by cJSON_Parse;
  // null when both refuse it.
  const cJSON* Read(const char* text);
  // True when the last Read() was answered by the scanner.
  bool Scanned() const { return scanned_; }

  // A block's header (defined with the scanner).
  struct Block;

 private:
  friend struct CommJsonScanner;
  void Release();
  // bytes (rounded up to the alignment) from the newest block; free_ stays
  // aligned.
  void* Take(size_t bytes) {
    bytes = (bytes + COMM_JSON_SCAN_ALIGN - 1) & ~(size_t)(COMM_JSON_SCAN_ALIGN - 1);
    if ((size_t)(end_ - free_) < bytes) return TakeFromNewBlock(bytes);
    void* at = free_;
    free_ += bytes;
    return at;
  }
  void* TakeFromNewBlock(size_t bytes);

  Block* blocks_ = nullptr;  // newest first
  char* free_ = nullptr;     // next free byte of the newest block
  char* end_ = nullptr;
  cJSON* parsed_ = nullptr;  // the library's tree of a fallback
  bool scanned_ = false;
};
