// Fuzz target: field specs on their way to the device, expanded against the
// built-in device schema with a channel and forward value from the input,
// into an output of a size from the input. Whatever the spec, a refused
// expansion leaves the caller's text as it was, an accepted one fits and
// is terminated, and where nothing is renamed (channel 1, a request
// forwarded by a recorder) every word leaves as it was written.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/requests/ipc_request_sections.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

CommConfig* g_schema = nullptr;

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_schema = new CommConfig();
  if (CommLoadBuiltinConfig("device", COMM_LANG_EN_US, g_schema) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  if (g_schema == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  fuzz::Input in(data, size);
  static const char* const kModules[] = {nullptr, "", "osd", "system", "network", "login", "unknown"};
  const int32_t channel = static_cast<int32_t>(in.Below(70)) - 2;
  const int32_t forward = in.Flag() ? 1 : 0;
  const char* module = kModules[in.Below(sizeof(kModules) / sizeof(kModules[0]))];
  const size_t outSize = 1 + in.Byte() * 4u;
  const std::string prefix = in.Flag() ? "head " : "";
  const std::string spec = in.Rest();

  std::vector<char> out(outSize + 16, '\x7f');
  snprintf(out.data(), outSize, "%s", prefix.c_str());
  const std::string before(out.data());
  int32_t rc = ExpandMethodString(out.data(), outSize, g_schema, module, spec.c_str(), channel, forward);
  if (out[outSize] != '\x7f') abort();  // never past the size
  const std::string after(out.data());
  if (after.size() >= outSize) abort();
  if (rc == -1 || rc == 1) {
    if (after != before) abort();
    return 0;
  }
  if (rc != 0 || after.compare(0, before.size(), before) != 0) abort();
  const std::string added = after.substr(before.size());
  // Without renaming the words leave as written (a spec without a module
  // and without "[" is copied as it stands).
  const bool named = module != nullptr && module[0] != '\0';
  const bool noBracket = spec.find('[') == std::string::npos;
  if ((channel < 2 || forward != 0) && named && noBracket && Words(added) != Words(spec.c_str())) abort();
  if (!named && noBracket && added != std::string(spec.c_str())) abort();
  return 0;
}
