// Fuzz target: the uninstaller's reader of the tool's recordings index.
// Whatever the file holds, no recording may have a path longer than its
// field, a slot outside the 32, or more data files than the cap.
// orvex-fuzz-libs: orvex_uninstall
// orvex-fuzz-options: -max_len=11000
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "uninstall/uninstall_recordings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  int refused = 0;
  auto recs = UninstallParseRecordingsIndex(bytes.empty() ? nullptr : bytes.data(), size, &refused);
  if (recs.size() + (size_t)refused > UNINSTALL_INDEX_SLOTS) abort();
  int last = -1;
  for (const auto& r : recs) {
    if (r.slot <= last || r.slot >= UNINSTALL_INDEX_SLOTS) abort();
    last = r.slot;
    if (r.base.empty() || r.base.size() >= UNINSTALL_INDEX_PATH_FIELD) abort();
    if (r.dataFiles < 0 || r.dataFiles > UNINSTALL_INDEX_MAX_DATA_FILES) abort();
    if (UninstallRecordingFiles(r).size() != (size_t)r.dataFiles + 1) abort();
  }
  return 0;
}
