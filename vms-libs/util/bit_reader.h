// BitReader: big-endian bit fields and Exp-Golomb prefixes from a byte
// array. Bytes past the end of the array read as zero bits, so a malformed
// stream can never make the reader touch memory outside it.
#pragma once
#include <stdint.h>

typedef struct BitReader {
  const uint8_t* start;
  int32_t length;    // bytes
  int32_t next;      // offset of the next 4 bytes to load
  uint32_t cache;    // the current big-endian word
  int32_t bitsLeft;  // unread bits of cache, 1 to 32
} BitReader;

int32_t BitReaderInit(const uint8_t* bytes, int32_t length, BitReader* reader);
// The next n bits (0 to 32), most significant first.
uint32_t BitReaderReadBits(int32_t n, BitReader* reader);
uint32_t BitReaderPeekBits(int32_t n, const BitReader* reader);
uint32_t BitReaderReadBit(BitReader* reader);
int32_t BitReaderSkipBits(int32_t n, BitReader* reader);
// Drops the unread bits of the current byte.
int32_t BitReaderByteAlign(BitReader* reader);
// Reads up to and including the first 1 bit; the number of 0 bits before
// it. Stops at 32 zeros or at the end of the data.
int32_t BitReaderCountLeadingZeros(BitReader* reader);
// (length - next) * 8 + bitsLeft; at or below 0 past the end of the data.
int32_t BitReaderBitsRemaining(const BitReader* reader);
