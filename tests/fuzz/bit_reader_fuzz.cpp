// Fuzz target: the bit reader over outside bytes. The first bytes are a
// program of reads (bit fields of every width, peeks, skips, alignment,
// Exp-Golomb prefixes); the rest is the stream, in an exactly sized buffer,
// which the reader must never read past however far the program goes.
// orvex-fuzz-libs: orvex_util
// orvex-fuzz-options: -max_len=1024
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/bit_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fuzz::Input in(data, size);
  std::string program = in.Bytes(2 * in.Below(64));
  std::string rest = in.Rest();
  std::vector<uint8_t> stream(rest.begin(), rest.end());
  const uint8_t* bytes = stream.empty() ? nullptr : stream.data();
  const int32_t length = static_cast<int32_t>(stream.size());

  BitReader r;
  BitReaderInit(bytes, length, &r);
  BitReader shadow;  // reads one bit at a time, to check the wide reads
  BitReaderInit(bytes, length, &shadow);
  for (size_t i = 0; i + 1 < program.size(); i += 2) {
    uint8_t op = static_cast<uint8_t>(program[i]);
    int32_t n = static_cast<uint8_t>(program[i + 1]) % 33;
    switch (op % 6) {
      case 0: {
        uint32_t v = BitReaderReadBits(n, &r);
        uint32_t w = 0;
        for (int32_t k = 0; k < n; ++k) w = (w << 1) | BitReaderReadBit(&shadow);
        if (v != w) abort();  // the same bits, wide or one by one
        break;
      }
      case 1: {
        uint32_t peek = BitReaderPeekBits(n, &r);
        if (BitReaderReadBits(n, &r) != peek) abort();
        BitReaderSkipBits(n, &shadow);
        break;
      }
      case 2:
        BitReaderSkipBits(n * 8 + n, &r);
        BitReaderSkipBits(n * 8 + n, &shadow);
        break;
      case 3:
        BitReaderByteAlign(&r);
        BitReaderByteAlign(&shadow);
        break;
      case 4:
        if (BitReaderCountLeadingZeros(&r) != BitReaderCountLeadingZeros(&shadow)) abort();
        break;
      default:
        BitReaderSkipBits(static_cast<uint8_t>(program[i + 1]) * 131, &r);
        BitReaderSkipBits(static_cast<uint8_t>(program[i + 1]) * 131, &shadow);
        break;
    }
    if (BitReaderBitsRemaining(&r) != BitReaderBitsRemaining(&shadow)) abort();
  }
  return 0;
}
