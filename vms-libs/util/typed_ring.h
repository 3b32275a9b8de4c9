// TypedRing: a circular buffer of fixed-size elements (8-, 16- or 32-bit
// values), with the byte ring's position rules counted in elements: one
// element always stays free, used = (writeIndex - readIndex) mod count,
// free = count - 1 - used. No lock; the ring is passed last.
#pragma once
#include <stdint.h>
#include <stdio.h>

enum TypedRingElementType {
  TYPED_RING_U8 = 0,
  TYPED_RING_S8 = 1,
  TYPED_RING_U16 = 2,
  TYPED_RING_S16 = 3,
  TYPED_RING_U32 = 4,
  TYPED_RING_S32 = 5
};

// What a peek does when fewer elements are readable than asked.
enum TypedRingReadMode { TYPED_RING_READ_REFUSE = 0, TYPED_RING_READ_AVAILABLE = 1 };

struct TypedRing {
  int32_t elementType;  // TypedRingElementType
  int32_t elementSize;  // bytes per element
  void* elements;       // storage of count elements
  int32_t count;        // elements of storage
  int32_t readIndex;
  int32_t writeIndex;
  int32_t readMode;     // TypedRingReadMode; other values copy as many as asked
};

// With storage, works over it from the given indexes; without, allocates
// count zeroed elements and starts at 0. -1 for a null ring, count or size
// below 1, a size that does not fit types 0..5, indexes outside the storage
// or a failed allocation. The read mode starts at 0.
[[nodiscard]] int32_t TypedRingInit(void* storage, int32_t elementType, int32_t elementSize, int32_t readIndex,
                      int32_t writeIndex, int32_t count, TypedRing* ring);
// Frees the storage when asked; clears type, size, count and indexes (the
// read mode stays). 0.
int32_t TypedRingReset(int32_t freeStorage, TypedRing* ring);
int32_t TypedRingSetReadMode(int32_t mode, TypedRing* ring);

int32_t TypedRingUsed(const TypedRing* ring);
int32_t TypedRingSpace(const TypedRing* ring);
int32_t TypedRingContiguousUsed(const TypedRing* ring);
int32_t TypedRingContiguousSpace(const TypedRing* ring);
// Readable elements lying contiguously from the element offset after the
// read index; 0 when that element is not readable.
int32_t TypedRingContiguousUsedAt(int32_t offset, const TypedRing* ring);

void* TypedRingReadPointer(const TypedRing* ring);  // null when empty
void* TypedRingWritePointer(const TypedRing* ring);
void* TypedRingPointerAt(int32_t offset, const TypedRing* ring);
void* TypedRingPointerAt(int32_t offset, int32_t unused, const TypedRing* ring);
void* TypedRingPointerBeforeWrite(int32_t back, const TypedRing* ring);

// -1 when free < n (nothing written); else copies n elements and advances. 0.
int32_t TypedRingWrite(const void* source, int32_t n, TypedRing* ring);
int32_t TypedRingCommitWrite(int32_t n, TypedRing* ring);
int32_t TypedRingUnwrite(int32_t n, TypedRing* ring);
// -1 when used < n; else consumes n. 0.
int32_t TypedRingSkip(int32_t n, TypedRing* ring);
// Copies without consuming; the number of elements copied, or -1.
int32_t TypedRingPeek(void* destination, int32_t n, const TypedRing* ring);
// The element offset after the read index as int32: zero-extended for types
// 0 and 2, sign-extended for 1 and 3, unchanged for 4 and 5; 0 otherwise.
int32_t TypedRingElementAt(int32_t offset, const TypedRing* ring);

// Reads n elements from the file when n fit; returns the whole elements read
// and committed (0 at the end of the file or when free < n).
int32_t TypedRingFillFromFile(FILE* file, int32_t n, TypedRing* ring);
// Writes n elements from the read index and consumes them; returns the
// elements written, -1 when fewer than n are readable.
int32_t TypedRingDrainToFile(FILE* file, int32_t n, TypedRing* ring);
// Writes n elements from the read index without consuming; as above.
int32_t TypedRingDumpToFile(FILE* file, int32_t n, const TypedRing* ring);
