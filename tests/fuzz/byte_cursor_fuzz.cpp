// Fuzz target: the byte cursor driven by a small program over outside
// bytes. The input starts with a count and that many three-byte steps
// (operation, two argument bytes); the rest is the block the cursor reads,
// in a buffer with some room behind it for the writers. Every reader, text
// parser, writer and position move is reachable in any order, and the block
// is written to /dev/null after each step, which reads the buffer up to the
// position.
// orvex-fuzz-libs: orvex_util
// orvex-fuzz-options: -max_len=2048
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/byte_cursor.h"

namespace {

FILE* g_null = nullptr;

const char* const kTexts[] = {"", "a", "\r\n", "=", "HTTP/", "abc", ":", "\r\n\r\n"};
const int kTextCount = sizeof(kTexts) / sizeof(kTexts[0]);

// Room behind the block for the writers, and the largest scratch buffer.
const int kSlack = 64;
const int kScratch = 300;

void Step(uint8_t op, uint8_t a, uint8_t b, const std::string& block, ByteCursor* c) {
  // Exactly sized scratch buffers, so a reader that overruns its size is caught.
  const int32_t n = a;
  const int32_t sn = static_cast<int8_t>(a);  // signed moves
  const char* text = kTexts[b % kTextCount];
  std::vector<uint8_t> scratch(static_cast<size_t>(n) + 1);
  uint16_t u16[32];
  uint32_t u32[64];
  int32_t i32 = 0;
  uint32_t h32 = 0;
  float f = 0;
  switch (op % 64) {
    case 0: ByteCursorGetU8(c); break;
    case 1: ByteCursorGetU16BE(c); break;
    case 2: ByteCursorGetU16LE(c); break;
    case 3: ByteCursorGetU24BE(c); break;
    case 4: ByteCursorGetU24LE(c); break;
    case 5: ByteCursorGetU32BE(c); break;
    case 6: ByteCursorGetU32LE(c); break;
    case 7: ByteCursorGetU64BE(c); break;
    case 8: ByteCursorGetU64LE(c); break;
    case 9: ByteCursorGetDouble(c); break;
    case 10: ByteCursorGet4Bytes(u32, c); break;
    case 11: ByteCursorGetBytesRaw(scratch.data(), n, c); break;
    case 12: ByteCursorGetBytes(scratch.data(), n, c); break;
    case 13: ByteCursorGetLengthPrefixed(scratch.data(), n, c); break;
    case 14: ByteCursorGetU16BEArray(u16, b % 33, c); break;
    case 15: ByteCursorGetU16LEArray(u16, b % 33, c); break;
    case 16: ByteCursorGetU32BEArray(u32, b % 65, c); break;
    case 17: ByteCursorGetU32LEArray(u32, b % 65, c); break;
    case 18: ByteCursorGetU32BEPairs(u32, b % 33, c); break;
    case 19: ByteCursorGetU32LEPairs(u32, b % 33, c); break;
    case 20: {
      uint8_t d[8] = {a, b, ' ', '\t', '\r', '\n', ',', ';'};
      ByteCursorSetDelimiters(d, b % 9, c);
      break;
    }
    case 21: ByteCursorSkipDelimiters(c); break;
    case 22: ByteCursorExpectText(text, c); break;
    case 23: ByteCursorSkipPast(text, c); break;
    case 24: ByteCursorGetInt(&i32, c); break;
    case 25: ByteCursorGetHex(&h32, c); break;
    case 26: ByteCursorGetFloat(&f, c); break;
    case 27: ByteCursorGetIntAfter(&i32, text, c); break;
    case 28: ByteCursorGetToken(reinterpret_cast<char*>(scratch.data()), n + 1, b, c); break;
    case 29: ByteCursorGetString(reinterpret_cast<char*>(scratch.data()), n + 1, c); break;
    case 30: ByteCursorGetStringAfter(reinterpret_cast<char*>(scratch.data()), n + 1, text, c); break;
    case 31: ByteCursorFindText(text, c); break;
    case 32: ByteCursorSetMarker(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(strlen(text)), c); break;
    case 33: ByteCursorFindMarker(c); break;
    case 34: ByteCursorSkipToMarkerEnd(c); break;
    case 35: ByteCursorFindTextBeforeMarker(text, c); break;
    case 36: ByteCursorSkip(sn, c); break;
    case 37: ByteCursorAdvance(sn, c); break;
    case 38: ByteCursorSetPosition(sn * 4 + b, c); break;
    case 39: ByteCursorSeekEnd(c); break;
    case 40: ByteCursorRewind(c); break;
    case 41: ByteCursorFlip(c); break;
    case 42: ByteCursorFlipText(c); break;
    case 43: ByteCursorCompact(c); break;
    case 44: ByteCursorMoveTail(a, b, c); break;
    case 45: ByteCursorAppendNul(c); break;
    case 46: ByteCursorWriteU8(a, c); break;
    case 47: ByteCursorWriteU16BE(a << 8 | b, c); break;
    case 48: ByteCursorPutU24LE(a << 8 | b, c); break;
    case 49: ByteCursorWriteU32LE(a << 8 | b, c); break;
    case 50: ByteCursorWriteU64BE(static_cast<uint64_t>(a) << 40 | b, c); break;
    case 51: ByteCursorPutDouble(sn * 0.5, c); break;
    case 52: ByteCursorWriteBytes(block.data(), n < static_cast<int32_t>(block.size()) ? n : 0, c); break;
    case 53: ByteCursorWriteBytesReversed(block.data(), n < static_cast<int32_t>(block.size()) ? n : 0, c); break;
    case 54: ByteCursorWriteBytesChecked(block.data(), n < static_cast<int32_t>(block.size()) ? n : 0, c); break;
    case 55: ByteCursorFill(b, sn, c); break;
    case 56: ByteCursorPutLengthPrefixed(block.data(), n < static_cast<int32_t>(block.size()) ? n : 0, c); break;
    case 57: ByteCursorWriteString(text, c); break;
    case 58: ByteCursorWriteFourCC(text, c); break;
    case 59: ByteCursorPatchU32BE(b & 1 ? -1 : a, sn, c); break;
    case 60: ByteCursorPrintf(c, "%s=%d;", text, sn); break;
    case 61: ByteCursorPutIntText(sn * 100003, c); break;
    case 62: ByteCursorPutInt64Text(static_cast<int64_t>(sn) * (INT64_C(1) << 40), c); break;
    case 63: ByteCursorPutDoubleText(sn / 3.0, c); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_null = fopen("/dev/null", "wb");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fuzz::Input in(data, size);
  std::string program = in.Bytes(3 * in.Below(48));
  std::string block = in.Rest();

  // The block at the start of an exactly sized buffer with room behind it.
  const int32_t capacity = static_cast<int32_t>(block.size()) + kSlack;
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  memcpy(buffer.data(), block.data(), block.size());
  ByteCursor c;
  if (ByteCursorInit(buffer.data(), 0, static_cast<int32_t>(block.size()), capacity, &c) != 0) abort();
  for (size_t i = 0; i + 2 < program.size(); i += 3) {
    Step(program[i], program[i + 1], program[i + 2], block, &c);
    if (c.position < 0 || c.position > c.capacity || c.limit < 0 || c.limit > c.capacity) abort();
    ByteCursorWriteToFile(g_null, &c);
    ByteCursorRemaining(&c);
    ByteCursorSpace(&c);
  }
  ByteCursorReset(1, &c);

  // An allocated cursor takes the same program as a writer.
  if (ByteCursorInit(nullptr, 0, 0, kScratch, &c) != 0) abort();
  for (size_t i = 0; i + 2 < program.size(); i += 3) {
    Step(program[i], program[i + 1], program[i + 2], block, &c);
    if (c.position < 0 || c.position > c.capacity || c.limit < 0 || c.limit > c.capacity) abort();
    ByteCursorWriteToFile(g_null, &c);
  }
  ByteCursorReset(1, &c);
  return 0;
}
