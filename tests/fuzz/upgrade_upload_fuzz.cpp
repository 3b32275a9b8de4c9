// Fuzz target: what a manual firmware upload reads from outside: the
// device's answer to the upload, and the firmware file's path whose last
// element becomes the part header's file name. Whatever the input, a name
// that is taken needs no quoting and its part head fits its buffer, and an
// answer read gives a wait time that is not negative.
// orvex-fuzz-libs: orvex_tasks
// orvex-fuzz-options: -max_len=2048
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/tasks/device/ipc_upgrade_multipart.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t code = 0;
  int32_t wait = 0;
  if (UpgradeReadUploadAnswer(reinterpret_cast<const char*>(data), size, &code, &wait) == 0 && wait < 0) abort();
  std::string path(reinterpret_cast<const char*>(data), size);
  char name[UPGRADE_FILE_NAME_SIZE];
  if (UpgradeFileName(path.c_str(), name, sizeof(name)) != 0) return 0;
  if (strchr(name, '"') != nullptr || strchr(name, '\r') != nullptr || strchr(name, '\n') != nullptr ||
      strchr(name, '/') != nullptr) {
    abort();
  }
  char head[UPGRADE_PART_HEAD_SIZE];
  int32_t n = UpgradePartHead(name, head, sizeof(head));
  if (n >= 0 && (size_t)n != strlen(head)) abort();
  return 0;
}
