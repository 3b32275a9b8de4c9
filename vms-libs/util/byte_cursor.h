// ByteCursor: a linear buffer with a position, written in one phase and
// read in the next (ByteCursorFlip switches). Serialises big- and
// little-endian fields, length-prefixed blocks and placeholders patched
// later, formats text into the buffer and parses text and binary input.
//
// Fixed-width readers stop at `limit` and writers at `capacity`: a read that
// does not fit returns 0 and does not move, a write that does not fit writes
// nothing and returns -1. The object comes last; results are 0, a count, or
// negative (-1 failed, -3 does not fit).
#pragma once
#include <stdint.h>
#include <stdio.h>

typedef struct ByteCursor {
  uint8_t* data;
  int32_t position;
  int32_t limit;
  int32_t capacity;
  uint8_t marker[4];
  int32_t markerLength;
  int32_t delimiterCount;
  uint8_t delimiters[8];
  int32_t ownsData;  // 1 when the cursor allocated data
} ByteCursor;

// Set-up and state.
// With a buffer: reads the block buffer[offset..length). Without one:
// allocates `capacity` zeroed bytes for writing. -1 when that fails.
[[nodiscard]] int32_t ByteCursorInit(uint8_t* buffer, int32_t offset, int32_t length, int32_t capacity, ByteCursor* cursor);
// Frees data when asked and the cursor owns it; position 0.
int32_t ByteCursorReset(int32_t freeData, ByteCursor* cursor);
int32_t ByteCursorFlip(ByteCursor* cursor);
// As Flip, storing a NUL at the limit; -3 when there is no room for it.
int32_t ByteCursorFlipText(ByteCursor* cursor);
int32_t ByteCursorRewind(ByteCursor* cursor);
// -1 (unchanged) outside 0..capacity.
int32_t ByteCursorSetPosition(int32_t position, ByteCursor* cursor);
int32_t ByteCursorSeekEnd(ByteCursor* cursor);
int32_t ByteCursorPosition(const ByteCursor* cursor);
int32_t ByteCursorRemaining(const ByteCursor* cursor);
int32_t ByteCursorSpace(const ByteCursor* cursor);
uint8_t* ByteCursorCurrent(const ByteCursor* cursor);
// Moves by n, kept within 0 and limit.
int32_t ByteCursorSkip(int32_t n, ByteCursor* cursor);
// Moves forward by n, at most to capacity (after bytes were put at Current).
int32_t ByteCursorAdvance(int32_t n, ByteCursor* cursor);
int32_t ByteCursorCompact(ByteCursor* cursor);
// Moves bytes from offset `from` up to limit to start at `to`; limit and
// position shift by to - from. -1 when the tail or the position would
// leave the buffer.
int32_t ByteCursorMoveTail(int32_t to, int32_t from, ByteCursor* cursor);
// -1 when limit is at capacity.
int32_t ByteCursorAppendNul(ByteCursor* cursor);
// Reads up to length bytes to data + limit; limit grows by what was read,
// which is returned. -1 when the bytes do not fit or nothing could be read.
int32_t ByteCursorFillFromFile(FILE* file, int32_t length, ByteCursor* cursor);
// Writes data[0..position); the count written, or -1.
int32_t ByteCursorWriteToFile(FILE* file, const ByteCursor* cursor);
int32_t ByteCursorNoOp(void);

// Text parsing.
int32_t ByteCursorSetDelimiters(const uint8_t* bytes, int32_t count, ByteCursor* cursor);
int32_t ByteCursorSkipDelimiters(ByteCursor* cursor);
int32_t ByteCursorExpectText(const char* text, ByteCursor* cursor);
int32_t ByteCursorSkipPast(const char* text, ByteCursor* cursor);
int32_t ByteCursorGetInt(int32_t* out, ByteCursor* cursor);
int32_t ByteCursorGetHex(uint32_t* out, ByteCursor* cursor);
int32_t ByteCursorGetFloat(float* out, ByteCursor* cursor);
int32_t ByteCursorGetIntAfter(int32_t* out, const char* text, ByteCursor* cursor);
// Copies up to the stop byte (or the limit) and skips it; -1 when nothing
// was copied or the token with its NUL does not fit (then nothing moves,
// except that an empty token's stop byte is skipped).
int32_t ByteCursorGetToken(char* buffer, int32_t bufferSize, uint8_t stopByte, ByteCursor* cursor);
// -1 at the limit or without a NUL before it; -3 when the text does not fit.
int32_t ByteCursorGetString(char* destination, int32_t destinationSize, ByteCursor* cursor);
int32_t ByteCursorGetStringAfter(char* destination, int32_t destinationSize, const char* text, ByteCursor* cursor);
int32_t ByteCursorFindText(const char* text, const ByteCursor* cursor);
int32_t ByteCursorSetMarker(const uint8_t* bytes, int32_t length, ByteCursor* cursor);
int32_t ByteCursorFindMarker(const ByteCursor* cursor);
int32_t ByteCursorSkipToMarkerEnd(ByteCursor* cursor);
int32_t ByteCursorFindTextBeforeMarker(const char* text, const ByteCursor* cursor);

// Binary readers.
uint8_t ByteCursorGetU8(ByteCursor* cursor);
uint16_t ByteCursorGetU16BE(ByteCursor* cursor);
uint16_t ByteCursorGetU16LE(ByteCursor* cursor);
uint32_t ByteCursorGetU24BE(ByteCursor* cursor);
uint32_t ByteCursorGetU24LE(ByteCursor* cursor);
uint32_t ByteCursorGetU32BE(ByteCursor* cursor);
uint32_t ByteCursorGetU32LE(ByteCursor* cursor);
uint64_t ByteCursorGetU64BE(ByteCursor* cursor);
uint64_t ByteCursorGetU64LE(ByteCursor* cursor);
double ByteCursorGetDouble(ByteCursor* cursor);
// These return the bytes copied (4, n) or -1 when they are not there.
int32_t ByteCursorGet4Bytes(void* destination, ByteCursor* cursor);
int32_t ByteCursorGetBytesRaw(void* destination, int32_t n, ByteCursor* cursor);
int32_t ByteCursorGetBytes(void* destination, int32_t n, ByteCursor* cursor);
// A 32-bit big-endian length n, then n bytes; returns n. -1 (nothing moves)
// when the block is cut short or longer than destinationSize.
int32_t ByteCursorGetLengthPrefixed(void* destination, int32_t destinationSize, ByteCursor* cursor);
// Arrays return the values read: count, or -1 when they are not all there.
int32_t ByteCursorGetU16BEArray(uint16_t* values, int32_t count, ByteCursor* cursor);
int32_t ByteCursorGetU16LEArray(uint16_t* values, int32_t count, ByteCursor* cursor);
int32_t ByteCursorGetU32BEArray(uint32_t* values, int32_t count, ByteCursor* cursor);
int32_t ByteCursorGetU32LEArray(uint32_t* values, int32_t count, ByteCursor* cursor);
// pairs holds 2 * count values: first, second, first, second...
int32_t ByteCursorGetU32BEPairs(uint32_t* pairs, int32_t count, ByteCursor* cursor);
int32_t ByteCursorGetU32LEPairs(uint32_t* pairs, int32_t count, ByteCursor* cursor);

// Binary writers: 0, or -1 when the bytes do not fit.
int32_t ByteCursorWriteU8(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorPutU8(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorWriteU16BE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorWriteU16LE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorPutU16BE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorPutU24BE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorPutU24LE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorWriteU32BE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorWriteU32LE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorPutU32BE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorPutU32LE(uint32_t value, ByteCursor* cursor);
int32_t ByteCursorWriteU64BE(uint64_t value, ByteCursor* cursor);
int32_t ByteCursorWriteU64LE(uint64_t value, ByteCursor* cursor);
int32_t ByteCursorPutDouble(double value, ByteCursor* cursor);
int32_t ByteCursorWriteBytes(const void* source, int32_t n, ByteCursor* cursor);
int32_t ByteCursorWriteBytesReversed(const void* source, int32_t n, ByteCursor* cursor);
// n when copied, -1 when it does not fit.
int32_t ByteCursorWriteBytesChecked(const void* source, int32_t n, ByteCursor* cursor);
int32_t ByteCursorFill(uint8_t byte, int32_t n, ByteCursor* cursor);
int32_t ByteCursorPutLengthPrefixed(const void* source, int32_t n, ByteCursor* cursor);
// The text with its NUL; returns length + 1.
int32_t ByteCursorWriteString(const char* text, ByteCursor* cursor);
// The first four characters (zero-padded when shorter); returns 4.
int32_t ByteCursorWriteFourCC(const char* text, ByteCursor* cursor);
// value -1: reserves 4 bytes and returns their offset; else stores value
// big-endian at offset (position unchanged) and returns 4.
int32_t ByteCursorPatchU32BE(int32_t value, int32_t offset, ByteCursor* cursor);

// Formatted writers: format into the space up to capacity, NUL-terminated;
// advance by the characters written and return their count, or return -1
// and stay when the text with its NUL does not fit.
int32_t ByteCursorPrintf(ByteCursor* cursor, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t ByteCursorPutIntText(int32_t value, ByteCursor* cursor);
int32_t ByteCursorPutInt64Text(int64_t value, ByteCursor* cursor);
int32_t ByteCursorPutDoubleText(double value, ByteCursor* cursor);
