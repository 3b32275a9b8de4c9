// Fuzz target: the comm engine's strict reply scanner against cJSON's
// reading of the same bytes. Whatever the scanner accepts the library must
// accept, with the same records (types, names, texts, numbers, links); the
// scanner's reader with its fallback must answer exactly as the library
// alone. The input is read twice: whole with its length (it may hold NULs)
// and as a terminated text.
// orvex-fuzz-libs: orvex_comm
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/comm_json_scan.h"
#include "tests/engine/comm/comm_json_same_tree.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CommJsonScan scan;
  const cJSON* whole = scan.Scan(text.data(), text.size());
  if (whole != nullptr) {
    // Accepted bytes hold no NUL: the library reads the same text.
    if (memchr(text.data(), '\0', text.size()) != nullptr) abort();
    cJSON* theirs = cJSON_Parse(text.c_str());
    if (theirs == nullptr || !commtest::JsonTreeDifference(whole, theirs).empty()) abort();
    cJSON_Delete(theirs);
  }
  cJSON* theirs = cJSON_Parse(text.c_str());
  CommJsonScan reader;
  const cJSON* read = reader.Read(text.c_str());
  if (!commtest::JsonTreeDifference(read, theirs).empty()) abort();
  if (reader.Scanned() && theirs == nullptr) abort();
  cJSON_Delete(theirs);
  return 0;
}
