// Queue of media frames: up to 127 frames, each a run of data bytes with a
// 32-byte header (type, nine flags, two timestamps, a value).
//
// Copy mode copies the data into one buffer managed circularly and keeps
// every frame contiguous; reference mode records the caller's pointer and
// length. Timestamps count in a clock rate (90000 per second by default),
// convert between rings of different rates, and are rebased on read so a
// source clock that wraps gives a continuous timeline. No lock; the notify
// events wake a consumer after an add and a producer after a release.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/util_mutex.h"

#define FRAME_RING_SLOTS 128
#define FRAME_RING_DEFAULT_CLOCK 90000

typedef struct FrameHeader {
  uint32_t length;     // data bytes of the frame, set by FrameRingAddFrame
  uint32_t flags;      // bits 29-31 type, 20-28 one-bit flags, 0-19 free
  int64_t timestamp;   // clock units, -1 when none
  int64_t timestamp2;  // clock units, -1 when none; shifted with timestamp
  int64_t value;       // 32 bits (low half) with flag 24, 64 bits with flag 25
} FrameHeader;

#ifdef __cplusplus
static_assert(sizeof(FrameHeader) == 32, "headers are copied as a unit");
#endif

typedef struct FrameRing {
  int32_t refMode;  // 1 reference mode, 0 copy mode
  uint8_t* framePointers[FRAME_RING_SLOTS];
  int32_t frameLengths[FRAME_RING_SLOTS];
  int32_t consumed;  // reference mode: bytes of the oldest frame taken
  uint8_t* buffer;   // copy mode; freed by FrameRingReset only when asked
  int32_t frameStart[FRAME_RING_SLOTS];
  int32_t frameEnd[FRAME_RING_SLOTS];
  int32_t bufferSize;
  FrameHeader headers[FRAME_RING_SLOTS];
  int32_t clockRate;
  int64_t lastIn, lastOut, prevIn, prevOut;  // rebase state, -1 until based
  int32_t readIndex;   // oldest frame
  int32_t writeIndex;  // slot of the next new frame
  int32_t reserve;     // copy mode: bytes kept in front of each new frame
  int32_t selectedValue;
  NotifyEvent* writeNotify;
  NotifyEvent* readNotify;
} FrameRing;

// Set-up. size 0 selects reference mode; otherwise copy mode over buffer or
// a new allocation. -1 for a negative size or no memory.
[[nodiscard]] int32_t FrameRingInit(void* buffer, int32_t size, FrameRing* ring);
int32_t FrameRingReset(int32_t freeBuffer, FrameRing* ring);
int32_t FrameRingClearReadIndex(FrameRing* ring);
int32_t FrameRingSetClock(int32_t rate, FrameRing* ring);  // -1 for rate < 1
int32_t FrameRingGetClock(const FrameRing* ring);
int32_t FrameRingSetReserve(int32_t bytes, FrameRing* ring);
int32_t FrameRingSetSelectedValue(int32_t value, FrameRing* ring);
int32_t FrameRingSetWriteNotify(NotifyEvent* notifyEvent, FrameRing* ring);
int32_t FrameRingSetReadNotify(NotifyEvent* notifyEvent, FrameRing* ring);

// Data bytes a new frame (newFrame 1) or an append to the newest frame
// (newFrame 0) may hold now; copy mode.
int32_t FrameRingFreeSpace(int32_t newFrame, const FrameRing* ring);

// Adding frames; -1 leaves the ring unchanged.
int32_t FrameRingAddData(const void* data, int32_t length, int32_t newFrame, FrameRing* ring);
int32_t FrameRingAddFrame(const void* data, int32_t length, FrameRing* ring);
int32_t FrameRingCopyFrame(const FrameRing* source, int32_t newFrame, FrameRing* destination);
int32_t FrameRingSetNewestHeader(const FrameHeader* header, FrameRing* ring);
int32_t FrameRingFillFromFile(FILE* file, int32_t length, FrameRing* ring);
[[nodiscard]] int32_t FrameRingOpenNextFrame(FrameRing* ring);
int32_t FrameRingSplitNewest(int32_t n, FrameRing* ring);
int32_t FrameRingDropNewest(int32_t remove, FrameRing* ring);
int32_t FrameRingSkipNewest(int32_t n, FrameRing* ring);
int32_t FrameRingSetNewestFlag28(int32_t bit, FrameRing* ring);

// Reading and releasing.
int32_t FrameRingCount(const FrameRing* ring);
int32_t FrameRingIsFull(const FrameRing* ring);
int32_t FrameRingCountType0(const FrameRing* ring);
FrameHeader* FrameRingOldestHeader(FrameRing* ring);
FrameHeader* FrameRingNewestHeader(FrameRing* ring);
FrameHeader* FrameRingSecondNewestHeader(FrameRing* ring);
uint8_t* FrameRingOldestData(const FrameRing* ring);
int32_t FrameRingOldestLength(const FrameRing* ring);
uint8_t* FrameRingNewestData(const FrameRing* ring);
int32_t FrameRingNewestLength(const FrameRing* ring);
int32_t FrameRingNewestIndex(const FrameRing* ring);  // -1 when empty
int32_t FrameRingPreviousIndex(int32_t index);
// Takes n bytes of the oldest frame and releases it once used up; -1 when
// empty or n exceeds what is left.
int32_t FrameRingConsume(int32_t n, FrameRing* ring);
int32_t FrameRingRelease(FrameRing* ring);
// Copy the header out and rebase the copy's timestamps (moving the ring's
// rebase state); -1 when there is no such frame.
int32_t FrameRingReadOldestHeader(FrameHeader* header, FrameRing* ring);
int32_t FrameRingReadNewestHeader(FrameHeader* header, FrameRing* ring);
int32_t FrameRingReadSecondNewestHeader(FrameHeader* header, FrameRing* ring);
int32_t FrameRingFindNextType0(FrameHeader** headerOut, FrameRing* ring);
int32_t FrameRingTakeOldestValue(FrameRing* ring);
// -1 when address lies in the data of the frames after the oldest, else 0.
int32_t FrameRingIsAddressInUse(const void* address, const FrameRing* ring);
// Write the oldest frame's data (or a part of it) to a file; only the first
// releases the frame. 0; -1 for a range outside the frame.
int32_t FrameRingWriteOldestToFile(FILE* file, FrameRing* ring);
int32_t FrameRingWriteOldestFrom(int32_t offset, FILE* file, FrameRing* ring);
int32_t FrameRingWriteOldestPart(int32_t length, FILE* file, FrameRing* ring);
int32_t FrameRingWriteOldestRange(int32_t offset, int32_t length, FILE* file, FrameRing* ring);

// Header fields. Getters return 0 or 1 (0 to 7 for the type); setters take
// the new value (masked to the field) and return 0.
int32_t FrameHeaderGetType(const FrameHeader* header);
int32_t FrameHeaderSetType(int32_t type, FrameHeader* header);
int32_t FrameHeaderGetFlag20(const FrameHeader* header);
int32_t FrameHeaderSetFlag20(int32_t bit, FrameHeader* header);
int32_t FrameHeaderGetFlag21(const FrameHeader* header);
int32_t FrameHeaderSetFlag21(int32_t bit, FrameHeader* header);
int32_t FrameHeaderGetFlag22(const FrameHeader* header);
int32_t FrameHeaderSetFlag22(int32_t bit, FrameHeader* header);
int32_t FrameHeaderGetFlag23(const FrameHeader* header);
int32_t FrameHeaderSetFlag23(int32_t bit, FrameHeader* header);
int32_t FrameHeaderGetFlag24(const FrameHeader* header);
int32_t FrameHeaderSetFlag24(int32_t bit, FrameHeader* header);
int32_t FrameHeaderGetFlag25(const FrameHeader* header);
int32_t FrameHeaderSetFlag25(int32_t bit, FrameHeader* header);
int32_t FrameHeaderGetFlag26(const FrameHeader* header);
int32_t FrameHeaderSetFlag26(int32_t bit, FrameHeader* header);
int32_t FrameHeaderGetFlag27(const FrameHeader* header);
int32_t FrameHeaderSetFlag27(int32_t bit, FrameHeader* header);
int32_t FrameHeaderGetFlag28(const FrameHeader* header);
int32_t FrameHeaderSetFlag28(int32_t bit, FrameHeader* header);
// The value when flag 24 (32 bits) / flag 25 (64 bits) is set, else -1.
int32_t FrameHeaderGetValue32(const FrameHeader* header);
int32_t FrameHeaderSetValue32(int32_t value, FrameHeader* header);
int64_t FrameHeaderGetValue64(const FrameHeader* header);
int32_t FrameHeaderSetValue64(int64_t value, FrameHeader* header);

// Hands length readable bytes of a byte ring to the frame ring, the
// contiguous part with newFrame and the wrapped rest appended to the same
// frame, consuming each piece that was added. The bytes moved, or -1 when
// the first piece could not be added or fewer bytes are readable.
int32_t ByteRingMoveToFrameRing(ByteRing* ring, FrameRing* frameRing, int32_t newFrame, int32_t length);
