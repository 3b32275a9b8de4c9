/*
 * Moves fixed-size elements through a circular store: memory or a FILE feeds it at the write
 * index, and the read side copies, consumes or dumps from the read index. TypedRingInit has to
 * succeed first, because the data operations judge a ring through Usable, which reads the fields
 * Init fills in. Both indexes are element positions kept in 0..count-1 through RingMod, and they
 * turn into byte addresses only in At and Bytes. Writing moves only writeIndex and consuming moves
 * only readIndex.
 */
#include "vms-libs/util/typed_ring.h"

#include <stdlib.h>
#include <string.h>

#include "vms-libs/util/ring_index.h"
#include "vms-libs/util/util_result.h"

namespace {

// A result of 0 means the type has no fixed width, so TypedRingInit accepts any positive element
// size for it. TypedRingElementAt then reads such elements as 0.
int32_t WidthOf(int32_t type) {
  switch (type) {
    case TYPED_RING_U8: case TYPED_RING_S8: return 1;
    case TYPED_RING_U16: case TYPED_RING_S16: return 2;
    case TYPED_RING_U32: case TYPED_RING_S32: return 4;
    default: return 0;
  }
}

// Testing count as well catches a ring that was reset without freeing, where elements still points
// at the storage, and keeps a zero count away from RingMod.
bool Usable(const TypedRing* ring) { return ring != nullptr && ring->elements != nullptr && ring->count > 0; }

// The index must already lie in 0..count-1, since nothing wraps here. Widening it before the
// multiplication keeps the byte offset from being computed in 32 bits.
unsigned char* At(const TypedRing* ring, int32_t index) {
  return static_cast<unsigned char*>(ring->elements) + static_cast<size_t>(index) * ring->elementSize;
}

// n must not be negative: the cast would turn it into a huge size.
size_t Bytes(const TypedRing* ring, int32_t n) { return static_cast<size_t>(n) * ring->elementSize; }

// Copies n elements starting offset after the read index, wrapping as often
// as needed.
void CopyOut(const TypedRing* ring, int32_t offset, int32_t n, unsigned char* dst) {
  // The sum is made in 64 bits so that a large offset cannot overflow before it is wrapped.
  int32_t index = RingMod(static_cast<int64_t>(ring->readIndex) + offset, ring->count);
  while (n > 0) {
    // With count 8, index 6 and n 5, the first piece is 2 elements (slots 6 and 7) and the second
    // is 3 from slot 0. If n is larger than count, the loop goes round again and repeats elements.
    int32_t piece = ring->count - index < n ? ring->count - index : n;
    memcpy(dst, At(ring, index), Bytes(ring, piece));
    dst += Bytes(ring, piece);
    n -= piece;
    index = 0;
  }
}

// Writes n readable elements to the file; consumes what was written when asked.
int32_t ToFile(FILE* file, int32_t n, TypedRing* ring, bool consume) {
  // Holding n to the readable elements means the loop needs at most two pieces, one up to the end
  // of the storage and one from slot 0.
  if (!Usable(ring) || file == nullptr || n < 0 || n > TypedRingUsed(ring)) return UTIL_ERR_FAILED;
  int32_t done = 0;
  int32_t index = ring->readIndex;
  while (done < n) {
    int32_t piece = ring->count - index < n - done ? ring->count - index : n - done;
    size_t wrote = fwrite(At(ring, index), static_cast<size_t>(ring->elementSize), static_cast<size_t>(piece), file);
    done += static_cast<int32_t>(wrote);
    if (static_cast<int32_t>(wrote) < piece) break;
    index = RingMod(static_cast<int64_t>(index) + piece, ring->count);
  }
  // Advancing by done rather than n keeps elements that a short write left behind readable.
  // Without consume the ring is not modified at all.
  if (consume) ring->readIndex = RingMod(static_cast<int64_t>(ring->readIndex) + done, ring->count);
  return done;
}

}  // namespace

int32_t TypedRingInit(void* storage, int32_t elementType, int32_t elementSize, int32_t readIndex,
                      int32_t writeIndex, int32_t count, TypedRing* ring) {
  // Each failure returns before the first field is assigned, so a ring passed to a failed call
  // keeps its old contents.
  if (ring == nullptr || count < 1 || elementSize < 1) return UTIL_ERR_FAILED;
  int32_t width = WidthOf(elementType);
  if (width != 0 && width != elementSize) return UTIL_ERR_FAILED;
  if (storage != nullptr) {
    // Equal indexes start the ring empty; different ones make what the storage already holds
    // readable, for example 3 elements for read 2, write 5 and count 8.
    if (readIndex < 0 || readIndex >= count || writeIndex < 0 || writeIndex >= count) return UTIL_ERR_FAILED;
  } else {
    // The ring does not record who allocated the storage. The caller must remember to release this
    // block with TypedRingReset and a nonzero freeStorage.
    storage = calloc(static_cast<size_t>(count), static_cast<size_t>(elementSize));
    if (storage == nullptr) return UTIL_ERR_FAILED;
    readIndex = 0;
    writeIndex = 0;
  }
  ring->elementType = elementType;
  ring->elementSize = elementSize;
  ring->elements = storage;
  ring->count = count;
  ring->readIndex = readIndex;
  ring->writeIndex = writeIndex;
  ring->readMode = TYPED_RING_READ_REFUSE;
  return 0;
}

// Ask for freeing only when the storage came from TypedRingInit or another malloc-family call.
// Otherwise elements keeps its pointer, but the zero count makes the ring unusable until the next
// Init.
int32_t TypedRingReset(int32_t freeStorage, TypedRing* ring) {
  if (ring == nullptr) return UTIL_ERR_FAILED;
  if (freeStorage) {
    free(ring->elements);
    ring->elements = nullptr;
  }
  ring->elementType = 0;
  ring->elementSize = 0;
  ring->count = 0;
  ring->readIndex = 0;
  ring->writeIndex = 0;
  return 0;
}

int32_t TypedRingSetReadMode(int32_t mode, TypedRing* ring) {
  if (ring == nullptr) return UTIL_ERR_FAILED;
  ring->readMode = mode;
  return 0;
}

int32_t TypedRingUsed(const TypedRing* ring) {
  return Usable(ring) ? RingUsed(ring->readIndex, ring->writeIndex, ring->count) : 0;
}

int32_t TypedRingSpace(const TypedRing* ring) {
  if (!Usable(ring)) return 0;
  return ring->count - 1 - TypedRingUsed(ring);
}

int32_t TypedRingContiguousUsed(const TypedRing* ring) {
  return Usable(ring) ? RingContiguousUsed(ring->readIndex, ring->writeIndex, ring->count) : 0;
}

int32_t TypedRingContiguousSpace(const TypedRing* ring) {
  return Usable(ring) ? RingContiguousSpace(ring->readIndex, ring->writeIndex, ring->count) : 0;
}

int32_t TypedRingContiguousUsedAt(int32_t offset, const TypedRing* ring) {
  if (!Usable(ring) || offset < 0 || offset >= TypedRingUsed(ring)) return 0;
  int32_t start = RingMod(static_cast<int64_t>(ring->readIndex) + offset, ring->count);
  // With count 8, read 6 and write 3, offset 1 starts at slot 7 and gives 1 element up to the
  // storage end, while offset 3 starts at slot 1 and gives 2 up to the write index.
  return start < ring->writeIndex ? ring->writeIndex - start : ring->count - start;
}

void* TypedRingReadPointer(const TypedRing* ring) {
  if (!Usable(ring) || ring->readIndex == ring->writeIndex) return nullptr;
  return At(ring, ring->readIndex);
}

// The pointer is also returned for a full ring, so callers check TypedRingContiguousSpace before
// storing there and then call TypedRingCommitWrite.
void* TypedRingWritePointer(const TypedRing* ring) {
  return Usable(ring) ? At(ring, ring->writeIndex) : nullptr;
}

void* TypedRingPointerAt(int32_t offset, const TypedRing* ring) {
  if (!Usable(ring)) return nullptr;
  return At(ring, RingMod(static_cast<int64_t>(ring->readIndex) + offset, ring->count));
}

void* TypedRingPointerAt(int32_t offset, int32_t /*unused*/, const TypedRing* ring) {
  return TypedRingPointerAt(offset, ring);
}

void* TypedRingPointerBeforeWrite(int32_t back, const TypedRing* ring) {
  if (!Usable(ring)) return nullptr;
  // The difference can be negative: with count 8, writeIndex 1 and back 3 it is -2, which has to
  // wrap to slot 6.
  return At(ring, RingMod(static_cast<int64_t>(ring->writeIndex) - back, ring->count));
}

int32_t TypedRingWrite(const void* source, int32_t n, TypedRing* ring) {
  if (!Usable(ring) || n < 0 || (source == nullptr && n > 0) || TypedRingSpace(ring) < n) return UTIL_ERR_FAILED;
  const unsigned char* src = static_cast<const unsigned char*>(source);
  int32_t first = ring->count - ring->writeIndex < n ? ring->count - ring->writeIndex : n;
  if (first > 0) memcpy(At(ring, ring->writeIndex), src, Bytes(ring, first));
  // With count 8, writeIndex 6 and n 4, two elements go to slots 6 and 7, two to slots 0 and 1,
  // and writeIndex becomes 2.
  if (n > first) memcpy(At(ring, 0), src + Bytes(ring, first), Bytes(ring, n - first));
  ring->writeIndex = RingMod(static_cast<int64_t>(ring->writeIndex) + n, ring->count);
  return 0;
}

int32_t TypedRingCommitWrite(int32_t n, TypedRing* ring) {
  // Only the index moves; the caller has already stored the n elements and made sure they fit in
  // TypedRingSpace.
  if (!Usable(ring)) return UTIL_ERR_FAILED;
  ring->writeIndex = RingMod(static_cast<int64_t>(ring->writeIndex) + n, ring->count);
  return 0;
}

int32_t TypedRingUnwrite(int32_t n, TypedRing* ring) {
  if (!Usable(ring)) return UTIL_ERR_FAILED;
  ring->writeIndex = RingMod(static_cast<int64_t>(ring->writeIndex) - n, ring->count);
  return 0;
}

int32_t TypedRingSkip(int32_t n, TypedRing* ring) {
  if (!Usable(ring) || n < 0 || TypedRingUsed(ring) < n) return UTIL_ERR_FAILED;
  ring->readIndex = RingMod(static_cast<int64_t>(ring->readIndex) + n, ring->count);
  return 0;
}

int32_t TypedRingPeek(void* destination, int32_t n, const TypedRing* ring) {
  if (!Usable(ring) || destination == nullptr || n < 0) return UTIL_ERR_FAILED;
  int32_t used = TypedRingUsed(ring);
  if (used < n) {
    // Refusal leaves the destination untouched. In a mode that is neither refuse nor available, n
    // stays as asked and CopyOut runs on past the write index.
    if (ring->readMode == TYPED_RING_READ_REFUSE) return UTIL_ERR_FAILED;
    if (ring->readMode == TYPED_RING_READ_AVAILABLE) n = used;
  }
  CopyOut(ring, 0, n, static_cast<unsigned char*>(destination));
  return n;
}

int32_t TypedRingElementAt(int32_t offset, const TypedRing* ring) {
  if (!Usable(ring)) return 0;
  // The offset is not compared with the used count, so the caller keeps it below TypedRingUsed.
  // The values are read with memcpy because caller-supplied storage need not be aligned for them.
  const unsigned char* p = At(ring, RingMod(static_cast<int64_t>(ring->readIndex) + offset, ring->count));
  switch (ring->elementType) {
    case TYPED_RING_U8: return *p;
    case TYPED_RING_S8: return static_cast<int8_t>(*p);
    case TYPED_RING_U16: { uint16_t v; memcpy(&v, p, 2); return v; }
    case TYPED_RING_S16: { int16_t v; memcpy(&v, p, 2); return v; }
    case TYPED_RING_U32:
    case TYPED_RING_S32: { int32_t v; memcpy(&v, p, 4); return v; }
    default: return 0;
  }
}

int32_t TypedRingFillFromFile(FILE* file, int32_t n, TypedRing* ring) {
  // Refusal gives 0 here, not -1, so a caller cannot tell it from the end of the file by the
  // result alone.
  if (!Usable(ring) || file == nullptr || n <= 0 || TypedRingSpace(ring) < n) return 0;
  int32_t done = 0;
  while (done < n) {
    int32_t piece = ring->count - ring->writeIndex < n - done ? ring->count - ring->writeIndex : n - done;
    size_t got = fread(At(ring, ring->writeIndex), static_cast<size_t>(ring->elementSize),
                       static_cast<size_t>(piece), file);
    // Only whole elements that arrived become readable.
    ring->writeIndex = RingMod(static_cast<int64_t>(ring->writeIndex) + static_cast<int32_t>(got), ring->count);
    done += static_cast<int32_t>(got);
    if (static_cast<int32_t>(got) < piece) break;
  }
  return done;
}

int32_t TypedRingDrainToFile(FILE* file, int32_t n, TypedRing* ring) { return ToFile(file, n, ring, true); }

// Casting const away is sound because ToFile changes the ring only when consume is true.
int32_t TypedRingDumpToFile(FILE* file, int32_t n, const TypedRing* ring) {
  return ToFile(file, n, const_cast<TypedRing*>(ring), false);
}
