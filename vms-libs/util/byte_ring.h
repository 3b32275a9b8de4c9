// Circular byte buffer: bytes written at one end and read at the other.
//
// One byte of storage always stays free, so a ring of size bytes holds at
// most size - 1. There is no lock: a producer and a consumer on two threads
// synchronise outside the ring; the notify events are wake-ups only,
// signalled after the positions moved. All functions take the ring last.
//
// Requests for more bytes than are readable (or writable) are refused with
// -1 where the result is a code; a copy into a caller's text buffer is
// bounded by its size and refused with -3 when it does not fit.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "vms-libs/util/util_mutex.h"

#define BYTE_RING_SCRATCH 376

typedef struct ByteRing {
  uint8_t* buffer;  // freed by ByteRingReset only when asked
  uint8_t scratch[BYTE_RING_SCRATCH];
  uint8_t* view;  // set to scratch by the linearising operations
  int32_t size;
  int32_t readPos;
  int32_t writePos;
  int32_t bytesWritten;  // total committed, wraps modulo 2^32
  int32_t bytesRead;     // total consumed, wraps modulo 2^32
  NotifyEvent* writeNotify;
  NotifyEvent* readNotify;
} ByteRing;

// Set-up and state.
// With a buffer the ring works over it at the given positions; without one
// it allocates size bytes and starts at 0. -1 for size < 1, positions
// outside the storage, or no memory.
[[nodiscard]] int32_t ByteRingInit(void* buffer, int32_t readPos, int32_t writePos, int32_t size, ByteRing* ring);
int32_t ByteRingReset(int32_t freeBuffer, ByteRing* ring);
int32_t ByteRingSetWriteNotify(NotifyEvent* notifyEvent, ByteRing* ring);
int32_t ByteRingSetReadNotify(NotifyEvent* notifyEvent, ByteRing* ring);
int32_t ByteRingUsed(const ByteRing* ring);
int32_t ByteRingSpace(const ByteRing* ring);
int32_t ByteRingContiguousUsed(const ByteRing* ring);
int32_t ByteRingContiguousSpace(const ByteRing* ring);
int32_t ByteRingContiguousUsedAt(int32_t offset, const ByteRing* ring);
int32_t ByteRingOffsetOf(int32_t index, const ByteRing* ring);
int32_t ByteRingBytesWritten(const ByteRing* ring);
int32_t ByteRingBytesRead(const ByteRing* ring);
uint8_t* ByteRingReadPointer(ByteRing* ring);  // null when empty
uint8_t* ByteRingWritePointer(ByteRing* ring);
uint8_t* ByteRingPointerAt(int32_t offset, ByteRing* ring);
uint8_t* ByteRingPointerBeforeWrite(int32_t back, ByteRing* ring);
int32_t ByteRingByteAt(int32_t offset, const ByteRing* ring);

// Writing. ByteRingWrite writes all or nothing (0 / -1).
int32_t ByteRingWrite(const void* source, int32_t length, ByteRing* ring);
int32_t ByteRingWriteSome(const void* source, int32_t length, ByteRing* ring);  // count written
// Commits bytes the caller put at ByteRingWritePointer; -1 beyond the
// contiguous free space.
int32_t ByteRingCommitWrite(int32_t length, ByteRing* ring);
// Takes back the newest length bytes; -1 beyond the readable bytes.
int32_t ByteRingUnwrite(int32_t length, ByteRing* ring);
// Copies length readable bytes of source into destination without consuming
// them; length, or -1 when source has fewer or destination lacks room.
int32_t ByteRingCopy(ByteRing* source, int32_t length, ByteRing* destination);
// Copies up to length bytes from back bytes before source's write position
// into destination's contiguous free space; source is not consumed. 0, or
// -1 when back exceeds the readable bytes.
int32_t ByteRingCopyRange(int32_t back, int32_t length, ByteRing* destination, ByteRing* source);
// 0 at end of file or when space is short; else the bytes read and committed.
int32_t ByteRingFillFromFile(FILE* file, int32_t length, ByteRing* ring);
int32_t ByteRingWriteU8(uint8_t value, ByteRing* ring);
int32_t ByteRingWriteU16BE(uint16_t value, ByteRing* ring);
int32_t ByteRingWriteU16LE(uint16_t value, ByteRing* ring);
int32_t ByteRingWriteU32BE(uint32_t value, ByteRing* ring);
int32_t ByteRingWriteU32LE(uint32_t value, ByteRing* ring);
int32_t ByteRingWriteU64BE(uint64_t value, ByteRing* ring);
int32_t ByteRingWriteU64LE(uint64_t value, ByteRing* ring);

// Reading (consuming). The readers consume nothing and leave the output as
// it was when too few bytes are readable, and return 0 either way.
int32_t ByteRingSkip(int32_t length, ByteRing* ring);  // -1 when too few
int32_t ByteRingRead(void* destination, int32_t length, ByteRing* ring);
// ByteRingPeekString, then consumes what it copied; 0, or -3 (nothing
// consumed) when the string does not fit destinationSize.
int32_t ByteRingReadString(char* destination, int32_t destinationSize, ByteRing* ring);
// Writes length readable bytes to the file, consuming what was written; the
// count written, or -1 when fewer are readable.
int32_t ByteRingDrainToFile(FILE* file, int32_t length, ByteRing* ring);
int32_t ByteRingReadU8(uint8_t* output, ByteRing* ring);
int32_t ByteRingReadU16BE(uint16_t* output, ByteRing* ring);
int32_t ByteRingReadU16LE(uint16_t* output, ByteRing* ring);
int32_t ByteRingReadU32BE(uint32_t* output, ByteRing* ring);
int32_t ByteRingReadU32LE(uint32_t* output, ByteRing* ring);
int32_t ByteRingReadU64BE(uint64_t* output, ByteRing* ring);
int32_t ByteRingReadU64LE(uint64_t* output, ByteRing* ring);
int32_t ByteRingReadU16BEArray(uint16_t* values, int32_t count, ByteRing* ring);
int32_t ByteRingReadU16LEArray(uint16_t* values, int32_t count, ByteRing* ring);
int32_t ByteRingReadU32BEArray(uint32_t* values, int32_t count, ByteRing* ring);
int32_t ByteRingReadU32LEArray(uint32_t* values, int32_t count, ByteRing* ring);
// count 64-bit values as 2 * count 32-bit words in stream order.
int32_t ByteRingReadU64BEWords(uint32_t* values, int32_t count, ByteRing* ring);
int32_t ByteRingReadU64LEWords(uint32_t* values, int32_t count, ByteRing* ring);

// Looking without consuming. Offsets count from the read position; -1 when
// the range is not readable.
int32_t ByteRingPeek(void* destination, int32_t length, const ByteRing* ring);
int32_t ByteRingPeekSome(void* destination, int32_t length, const ByteRing* ring);
int32_t ByteRingPeekSomeAt(void* destination, int32_t length, int32_t offset, const ByteRing* ring);
int32_t ByteRingPeekAt(int32_t offset, int32_t length, void* destination, const ByteRing* ring);
// Copies readable bytes up to and including the first NUL; returns the count
// (NUL included), or all readable bytes (no NUL added) when there is none.
// -3, copying nothing, when that count exceeds destinationSize.
int32_t ByteRingPeekString(char* destination, int32_t destinationSize, const ByteRing* ring);
int32_t ByteRingPeekU8(uint8_t* output, const ByteRing* ring);
int32_t ByteRingPeekU8At(uint8_t* output, int32_t offset, const ByteRing* ring);
int32_t ByteRingPeekU16BE(uint16_t* output, const ByteRing* ring);
int32_t ByteRingPeekU16LE(uint16_t* output, const ByteRing* ring);
int32_t ByteRingPeekU32BE(uint32_t* output, const ByteRing* ring);
int32_t ByteRingPeekU32BEAt(uint32_t* output, int32_t offset, const ByteRing* ring);
int32_t ByteRingPeekU32LE(uint32_t* output, const ByteRing* ring);
int32_t ByteRingPeekU64BE(uint64_t* output, const ByteRing* ring);
int32_t ByteRingPeekU64LE(uint64_t* output, const ByteRing* ring);
// Copy up to BYTE_RING_SCRATCH bytes into scratch and point view at it; 0,
// or -1 for a longer or unreadable range.
int32_t ByteRingLinearize(int32_t length, ByteRing* ring);
int32_t ByteRingLinearizeAt(int32_t offset, int32_t length, ByteRing* ring);
// Pointer to length readable bytes at offset: into the storage when they
// lie contiguously there, else into scratch; null when not possible.
uint8_t* ByteRingGetContiguous(int32_t offset, int32_t length, ByteRing* ring);
// Writes length readable bytes to the file without consuming; the count
// written, or -1 when fewer are readable.
int32_t ByteRingDumpToFile(FILE* file, int32_t length, const ByteRing* ring);

// Searching; offsets from the read position, -1 when absent.
int32_t ByteRingFindWithin(const void* data, int32_t length, const ByteRing* ring, int32_t limit);
int32_t ByteRingFind(const void* data, int32_t length, const ByteRing* ring);
int32_t ByteRingFindText(const char* text, const ByteRing* ring);
int32_t ByteRingFindTextWithin(const char* text, const ByteRing* ring, int32_t limit);
// Length of the longest tail of the first limit readable bytes that is a
// beginning of text: how much of a delimiter may have arrived so far.
int32_t ByteRingMatchTail(const char* text, const ByteRing* ring, int32_t limit);

// Writes value as 4 big-endian bytes; 4, or -1 when the write fails.
int32_t WriteU32BEToFile(uint32_t value, FILE* file);
