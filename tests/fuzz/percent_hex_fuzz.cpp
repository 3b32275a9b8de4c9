// Fuzz target: percent decoding (the request-value and the in-place forms)
// and hexadecimal decoding of outside texts, each into an output sized as
// its header says, with the encoders' round trips.
// orvex-fuzz-libs: orvex_util
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/percent_codec.h"

namespace {

void Percent(const std::string& text) {
  // UrlDecode: out needs strlen + 1.
  std::vector<char> out(text.size() + 1);
  if (UrlDecode(text.c_str(), out.data()) != 0) abort();

  // UrlEncode then UrlDecode gives the text back; out needs 3 * strlen + 1.
  std::vector<char> enc(3 * text.size() + 1);
  if (UrlEncode(text.c_str(), enc.data()) != 0) abort();
  std::vector<char> dec(strlen(enc.data()) + 1);
  if (UrlDecode(enc.data(), dec.data()) != 0 || text != dec.data()) abort();

  // In place: the decoder never grows the text.
  std::vector<char> inPlace(text.c_str(), text.c_str() + text.size() + 1);
  if (UrlDecodeInPlace(inPlace.data()) != 0 || strlen(inPlace.data()) > text.size()) abort();

  // The in-place encoder's buffer holds its 2047 characters and NUL; a text
  // it encodes whole decodes back in place.
  std::vector<char> buffer(2048, '\0');
  size_t keep = text.size() < 2047 ? text.size() : 2047;
  memcpy(buffer.data(), text.c_str(), keep);
  if (UrlEncodeInPlace(buffer.data()) == 0) {
    if (UrlDecodeInPlace(buffer.data()) != 0 || text.compare(0, keep, buffer.data()) != 0) abort();
  }
}

void Hex(const std::string& bytes) {
  const char* text = bytes.data();
  const int32_t length = static_cast<int32_t>(bytes.size());
  std::vector<uint8_t> out(bytes.size() / 2 + 1);
  if (HexDecode(text, length, out.data()) != 0) abort();
  if (HexDecodeString(text, length, out.data()) != 0) abort();
  // HexDecodeChecked reads pairs of a NUL-terminated text.
  std::string t = fuzz::Text(bytes);
  std::vector<uint8_t> checked(t.size() / 2 + 1);
  HexDecodeChecked(t.c_str(), static_cast<int32_t>(t.size()), checked.data());
  if (t.size() >= 2) HexPairToByte(t.c_str());

  std::vector<char> enc(2 * bytes.size() + 1);
  if (HexEncode(bytes.data(), length, enc.data()) != 0) abort();
  std::vector<uint8_t> back(bytes.size() + 1);
  if (HexDecodeChecked(enc.data(), 2 * length, back.data()) != 0 || memcmp(back.data(), bytes.data(), bytes.size()) != 0) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Percent(fuzz::Text(bytes));
  Hex(bytes);
  return 0;
}
