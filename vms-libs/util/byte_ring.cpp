/*
 * Implements a fixed-size circular byte queue that can work over a caller's storage or its own
 * allocation. Writers check the free space, copy bytes in at writePos and go through Commit;
 * readers check the range with Readable, copy out and go through Consume, so totals, positions and
 * wake-ups change together. The typed reads, writes and peeks are thin wrappers over a few
 * templates that convert between byte order and integers. Peeks, searches and dumps leave the
 * positions alone, while the linearising calls overwrite the single scratch area held in the ring.
 * A ring has to pass through ByteRingInit before anything else, because the other calls judge it
 * by its buffer and size.
 */
#include "vms-libs/util/byte_ring.h"

#include <stdlib.h>
#include <string.h>

#include "vms-libs/util/ring_index.h"
#include "vms-libs/util/util_result.h"

namespace {

// A ring whose set-up failed or whose storage was freed has a null buffer and size 0, so it fails
// here and callers never compute a position modulo 0.
inline bool Valid(const ByteRing* r) { return r && r->buffer && r->size > 0; }

// Gives 0 for an unusable ring, so loops bounded by this count never touch a null buffer.
inline int32_t UsedOf(const ByteRing* r) { return Valid(r) ? RingUsed(r->readPos, r->writePos, r->size) : 0; }

// Signed overflow is undefined in C++, so the sum is made in unsigned arithmetic: 2147483647 plus
// 1 becomes -2147483648. The difference of two samples stays meaningful across the wrap if it is
// also taken unsigned.
inline int32_t AddWrapping(int32_t counter, int32_t n) { return (int32_t)((uint32_t)counter + (uint32_t)n); }

// Copies length bytes from offset after the read position, in at most two
// pieces. The caller has checked the range.
void CopyOut(const ByteRing* r, int32_t offset, int32_t length, void* dst) {
  // The sum is widened first, since two large int32_t values could overflow. With size 8, readPos
  // 6, offset 1 and length 4, start is 7: one byte comes from the end of the storage and three
  // from its beginning.
  int32_t start = RingMod((int64_t)r->readPos + offset, r->size);
  int32_t first = r->size - start;
  if (first > length) first = length;
  memcpy(dst, r->buffer + start, (size_t)first);
  if (length > first) memcpy((uint8_t*)dst + first, r->buffer, (size_t)(length - first));
}

// Shared gate for everything that reads by offset and length. A zero length passes on a valid ring
// as long as the offset is not beyond the readable bytes.
bool Readable(const ByteRing* r, int32_t offset, int32_t length) {
  if (!Valid(r) || offset < 0 || length < 0) return false;
  // Widened so that a huge offset plus length cannot wrap to a small number and pass.
  return (int64_t)offset + length <= UsedOf(r);
}

// Does no range check; callers have already proved that n bytes fit and have placed them in the
// storage. A commit of 0 bytes still signals.
void Commit(ByteRing* r, int32_t n) {
  r->bytesWritten = AddWrapping(r->bytesWritten, n);
  r->writePos = RingMod((int64_t)r->writePos + n, r->size);
  // Signalled last, so that a woken waiter finds the position already advanced.
  if (r->writeNotify) NotifyEventSignal(r->writeNotify);
}

// Mirror of Commit for the reading side: the caller has checked that n bytes are readable and has
// finished copying them, because the space counts as free once readPos moves.
void Consume(ByteRing* r, int32_t n) {
  r->bytesRead = AddWrapping(r->bytesRead, n);
  r->readPos = RingMod((int64_t)r->readPos + n, r->size);
  if (r->readNotify) NotifyEventSignal(r->readNotify);
}

// Works on single bytes, so neither host byte order nor alignment matters. Bytes 12 34 (hex) give
// 0x1234 here and 0x3412 in DecodeLE.
template <int N>
uint64_t DecodeBE(const uint8_t* b) {
  uint64_t v = 0;
  for (int i = 0; i < N; i++) v = (v << 8) | b[i];
  return v;
}
template <int N>
uint64_t DecodeLE(const uint8_t* b) {
  uint64_t v = 0;
  // Runs from the last byte down, so that the first byte of the stream ends up lowest.
  for (int i = N - 1; i >= 0; i--) v = (v << 8) | b[i];
  return v;
}

// Common core of the typed peeks and reads. *out is written only after the whole value is known to
// be readable, so a refused call leaves it untouched.
template <typename T, bool BE>
int32_t PeekValue(T* out, int32_t offset, const ByteRing* r) {
  if (!out || !Readable(r, offset, (int32_t)sizeof(T))) return UTIL_ERR_FAILED;
  // The value may straddle the end of the storage, so it is gathered here before decoding.
  uint8_t b[sizeof(T)];
  CopyOut(r, offset, (int32_t)sizeof(T), b);
  *out = (T)(BE ? DecodeBE<sizeof(T)>(b) : DecodeLE<sizeof(T)>(b));
  return 0;
}

// Consumes only after a successful peek, so a value is taken whole or not at all. The result is 0
// in both cases; a caller that must tell them apart checks ByteRingUsed first.
template <typename T, bool BE>
int32_t ReadValue(T* out, ByteRing* r) {
  if (PeekValue<T, BE>(out, 0, r) == 0) Consume(r, (int32_t)sizeof(T));
  return 0;
}

// Each element is checked separately, so a short ring fills a prefix of the array. With 6 readable
// bytes and two 32-bit elements, the first is read, the second keeps its old value and 2 bytes
// stay in the ring.
template <typename T, bool BE>
int32_t ReadArray(T* values, int32_t count, ByteRing* r) {
  if (!values) return 0;
  for (int32_t i = 0; i < count; i++) ReadValue<T, BE>(&values[i], r);
  return 0;
}

// Encodes into a local array first, so that the value enters the ring through one all-or-nothing
// write and a reader is never left with half an integer.
template <typename T, bool BE>
int32_t WriteValue(T value, ByteRing* r) {
  uint8_t b[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); i++) {
    // For a 32-bit value the shifts run 24, 16, 8, 0 in big-endian order and 0, 8, 16, 24 in
    // little-endian order.
    size_t shift = BE ? (sizeof(T) - 1 - i) * 8 : i * 8;
    b[i] = (uint8_t)((uint64_t)value >> shift);
  }
  return ByteRingWrite(b, (int32_t)sizeof(T), r);
}

}  // namespace

int32_t ByteRingInit(void* buffer, int32_t readPos, int32_t writePos, int32_t size, ByteRing* ring) {
  if (!ring) return UTIL_ERR_FAILED;
  // The fields are cleared before any argument is judged, so a failed call leaves a ring that
  // Valid rejects. An earlier buffer is not freed here; reset the ring first when reusing one that
  // owns storage.
  ring->buffer = nullptr;
  ring->view = nullptr;
  ring->size = 0;
  ring->readPos = ring->writePos = 0;
  ring->bytesWritten = ring->bytesRead = 0;
  ring->writeNotify = ring->readNotify = nullptr;
  if (size < 1) return UTIL_ERR_FAILED;
  if (buffer) {
    // Equal positions mean empty, so storage handed over with data in it can present at most size
    // - 1 bytes.
    if (readPos < 0 || readPos >= size || writePos < 0 || writePos >= size) return UTIL_ERR_FAILED;
    ring->buffer = (uint8_t*)buffer;
    ring->readPos = readPos;
    ring->writePos = writePos;
  } else {
    ring->buffer = (uint8_t*)calloc(1, (size_t)size);
    if (!ring->buffer) return UTIL_ERR_FAILED;
  }
  // Set last, once the storage is in place.
  ring->size = size;
  return 0;
}

// Pass nonzero only for storage that free() accepts, such as the ring's own allocation; the ring
// does not record where its buffer came from. After freeing, ByteRingInit is needed before further
// use. With 0 the storage and its size are kept and only the contents are dropped. The notify
// events stay attached either way.
int32_t ByteRingReset(int32_t freeBuffer, ByteRing* ring) {
  if (!ring) return UTIL_ERR_FAILED;
  if (freeBuffer) {
    free(ring->buffer);
    ring->buffer = nullptr;
    ring->size = 0;
  }
  ring->readPos = ring->writePos = 0;
  ring->bytesWritten = ring->bytesRead = 0;
  return 0;
}

// The pointer is only stored, so the event must outlive its use by the ring. Null turns the
// signalling off.
int32_t ByteRingSetWriteNotify(NotifyEvent* notifyEvent, ByteRing* ring) {
  if (!ring) return UTIL_ERR_FAILED;
  ring->writeNotify = notifyEvent;
  return 0;
}

int32_t ByteRingSetReadNotify(NotifyEvent* notifyEvent, ByteRing* ring) {
  if (!ring) return UTIL_ERR_FAILED;
  ring->readNotify = notifyEvent;
  return 0;
}

int32_t ByteRingUsed(const ByteRing* ring) { return UsedOf(ring); }

// The one byte held back keeps a full ring distinct from an empty one, since equal positions
// already mean empty. A ring of size 8 with 7 bytes used therefore reports 0.
int32_t ByteRingSpace(const ByteRing* ring) { return Valid(ring) ? ring->size - 1 - UsedOf(ring) : 0; }

int32_t ByteRingContiguousUsed(const ByteRing* ring) {
  return Valid(ring) ? RingContiguousUsed(ring->readPos, ring->writePos, ring->size) : 0;
}

int32_t ByteRingContiguousSpace(const ByteRing* ring) {
  return Valid(ring) ? RingContiguousSpace(ring->readPos, ring->writePos, ring->size) : 0;
}

// Counts the readable bytes that lie in one piece from offset onwards. With size 10, readPos 7 and
// writePos 4 there are 7 readable bytes: offset 1 is index 8, leaving 2 before the end of the
// storage, and offset 4 wraps to index 1, leaving 3 before writePos.
int32_t ByteRingContiguousUsedAt(int32_t offset, const ByteRing* ring) {
  if (!Valid(ring) || offset < 0 || offset >= UsedOf(ring)) return 0;
  int64_t pos = (int64_t)ring->readPos + offset;
  if (pos < ring->size) {
    // Between the read position and the end of the storage.
    return ring->writePos >= ring->readPos ? ring->writePos - (int32_t)pos : ring->size - (int32_t)pos;
  }
  // The offset has passed the end of the storage, so the data continues from the beginning up to
  // writePos.
  return ring->writePos - (int32_t)(pos - ring->size);
}

// Turns a storage index into a distance from the read position. With size 8 and readPos 6, index 1
// gives -5, which folds to 3.
int32_t ByteRingOffsetOf(int32_t index, const ByteRing* ring) {
  if (!Valid(ring) || index < 0 || index >= ring->size) return UTIL_ERR_FAILED;
  int32_t d = RingMod((int64_t)index - ring->readPos, ring->size);
  // The write position itself is accepted and yields the used count; indexes beyond it lie in the
  // free part.
  return d > UsedOf(ring) ? -1 : d;
}

int32_t ByteRingBytesWritten(const ByteRing* ring) { return ring ? ring->bytesWritten : 0; }
int32_t ByteRingBytesRead(const ByteRing* ring) { return ring ? ring->bytesRead : 0; }

// Only the first ByteRingContiguousUsed bytes from here are readable in one run; the rest continue
// at the start of the storage.
uint8_t* ByteRingReadPointer(ByteRing* ring) {
  if (!Valid(ring) || ring->readPos == ring->writePos) return nullptr;
  return ring->buffer + ring->readPos;
}

// Place at most ByteRingContiguousSpace bytes here, then call ByteRingCommitWrite to make them
// readable.
uint8_t* ByteRingWritePointer(ByteRing* ring) { return Valid(ring) ? ring->buffer + ring->writePos : nullptr; }

// The offset is folded into the storage but not compared with the used count, so the caller must
// know that the byte is readable.
uint8_t* ByteRingPointerAt(int32_t offset, ByteRing* ring) {
  if (!Valid(ring)) return nullptr;
  return ring->buffer + RingMod((int64_t)ring->readPos + offset, ring->size);
}

// A back of 1 addresses the newest byte; 0 gives the write position. The distance is not checked
// against the used count.
uint8_t* ByteRingPointerBeforeWrite(int32_t back, ByteRing* ring) {
  if (!Valid(ring)) return nullptr;
  return ring->buffer + RingMod((int64_t)ring->writePos - back, ring->size);
}

// A stored byte comes back as 0 to 255, which keeps it distinct from the negative error code.
// Offsets beyond the readable bytes are not refused.
int32_t ByteRingByteAt(int32_t offset, const ByteRing* ring) {
  if (!Valid(ring)) return UTIL_ERR_FAILED;
  return ring->buffer[RingMod((int64_t)ring->readPos + offset, ring->size)];
}

int32_t ByteRingWrite(const void* source, int32_t length, ByteRing* ring) {
  if (!Valid(ring) || length < 0 || length > ByteRingSpace(ring)) return UTIL_ERR_FAILED;
  // Tested before source, so an empty write succeeds even with a null pointer, and it signals
  // nothing.
  if (length == 0) return 0;
  if (!source) return UTIL_ERR_FAILED;
  // The copy splits where the storage ends; the space check above guarantees that the second piece
  // stops short of readPos.
  int32_t first = ring->size - ring->writePos;
  if (first > length) first = length;
  memcpy(ring->buffer + ring->writePos, source, (size_t)first);
  if (length > first) memcpy(ring->buffer, (const uint8_t*)source + first, (size_t)(length - first));
  Commit(ring, length);
  return 0;
}

// Trims the request to the free space, so the inner write is not refused for lack of room. 0
// covers a full ring, a non-positive length and a null source.
int32_t ByteRingWriteSome(const void* source, int32_t length, ByteRing* ring) {
  int32_t n = ByteRingSpace(ring);
  if (length < n) n = length;
  if (n <= 0) return 0;
  return ByteRingWrite(source, n, ring) == 0 ? n : 0;
}

int32_t ByteRingCommitWrite(int32_t length, ByteRing* ring) {
  // Bytes put at the write pointer lie in the contiguous free part; more
  // would have overrun the storage or the unread bytes.
  if (!Valid(ring) || length < 0 || length > ByteRingContiguousSpace(ring)) return UTIL_ERR_FAILED;
  Commit(ring, length);
  return 0;
}

// Moves only writePos back. bytesWritten keeps counting the withdrawn bytes, and no event is
// signalled.
int32_t ByteRingUnwrite(int32_t length, ByteRing* ring) {
  if (!Valid(ring) || length < 0 || length > UsedOf(ring)) return UTIL_ERR_FAILED;
  ring->writePos = RingMod((int64_t)ring->writePos - length, ring->size);
  return 0;
}

int32_t ByteRingCopy(ByteRing* source, int32_t length, ByteRing* destination) {
  // Room for the whole length is checked up front, because the data may go over in two writes and
  // the first must not be committed if the second cannot follow.
  if (!Readable(source, 0, length) || !Valid(destination) || ByteRingSpace(destination) < length) return UTIL_ERR_FAILED;
  int32_t first = source->size - source->readPos;
  if (first > length) first = length;
  if (ByteRingWrite(source->buffer + source->readPos, first, destination) != 0) return UTIL_ERR_FAILED;
  if (length > first && ByteRingWrite(source->buffer, length - first, destination) != 0) return UTIL_ERR_FAILED;
  return length;
}

int32_t ByteRingCopyRange(int32_t back, int32_t length, ByteRing* destination, ByteRing* source) {
  if (!Valid(source) || !Valid(destination) || back < 0 || length < 0 || back > UsedOf(source)) return UTIL_ERR_FAILED;
  // Nothing past the write position is data.
  if (length > back) length = back;
  // The start is measured back from the write position, so a back of 5 with a length of 2 copies
  // the fifth- and fourth-newest bytes.
  int32_t pos = RingMod((int64_t)source->writePos - back, source->size);
  while (length > 0) {
    int32_t n = ByteRingContiguousSpace(destination);
    // A full destination ends the copy early and the result is still 0; compare the destination's
    // ByteRingUsed before and after to learn how much arrived.
    if (n <= 0) break;
    if (n > length) n = length;
    // Each pass is limited by both rings, since either may reach the end of its storage first.
    if (n > source->size - pos) n = source->size - pos;
    memcpy(ByteRingWritePointer(destination), source->buffer + pos, (size_t)n);
    Commit(destination, n);
    length -= n;
    pos = RingMod((int64_t)pos + n, source->size);
  }
  return 0;
}

int32_t ByteRingFillFromFile(FILE* file, int32_t length, ByteRing* ring) {
  if (!file || !Valid(ring) || length < 0) return UTIL_ERR_FAILED;
  // The whole length must fit before anything is read, which is why the loop below needs to watch
  // only the end of the storage and not readPos.
  if (feof(file) || ByteRingSpace(ring) < length) return 0;
  int32_t total = 0;
  while (total < length) {
    int32_t n = ring->size - ring->writePos;
    if (n > length - total) n = length - total;
    size_t got = fread(ring->buffer + ring->writePos, 1, (size_t)n, file);
    // Only what the file delivered is committed.
    if (got > 0) Commit(ring, (int32_t)got);
    total += (int32_t)got;
    // A short fread means end of file or an error, so no further pass is tried.
    if ((int32_t)got < n) break;
  }
  return total;
}

// The fixed-width writers share the result of ByteRingWrite: 0, or a failure with nothing stored
// when the value does not fit whole.
int32_t ByteRingWriteU8(uint8_t value, ByteRing* ring) { return ByteRingWrite(&value, 1, ring); }
int32_t ByteRingWriteU16BE(uint16_t value, ByteRing* ring) { return WriteValue<uint16_t, true>(value, ring); }
int32_t ByteRingWriteU16LE(uint16_t value, ByteRing* ring) { return WriteValue<uint16_t, false>(value, ring); }
int32_t ByteRingWriteU32BE(uint32_t value, ByteRing* ring) { return WriteValue<uint32_t, true>(value, ring); }
int32_t ByteRingWriteU32LE(uint32_t value, ByteRing* ring) { return WriteValue<uint32_t, false>(value, ring); }
int32_t ByteRingWriteU64BE(uint64_t value, ByteRing* ring) { return WriteValue<uint64_t, true>(value, ring); }
int32_t ByteRingWriteU64LE(uint64_t value, ByteRing* ring) { return WriteValue<uint64_t, false>(value, ring); }

// Discards bytes without copying them. The read event is signalled as for a real read, even for a
// length of 0.
int32_t ByteRingSkip(int32_t length, ByteRing* ring) {
  if (!Readable(ring, 0, length)) return UTIL_ERR_FAILED;
  Consume(ring, length);
  return 0;
}

int32_t ByteRingRead(void* destination, int32_t length, ByteRing* ring) {
  if (!destination || !Readable(ring, 0, length) || length == 0) return 0;
  CopyOut(ring, 0, length, destination);
  Consume(ring, length);
  return 0;
}

// The NUL is consumed with the text, so "ab" followed by NUL takes 3 bytes and the next call
// starts at the following string. An empty ring also gives 0, with destination untouched.
int32_t ByteRingReadString(char* destination, int32_t destinationSize, ByteRing* ring) {
  int32_t n = ByteRingPeekString(destination, destinationSize, ring);
  if (n < 0) return n;  // does not fit: nothing consumed
  if (n > 0 && n <= UsedOf(ring)) Consume(ring, n);
  return 0;
}

int32_t ByteRingDrainToFile(FILE* file, int32_t length, ByteRing* ring) {
  if (!file || !Readable(ring, 0, length)) return UTIL_ERR_FAILED;
  int32_t total = 0;
  while (total < length) {
    // At least 1 inside the loop, because length readable bytes were confirmed at the start; data
    // that wraps takes a second pass.
    int32_t n = ByteRingContiguousUsed(ring);
    if (n > length - total) n = length - total;
    size_t put = fwrite(ring->buffer + ring->readPos, 1, (size_t)n, file);
    // Only what reached the file leaves the ring.
    if (put > 0) Consume(ring, (int32_t)put);
    total += (int32_t)put;
    if ((int32_t)put < n) break;
  }
  return total;
}

int32_t ByteRingReadU8(uint8_t* output, ByteRing* ring) { return ReadValue<uint8_t, true>(output, ring); }
int32_t ByteRingReadU16BE(uint16_t* output, ByteRing* ring) { return ReadValue<uint16_t, true>(output, ring); }
int32_t ByteRingReadU16LE(uint16_t* output, ByteRing* ring) { return ReadValue<uint16_t, false>(output, ring); }
int32_t ByteRingReadU32BE(uint32_t* output, ByteRing* ring) { return ReadValue<uint32_t, true>(output, ring); }
int32_t ByteRingReadU32LE(uint32_t* output, ByteRing* ring) { return ReadValue<uint32_t, false>(output, ring); }
int32_t ByteRingReadU64BE(uint64_t* output, ByteRing* ring) { return ReadValue<uint64_t, true>(output, ring); }
int32_t ByteRingReadU64LE(uint64_t* output, ByteRing* ring) { return ReadValue<uint64_t, false>(output, ring); }

int32_t ByteRingReadU16BEArray(uint16_t* values, int32_t count, ByteRing* ring) {
  return ReadArray<uint16_t, true>(values, count, ring);
}
int32_t ByteRingReadU16LEArray(uint16_t* values, int32_t count, ByteRing* ring) {
  return ReadArray<uint16_t, false>(values, count, ring);
}
int32_t ByteRingReadU32BEArray(uint32_t* values, int32_t count, ByteRing* ring) {
  return ReadArray<uint32_t, true>(values, count, ring);
}
int32_t ByteRingReadU32LEArray(uint32_t* values, int32_t count, ByteRing* ring) {
  return ReadArray<uint32_t, false>(values, count, ring);
}
// The doubled count covers both halves of each value. For the 64-bit value 0x0000000100000002,
// big-endian data yields the words 1, 2, and the little-endian variant yields 2, 1.
int32_t ByteRingReadU64BEWords(uint32_t* values, int32_t count, ByteRing* ring) {
  return count > 0 ? ReadArray<uint32_t, true>(values, 2 * count, ring) : 0;
}
int32_t ByteRingReadU64LEWords(uint32_t* values, int32_t count, ByteRing* ring) {
  return count > 0 ? ReadArray<uint32_t, false>(values, 2 * count, ring) : 0;
}

int32_t ByteRingPeek(void* destination, int32_t length, const ByteRing* ring) {
  return ByteRingPeekSomeAt(destination, length, 0, ring);
}

// Gives the same result as ByteRingPeek: a request for more than is readable is refused, not
// shortened.
int32_t ByteRingPeekSome(void* destination, int32_t length, const ByteRing* ring) {
  return ByteRingPeekSomeAt(destination, length, 0, ring);
}

int32_t ByteRingPeekSomeAt(void* destination, int32_t length, int32_t offset, const ByteRing* ring) {
  if (!Readable(ring, offset, length)) return UTIL_ERR_FAILED;
  // Comes before the destination test, so peeking 0 bytes with a null destination succeeds.
  if (length == 0) return 0;
  if (!destination) return UTIL_ERR_FAILED;
  CopyOut(ring, offset, length, destination);
  return 0;
}

int32_t ByteRingPeekAt(int32_t offset, int32_t length, void* destination, const ByteRing* ring) {
  return ByteRingPeekSomeAt(destination, length, offset, ring);
}

int32_t ByteRingPeekString(char* destination, int32_t destinationSize, const ByteRing* ring) {
  int32_t used = UsedOf(ring);
  // Stays at the full count when no NUL is found, so the copied text then has no terminator and
  // the caller must go by the returned length.
  int32_t n = used;
  for (int32_t i = 0; i < used; i++) {
    if (ring->buffer[RingMod((int64_t)ring->readPos + i, ring->size)] == 0) {
      n = i + 1;
      break;
    }
  }
  if (n == 0) return 0;
  // Tested before copying, so a string that is too long leaves destination untouched. A null
  // destination gets the same code.
  if (!destination || n > destinationSize) return UTIL_ERR_NO_FIT;
  CopyOut(ring, 0, n, destination);
  return n;
}

int32_t ByteRingPeekU8(uint8_t* output, const ByteRing* ring) { return PeekValue<uint8_t, true>(output, 0, ring); }
int32_t ByteRingPeekU8At(uint8_t* output, int32_t offset, const ByteRing* ring) {
  return PeekValue<uint8_t, true>(output, offset, ring);
}
int32_t ByteRingPeekU16BE(uint16_t* output, const ByteRing* ring) {
  return PeekValue<uint16_t, true>(output, 0, ring);
}
int32_t ByteRingPeekU16LE(uint16_t* output, const ByteRing* ring) {
  return PeekValue<uint16_t, false>(output, 0, ring);
}
int32_t ByteRingPeekU32BE(uint32_t* output, const ByteRing* ring) {
  return PeekValue<uint32_t, true>(output, 0, ring);
}
int32_t ByteRingPeekU32BEAt(uint32_t* output, int32_t offset, const ByteRing* ring) {
  return PeekValue<uint32_t, true>(output, offset, ring);
}
int32_t ByteRingPeekU32LE(uint32_t* output, const ByteRing* ring) {
  return PeekValue<uint32_t, false>(output, 0, ring);
}
int32_t ByteRingPeekU64BE(uint64_t* output, const ByteRing* ring) {
  return PeekValue<uint64_t, true>(output, 0, ring);
}
int32_t ByteRingPeekU64LE(uint64_t* output, const ByteRing* ring) {
  return PeekValue<uint64_t, false>(output, 0, ring);
}

int32_t ByteRingLinearize(int32_t length, ByteRing* ring) { return ByteRingLinearizeAt(0, length, ring); }

// Each call overwrites what an earlier one left in scratch, so view describes only the latest
// range. A refused call changes neither.
int32_t ByteRingLinearizeAt(int32_t offset, int32_t length, ByteRing* ring) {
  if (length > BYTE_RING_SCRATCH || !Readable(ring, offset, length)) return UTIL_ERR_FAILED;
  if (length > 0) CopyOut(ring, offset, length, ring->scratch);
  ring->view = ring->scratch;
  return 0;
}

// Avoids copying when it can. With size 1000, readPos 990 and 30 bytes used, 8 bytes at offset 0
// are returned in place, but 15 bytes cross the end and go through scratch. Use the pointer before
// the bytes are consumed and overwritten, or before the next linearising call; a wrapped range
// longer than BYTE_RING_SCRATCH gives null.
uint8_t* ByteRingGetContiguous(int32_t offset, int32_t length, ByteRing* ring) {
  if (!Readable(ring, offset, length)) return nullptr;
  // A zero length skips the direct path and returns scratch, so a valid empty request is not
  // mistaken for failure.
  if (ByteRingContiguousUsedAt(offset, ring) >= length && length > 0)
    return ring->buffer + RingMod((int64_t)ring->readPos + offset, ring->size);
  if (ByteRingLinearizeAt(offset, length, ring) != 0) return nullptr;
  return ring->scratch;
}

int32_t ByteRingDumpToFile(FILE* file, int32_t length, const ByteRing* ring) {
  if (!file || !Readable(ring, 0, length)) return UTIL_ERR_FAILED;
  int32_t total = 0;
  while (total < length) {
    // The ring is const here, so progress is kept in total and the start is worked out afresh on
    // each pass instead of moving readPos.
    int32_t start = RingMod((int64_t)ring->readPos + total, ring->size);
    int32_t n = ring->size - start;
    if (n > length - total) n = length - total;
    size_t put = fwrite(ring->buffer + start, 1, (size_t)n, file);
    total += (int32_t)put;
    if ((int32_t)put < n) break;
  }
  return total;
}

// Plain forward scan that returns the first match. The match must lie wholly inside limit: with a
// limit of 5 and a length of 3, only offsets 0 to 2 are tried. A limit above the readable count is
// lowered to it.
int32_t ByteRingFindWithin(const void* data, int32_t length, const ByteRing* ring, int32_t limit) {
  if (!data || length <= 0 || !Valid(ring)) return UTIL_ERR_FAILED;
  int32_t used = UsedOf(ring);
  if (limit > used) limit = used;
  if (limit < length) return UTIL_ERR_FAILED;
  const uint8_t* d = (const uint8_t*)data;
  for (int32_t n = 0; n + length <= limit; n++) {
    // Skips quickly on the first byte; the rest is compared one byte at a time because a match may
    // cross the end of the storage.
    if (ring->buffer[RingMod((int64_t)ring->readPos + n, ring->size)] != d[0]) continue;
    int32_t i = 1;
    while (i < length && ring->buffer[RingMod((int64_t)ring->readPos + n + i, ring->size)] == d[i]) i++;
    if (i == length) return n;
  }
  return UTIL_ERR_FAILED;
}

int32_t ByteRingFind(const void* data, int32_t length, const ByteRing* ring) {
  return ByteRingFindWithin(data, length, ring, UsedOf(ring));
}

// An empty text has length 0 and is therefore reported as not found.
int32_t ByteRingFindText(const char* text, const ByteRing* ring) {
  return text ? ByteRingFindWithin(text, (int32_t)strlen(text), ring, UsedOf(ring)) : -1;
}

int32_t ByteRingFindTextWithin(const char* text, const ByteRing* ring, int32_t limit) {
  return text ? ByteRingFindWithin(text, (int32_t)strlen(text), ring, limit) : -1;
}

// Tries the longest possible tail first, so the first hit is the answer. With text "abc" and
// readable bytes "xxab", the scan starts at offset 1, fails on "x", then matches "ab" at offset 2
// and returns 2. The whole text at the end returns its full length.
int32_t ByteRingMatchTail(const char* text, const ByteRing* ring, int32_t limit) {
  if (!text || !Valid(ring)) return 0;
  int32_t used = UsedOf(ring);
  if (limit > used) limit = used;
  if (limit <= 0) return 0;
  int32_t len = (int32_t)strlen(text);
  // Starting no earlier than len bytes before limit also keeps k below len, so text is never read
  // past its end.
  int32_t i = limit - len > 0 ? limit - len : 0;
  for (; i < limit; i++) {
    int32_t k = 0;
    while (i + k < limit) {
      uint8_t b = ring->buffer[RingMod((int64_t)ring->readPos + i + k, ring->size)];
      // Bytes of 0x80 and above never match, so only 7-bit text can be found here.
      if (b >= 0x80 || b != (uint8_t)text[k]) break;
      k++;
    }
    if (i + k == limit) return limit - i;
  }
  return 0;
}

// Splitting by shifts makes the file layout independent of the host's byte order. After a failed
// write some of the 4 bytes may already have gone out.
int32_t WriteU32BEToFile(uint32_t value, FILE* file) {
  if (!file) return UTIL_ERR_FAILED;
  uint8_t b[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
  return fwrite(b, 1, 4, file) == 4 ? 4 : -1;
}
