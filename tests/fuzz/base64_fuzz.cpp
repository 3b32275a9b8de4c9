// Fuzz target: Base64 decoding of outside texts (standard and URL-safe
// alphabets), into an output sized exactly as the header promises, and the
// encoder's round trip of the same bytes.
// orvex-fuzz-libs: orvex_util
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/base64.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const int32_t length = static_cast<int32_t>(size);
  const char* text = reinterpret_cast<const char*>(data);

  // At most 3 bytes per 4 characters (a last short group counts whole) and a NUL.
  const size_t decodedMax = (size + 3) / 4 * 3 + 1;
  for (int32_t urlSafe = 0; urlSafe < 2; ++urlSafe) {
    std::vector<uint8_t> out(decodedMax);
    int32_t n = Base64DecodeWith(text, length, urlSafe, out.data());
    if (n >= 0 && (static_cast<size_t>(n) + 1 > decodedMax || out[n] != 0)) abort();
  }

  // Whatever the bytes, encoding them and decoding the text gives them back.
  const size_t encodedMax = (size + 2) / 3 * 4 + 1;
  std::vector<char> encoded(encodedMax);
  // Sized for the encoded text, by the same rule.
  std::vector<uint8_t> back((encodedMax - 1) / 4 * 3 + 1);
  int32_t e = Base64Encode(data, length, encoded.data());
  if (e < 0 || static_cast<size_t>(e) + 1 > encodedMax) abort();
  if (Base64Decode(encoded.data(), e, back.data()) != length || memcmp(back.data(), data, size) != 0) abort();
  for (int32_t pad = 0; pad < 2; ++pad) {
    e = Base64UrlEncode(data, length, pad, encoded.data());
    if (e < 0 || static_cast<size_t>(e) + 1 > encodedMax) abort();
    if (Base64UrlDecode(encoded.data(), e, back.data()) != length || memcmp(back.data(), data, size) != 0) abort();
  }
  return 0;
}
