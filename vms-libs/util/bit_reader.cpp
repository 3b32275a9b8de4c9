// BitReader over a byte array.
#include "vms-libs/util/bit_reader.h"

namespace {

// Positions outside the array, and a null start, give zero bytes, so a 2-byte array still yields a
// full word with its data in the upper half.
uint32_t WordAt(const BitReader* r, int32_t offset) {
  uint32_t w = 0;
  for (int32_t i = 0; i < 4; i++) {
    int32_t at = offset + i;
    uint8_t b = (r->start && at >= 0 && at < r->length) ? r->start[at] : 0;
    w = (w << 8) | b;
  }
  return w;
}

void Load(BitReader* r) {
  r->cache = WordAt(r, r->next);
  r->next += 4;
  r->bitsLeft = 32;
}

// Shifting a 32-bit value by 32 is undefined, hence the separate case.
inline uint32_t Mask(int32_t n) { return n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u); }

// Reads without storing: the value and the reader state after it.
uint32_t Take(int32_t n, BitReader* r) {
  if (n <= 0) return 0;
  if (n > 32) n = 32;
  // Strictly less: a read that uses up the cache exactly goes on to Load, which keeps bitsLeft at
  // 1 or more.
  if (n < r->bitsLeft) {
    r->bitsLeft -= n;
    return (r->cache >> r->bitsLeft) & Mask(n);
  }
  uint32_t high = r->cache & Mask(r->bitsLeft);
  int32_t rest = n - r->bitsLeft;
  Load(r);
  if (rest == 0) return high;
  r->bitsLeft = 32 - rest;
  // With 4 bits left and n = 12, high holds 4 bits, rest is 8, and the top 8 bits of the new word
  // follow them; bitsLeft becomes 24.
  return (uint32_t)(((uint64_t)high << rest) | (r->cache >> r->bitsLeft));
}

}  // namespace

int32_t BitReaderInit(const uint8_t* bytes, int32_t length, BitReader* reader) {
  reader->start = bytes;
  reader->length = length < 0 ? 0 : length;
  reader->next = 0;
  Load(reader);
  return 0;
}

uint32_t BitReaderReadBits(int32_t n, BitReader* reader) { return Take(n, reader); }

uint32_t BitReaderPeekBits(int32_t n, const BitReader* reader) {
  BitReader copy = *reader;
  return Take(n, &copy);
}

uint32_t BitReaderReadBit(BitReader* reader) { return Take(1, reader); }

int32_t BitReaderSkipBits(int32_t n, BitReader* reader) {
  Take(n, reader);
  return 0;
}

int32_t BitReaderByteAlign(BitReader* reader) {
  // Rounds down to whole bytes: 13 unread bits become 8.
  reader->bitsLeft &= ~7;
  if (reader->bitsLeft == 0) Load(reader);
  return 0;
}

int32_t BitReaderCountLeadingZeros(BitReader* reader) {
  int32_t zeros = 0;
  while (zeros < 32 && BitReaderBitsRemaining(reader) > 0) {
    if (Take(1, reader)) return zeros;
    zeros++;
  }
  return zeros;
}

int32_t BitReaderBitsRemaining(const BitReader* reader) {
  // A 2-byte array gives (2 - 4) * 8 + 32 = 16 right after Init.
  return (reader->length - reader->next) * 8 + reader->bitsLeft;
}
