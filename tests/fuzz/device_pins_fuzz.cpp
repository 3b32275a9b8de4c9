// Fuzz target: the pinned device keys file (dev.pins) as the store reads it
// back at a start, as a crash, a full disk or a user's editor may have left
// it: lines of any length and bytes, ids of any digits, keys cut or too long,
// no line end at the end. The reader is run on the text as it is, and the
// store on the same text as its file: what it takes in is well formed (a
// pin of each id at most, ids above zero) and no more than its count.
//
// Input: the file's bytes.
// orvex-fuzz-libs: orvex_device
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "engine/device/device_pin_store.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::string g_folder;
std::string g_file;

void RemovePins() {
  unlink(g_file.c_str());
  rmdir(g_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_folder = fuzz::MakeRunFolder("pins");
  g_file = g_folder + "/" DEVICE_PIN_FILE;
  atexit(RemovePins);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  DevicePinStore::Table table;
  const int32_t skipped = DevicePinStore::ParseText(text, size, &table);
  if (skipped < 0 || table.size() > DEVICE_PIN_COUNT_MAX) abort();
  for (const auto& pin : table) {
    if (pin.first <= 0) abort();
  }
  FILE* f = fopen(g_file.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  DevicePinStore store;
  store.SetPath(g_file);
  if (store.Count() != static_cast<int32_t>(table.size())) abort();
  unsigned char hash[DEVICE_PIN_HASH_BYTES] = {};
  for (const auto& pin : table) {
    if (store.Find(pin.first, hash) != 0) abort();
    if (store.Check(pin.first, pin.second.data()) != DEVICE_PIN_MATCHED) abort();
  }
  return 0;
}
