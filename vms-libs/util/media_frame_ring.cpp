/*
 * Queues media frames with their headers in a fixed circle of slots. In copy mode the bytes lie in
 * one circular buffer, located by frameStart and frameEnd; in reference mode a slot holds just the
 * caller's pointer and length. Writers fill the slot at writeIndex and then advance it, readers
 * look at the slot at readIndex and then consume or release it, and the optional events signal
 * those moves. The Read...Header functions also map source times onto a timeline that continues
 * across clock wraps.
 */
#include "vms-libs/util/media_frame_ring.h"

#include <stdlib.h>
#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

const int32_t kSlots = FRAME_RING_SLOTS;
const int32_t kTypeShift = 29;

inline int32_t Next(int32_t i) { return (i + 1) % kSlots; }
// Adding kSlots first keeps the operand from going negative, so slot 0 steps back to the last
// slot.
inline int32_t Prev(int32_t i) { return (i + kSlots - 1) % kSlots; }
// With 8 slots, writeIndex 1 and readIndex 6 give (1 - 6 + 8) % 8 = 3 frames.
inline int32_t CountOf(const FrameRing* r) { return (r->writeIndex - r->readIndex + kSlots) % kSlots; }
// One slot stays unused; if it were filled, both indexes would be equal and a full ring would look
// empty.
inline bool Full(const FrameRing* r) { return Next(r->writeIndex) == r->readIndex; }
// Meaningful just while the ring holds a frame, so callers test CountOf first.
inline int32_t Newest(const FrameRing* r) { return Prev(r->writeIndex); }
// The type is the top three bits of flags.
inline int32_t TypeOf(const FrameHeader* h) { return (int32_t)((h->flags >> kTypeShift) & 7u); }

void Signal(NotifyEvent* e) {
  if (e) NotifyEventSignal(e);
}

// A lastIn of -1 marks a timeline without a base, which is what BaseFrom tests.
void ResetRebase(FrameRing* r) { r->lastIn = r->lastOut = r->prevIn = r->prevOut = -1; }

// The first stored header that is not of type 2 bases the timeline.
void BaseFrom(const FrameHeader* h, FrameRing* r) {
  // A header whose timestamp is -1 leaves the timeline unbased, so the next stored header gets its
  // chance.
  if (r->lastIn == -1 && TypeOf(h) != 2) r->lastIn = r->lastOut = r->prevIn = r->prevOut = h->timestamp;
}

int64_t Convert(int64_t t, int32_t to, int32_t from) {
  if (t == -1) return -1;  // "none" stays none
  // The 128-bit product cannot overflow before the division. 9000 ticks at rate 90000 become 100
  // at rate 1000; fractions are cut off.
  return (int64_t)((__int128)t * to / from);
}

// Both times move by the same amount, so their distance is kept; a missing second time stays -1.
void Shift(FrameHeader* h, int64_t d) {
  h->timestamp += d;
  if (h->timestamp2 != -1) h->timestamp2 += d;
}

// Maps a copied header's times onto the ring's continuous output timeline.
void Rebase(FrameHeader* h, FrameRing* r) {
  // Such headers pass through unchanged and do not move the timeline.
  if (TypeOf(h) == 2 || h->timestamp == -1) return;
  const int64_t t = h->timestamp;
  // Sixteen seconds in clock ticks: how far a time may lie from the last one and still belong to
  // the same timeline.
  const int64_t w = 16 * (int64_t)r->clockRate;
  // Rounds lastIn + w down to a multiple of 2^27. This exceeds lastIn just when such a multiple
  // lies within the next 16 seconds, which makes it a possible wrap point.
  const int64_t b = (r->lastIn + w) & ~(((int64_t)1 << 27) - 1);
  if (t < r->lastIn && t < w && b != 0 && r->lastIn < b) {
    // The source clock wrapped at b.
    r->prevIn = r->lastIn;
    r->prevOut = r->lastOut;
    // Adds the ticks up to the wrap and those after it. At rate 90000, with lastIn 1000 below b =
    // 2^33 and t = 2000, the output advances by 3000. The pair saved above still serves late
    // headers from before the wrap.
    r->lastOut = r->lastOut + (b - r->lastIn) + t;
    r->lastIn = t;
  }
  if (t >= r->lastIn - w && t <= r->lastIn + w) {
    // Until the first wrap lastOut equals lastIn, so times come out unchanged; after it the
    // difference has grown by b.
    Shift(h, r->lastOut - r->lastIn);
    // Reading the same header again gives the same output and leaves the state alone.
    if (t != r->lastIn) {
      r->lastOut = h->timestamp;
      r->lastIn = t;
    }
  } else {
    // A jump of more than 16 s: a straggler of the previous timeline.
    Shift(h, r->prevOut - r->prevIn);
    r->prevOut = h->timestamp;
    r->prevIn = t;
  }
}

// Copies the ring's header h out, times rebased. -1 when either is missing.
int32_t CopyHeader(const FrameHeader* h, FrameHeader* header, FrameRing* ring) {
  if (!h || !header) return UTIL_ERR_FAILED;
  *header = *h;
  // Just the copy is changed; the stored header keeps its source times. The ring's timeline state
  // does move, so the order of reads matters.
  Rebase(header, ring);
  return 0;
}

// Where a new frame's area (reserve + length bytes) begins in copy mode; -1
// when it does not fit.
int32_t PlaceNew(const FrameRing* r, int32_t need) {
  // An empty ring starts again at offset 0, whatever was stored before.
  if (CountOf(r) == 0) return need <= r->bufferSize - 1 ? 0 : -1;
  int32_t s = r->frameStart[r->readIndex];
  int32_t e = r->frameEnd[Newest(r)];
  // The data wraps, so the free part is the gap between e and s. One byte is left over so that e
  // cannot catch up with s and look unwrapped.
  if (e < s) return need <= s - e - 1 ? e : -1;
  // The tail is tried first, then the head. With size 100, s = 40 and e = 90, a need of 20 does
  // not fit the 10 bytes at the end but fits below 40, so it starts at 0.
  if (need <= r->bufferSize - e) return e;
  return need <= s - 1 ? 0 : -1;
}

int32_t CopyAdd(const void* data, int32_t length, int32_t newFrame, FrameRing* r) {
  if (!r->buffer || FrameRingFreeSpace(newFrame, r) < length) return UTIL_ERR_FAILED;
  if (length > 0 && !data) return UTIL_ERR_FAILED;
  if (newFrame) {
    if (Full(r)) return UTIL_ERR_FAILED;
    int32_t p = PlaceNew(r, r->reserve + length);
    if (p < 0) return UTIL_ERR_FAILED;
    int32_t slot = r->writeIndex;
    if (length > 0) memcpy(r->buffer + p + r->reserve, data, (size_t)length);
    // Readers therefore get a pointer to the reserve, and the frame length includes it; the
    // reserved bytes themselves are not written here.
    r->frameStart[slot] = p;  // the reserve belongs to the frame
    r->frameEnd[slot] = p + r->reserve + length;
    // Advanced after the bytes and extents are stored, because this step makes the slot count as a
    // frame.
    r->writeIndex = Next(slot);
    Signal(r->writeNotify);
    return 0;
  }
  if (CountOf(r) == 0) return UTIL_ERR_FAILED;  // nothing to append to
  int32_t n = Newest(r);
  int32_t st = r->frameStart[n], en = r->frameEnd[n];
  int32_t s = r->frameStart[r->readIndex];
  bool wrapped = r->frameEnd[n] < s;
  // With size 100, oldest frame 60..80 and newest 80..95, appending 10 bytes overruns the end. The
  // 15 bytes move to 0..15 and the new ones follow up to 25. Pointers taken earlier to the newest
  // frame are stale after such a move.
  if (!wrapped && length > r->bufferSize - en) {
    // Keep the frame contiguous: move what it has so far to the start.
    int32_t have = en - st;
    bool alone = r->readIndex == n;
    // A lone frame may slide over its old place, which memmove allows; otherwise it must end
    // before the oldest frame.
    if (have + length > (alone ? r->bufferSize - 1 : s - 1)) return UTIL_ERR_FAILED;
    memmove(r->buffer, r->buffer + st, (size_t)have);
    r->frameStart[n] = st = 0;
    r->frameEnd[n] = en = have;
  }
  if (length > 0) memcpy(r->buffer + en, data, (size_t)length);
  r->frameEnd[n] = en + length;
  return 0;
}

bool ValidRange(int32_t offset, int32_t length, int32_t total) {
  // The sum is taken in 64 bits so that large arguments cannot wrap past the test.
  return offset >= 0 && length >= 0 && (int64_t)offset + length <= total;
}

int32_t WriteOldest(int32_t offset, int32_t length, FILE* file, FrameRing* r) {
  if (!r || !file || CountOf(r) == 0) return 0;
  int32_t total = FrameRingOldestLength(r);
  // A negative length means up to the end. An offset beyond the frame makes this negative, and
  // ValidRange then refuses it.
  if (length < 0) length = total - offset;
  if (!ValidRange(offset, length, total)) return UTIL_ERR_FAILED;
  if (length > 0) fwrite(FrameRingOldestData(r) + offset, 1, (size_t)length, file);
  return 0;
}

int32_t GetBit(const FrameHeader* h, int bit) { return h ? (int32_t)((h->flags >> bit) & 1u) : 0; }
int32_t SetBit(int32_t v, FrameHeader* h, int bit) {
  if (!h) return UTIL_ERR_FAILED;
  // Just the lowest bit of v counts: 3 sets the flag, 2 clears it.
  h->flags = (h->flags & ~(1u << bit)) | ((uint32_t)(v & 1) << bit);
  return 0;
}

}  // namespace

// Does not release an earlier buffer, because the whole struct is cleared first.
int32_t FrameRingInit(void* buffer, int32_t size, FrameRing* ring) {
  if (!ring || size < 0) return UTIL_ERR_FAILED;
  memset(ring, 0, sizeof(*ring));
  ring->clockRate = FRAME_RING_DEFAULT_CLOCK;
  ResetRebase(ring);
  // Size 0 selects reference mode, and the buffer argument is then ignored.
  if (size == 0) {
    ring->refMode = 1;
    return 0;
  }
  ring->buffer = buffer ? (uint8_t*)buffer : (uint8_t*)malloc((size_t)size);
  if (!ring->buffer) return UTIL_ERR_FAILED;
  ring->bufferSize = size;
  return 0;
}

// Empties the ring and forgets the timeline, but keeps the clock rate, reserve, events and
// selected value.
int32_t FrameRingReset(int32_t freeBuffer, FrameRing* ring) {
  if (!ring) return UTIL_ERR_FAILED;
  if (!ring->refMode && freeBuffer) {
    // This also frees a buffer that the caller passed to FrameRingInit, so freeBuffer may be set
    // just for memory from malloc. Adding in copy mode then fails until the ring is initialised
    // again.
    free(ring->buffer);
    ring->buffer = nullptr;
    ring->bufferSize = 0;
  }
  ring->readIndex = ring->writeIndex = 0;
  ring->consumed = 0;
  ResetRebase(ring);
  return 0;
}

int32_t FrameRingClearReadIndex(FrameRing* ring) {
  if (!ring) return -1;
  // writeIndex is untouched, so slots 0 to writeIndex - 1 count as stored frames afterwards.
  ring->readIndex = 0;
  return 0;
}

int32_t FrameRingSetClock(int32_t rate, FrameRing* ring) {
  // The rate is a divisor in Convert, so it must not be 0.
  if (!ring || rate < 1) return UTIL_ERR_FAILED;
  ring->clockRate = rate;
  return 0;
}

int32_t FrameRingGetClock(const FrameRing* ring) { return ring ? ring->clockRate : 0; }

int32_t FrameRingSetReserve(int32_t bytes, FrameRing* ring) {
  if (!ring || bytes < 0) return UTIL_ERR_FAILED;
  // Applies to frames added from now on; stored frames keep their extents.
  ring->reserve = bytes;
  return 0;
}

int32_t FrameRingSetSelectedValue(int32_t value, FrameRing* ring) {
  if (!ring) return UTIL_ERR_FAILED;
  ring->selectedValue = value;
  return 0;
}

int32_t FrameRingSetWriteNotify(NotifyEvent* notifyEvent, FrameRing* ring) {
  if (!ring) return UTIL_ERR_FAILED;
  ring->writeNotify = notifyEvent;
  return 0;
}

int32_t FrameRingSetReadNotify(NotifyEvent* notifyEvent, FrameRing* ring) {
  if (!ring) return UTIL_ERR_FAILED;
  ring->readNotify = notifyEvent;
  return 0;
}

// Tells how many payload bytes one add can take. Reference mode gives 0 because it has no byte
// buffer; there FrameRingIsFull is the useful test.
int32_t FrameRingFreeSpace(int32_t newFrame, const FrameRing* ring) {
  if (!ring || ring->refMode) return 0;
  int32_t gap;
  if (CountOf(ring) == 0) {
    gap = ring->bufferSize;
  } else {
    int32_t s = ring->frameStart[ring->readIndex];
    int32_t n = Newest(ring);
    int32_t e = ring->frameEnd[n];
    if (e < s) {
      gap = s - e;
    } else {
      int32_t tail = ring->bufferSize - e;
      int32_t head = s;
      // An append that moves to the start must carry along what the newest frame already holds, so
      // those bytes are not free.
      if (!newFrame) head -= ring->frameEnd[n] - ring->frameStart[n];
      // A frame must be contiguous, so the larger piece counts, not the sum. With size 100, s =
      // 40, e = 90 and no reserve, a new frame can have 39 bytes.
      gap = tail > head ? tail : head;
    }
  }
  if (gap <= ring->reserve) return 0;
  int32_t free = gap - ring->reserve - 1;
  return free > 0 ? free : 0;
}

int32_t FrameRingAddData(const void* data, int32_t length, int32_t newFrame, FrameRing* ring) {
  if (!ring || length < 0) return UTIL_ERR_FAILED;
  if (!ring->refMode) return CopyAdd(data, length, newFrame, ring);
  if (Full(ring)) return UTIL_ERR_FAILED;
  int32_t slot = ring->writeIndex;
  // The bytes are not copied, so the caller must keep them alive until the frame is released.
  ring->framePointers[slot] = (uint8_t*)data;
  ring->frameLengths[slot] = length;
  ring->writeIndex = Next(slot);
  // In reference mode an add takes a slot of its own even when newFrame is 0; the argument just
  // decides whether the writer event is signalled.
  if (newFrame) Signal(ring->writeNotify);
  return 0;
}

// Stores a frame with a default header: type 1, no times and no value. The header length leaves
// out the reserve.
int32_t FrameRingAddFrame(const void* data, int32_t length, FrameRing* ring) {
  if (FrameRingAddData(data, length, 1, ring) != 0) return UTIL_ERR_FAILED;
  FrameHeader* h = &ring->headers[Newest(ring)];
  h->length = (uint32_t)length;
  h->flags = 1u << kTypeShift;
  h->timestamp = h->timestamp2 = -1;
  h->value = -1;
  return 0;
}

// The source keeps its frame; releasing it is up to the caller. A destination in reference mode
// receives a pointer into the source's storage, so the source must then hold the frame for as
// long.
int32_t FrameRingCopyFrame(const FrameRing* source, int32_t newFrame, FrameRing* destination) {
  if (!source || !destination || CountOf(source) == 0) return UTIL_ERR_FAILED;
  if (FrameRingAddData(FrameRingOldestData(source), FrameRingOldestLength(source), newFrame, destination) != 0)
    return UTIL_ERR_FAILED;
  FrameHeader h = source->headers[source->readIndex];
  // Times are stored in the destination's ticks, because its Rebase measures the 16 seconds with
  // its own rate.
  if (source->clockRate != destination->clockRate) {
    h.timestamp = Convert(h.timestamp, destination->clockRate, source->clockRate);
    h.timestamp2 = Convert(h.timestamp2, destination->clockRate, source->clockRate);
  }
  destination->headers[Newest(destination)] = h;
  BaseFrom(&h, destination);
  return 0;
}

int32_t FrameRingSetNewestHeader(const FrameHeader* header, FrameRing* ring) {
  if (!ring || !header || CountOf(ring) == 0) return UTIL_ERR_FAILED;
  ring->headers[Newest(ring)] = *header;
  BaseFrom(header, ring);
  return 0;
}

// A short read is accepted and yields a shorter frame. The slot's header is not touched, so it has
// to be set afterwards.
int32_t FrameRingFillFromFile(FILE* file, int32_t length, FrameRing* ring) {
  if (!ring || !file || length < 0 || Full(ring)) return UTIL_ERR_FAILED;
  int32_t slot = ring->writeIndex;
  size_t got;
  if (ring->refMode) {
    // Reference mode reuses the memory that an earlier add left in this slot; it must have room
    // for length bytes.
    if (!ring->framePointers[slot]) return UTIL_ERR_FAILED;
    got = fread(ring->framePointers[slot], 1, (size_t)length, file);
    ring->frameLengths[slot] = (int32_t)got;
  } else {
    if (!ring->buffer || FrameRingFreeSpace(1, ring) < length) return UTIL_ERR_FAILED;
    int32_t p = PlaceNew(ring, ring->reserve + length);
    if (p < 0) return UTIL_ERR_FAILED;
    // Here the reserve lies in front of the frame, not inside it.
    int32_t start = p + ring->reserve;
    got = fread(ring->buffer + start, 1, (size_t)length, file);
    ring->frameStart[slot] = start;
    ring->frameEnd[slot] = start + (int32_t)got;  // only what the file gave
  }
  ring->writeIndex = Next(slot);
  Signal(ring->writeNotify);
  return 0;
}

// Makes the current write slot the newest frame with the extents it already has, and gives the
// next write slot an empty extent beginning where that one ends.
int32_t FrameRingOpenNextFrame(FrameRing* ring) {
  if (!ring || Full(ring)) return UTIL_ERR_FAILED;
  int32_t left = ring->writeIndex;
  ring->writeIndex = Next(left);
  ring->frameStart[ring->writeIndex] = ring->frameEnd[ring->writeIndex] = ring->frameEnd[left];
  Signal(ring->writeNotify);
  return 0;
}

// Cuts the newest frame in two without moving bytes: 100..160 split at 20 becomes 100..120 and
// 120..160. Both parts carry the same header.
int32_t FrameRingSplitNewest(int32_t n, FrameRing* ring) {
  if (!ring || ring->refMode || Full(ring) || CountOf(ring) == 0 || n < 0) return UTIL_ERR_FAILED;
  int32_t cur = Newest(ring);
  int32_t len = ring->frameEnd[cur] - ring->frameStart[cur];
  if (n > len) n = len;
  int32_t slot = ring->writeIndex;
  ring->frameStart[slot] = ring->frameStart[cur] + n;
  // The old end must be read before the next line shortens the first part.
  ring->frameEnd[slot] = ring->frameEnd[cur];
  ring->frameEnd[cur] = ring->frameStart[cur] + n;
  ring->headers[slot] = ring->headers[cur];
  ring->writeIndex = Next(slot);
  Signal(ring->writeNotify);
  return 0;
}

// With remove 0 the slot stays in the ring as an empty frame; otherwise writeIndex steps back onto
// it.
int32_t FrameRingDropNewest(int32_t remove, FrameRing* ring) {
  if (!ring || CountOf(ring) == 0) return UTIL_ERR_FAILED;
  int32_t n = Newest(ring);
  ring->frameEnd[n] = ring->frameStart[n];
  ring->frameLengths[n] = 0;
  if (remove) {
    ring->writeIndex = n;
    // consumed belongs to the oldest frame, so it is cleared when that is the one removed.
    if (ring->readIndex == n) ring->consumed = 0;
  }
  return 0;
}

int32_t FrameRingSkipNewest(int32_t n, FrameRing* ring) {
  if (!ring || CountOf(ring) == 0 || n < 0) return UTIL_ERR_FAILED;
  int32_t i = Newest(ring);
  if (ring->refMode) {
    if (n > ring->frameLengths[i]) return UTIL_ERR_FAILED;
    // Moves the slot's own pointer forward, so the start of the caller's block is no longer known
    // here.
    ring->framePointers[i] += n;
    ring->frameLengths[i] -= n;
    return 0;
  }
  if (n > ring->frameEnd[i] - ring->frameStart[i]) return UTIL_ERR_FAILED;
  ring->frameStart[i] += n;
  return 0;
}

int32_t FrameRingSetNewestFlag28(int32_t bit, FrameRing* ring) {
  if (!ring || CountOf(ring) == 0) return UTIL_ERR_FAILED;
  return FrameHeaderSetFlag28(bit, &ring->headers[Newest(ring)]);
}

int32_t FrameRingCount(const FrameRing* ring) { return ring ? CountOf(ring) : 0; }
int32_t FrameRingIsFull(const FrameRing* ring) { return ring && Full(ring) ? 1 : 0; }

int32_t FrameRingCountType0(const FrameRing* ring) {
  if (!ring) return 0;
  int32_t c = 0;
  for (int32_t i = ring->readIndex; i != ring->writeIndex; i = Next(i)) c += TypeOf(&ring->headers[i]) == 0;
  return c;
}

// This and the next two return the stored header itself, with source times. The pointer is good
// until the slot is used for another frame.
FrameHeader* FrameRingOldestHeader(FrameRing* ring) {
  return ring && CountOf(ring) > 0 ? &ring->headers[ring->readIndex] : nullptr;
}
FrameHeader* FrameRingNewestHeader(FrameRing* ring) {
  return ring && CountOf(ring) > 0 ? &ring->headers[Newest(ring)] : nullptr;
}
FrameHeader* FrameRingSecondNewestHeader(FrameRing* ring) {
  return ring && CountOf(ring) > 1 ? &ring->headers[Prev(Newest(ring))] : nullptr;
}

uint8_t* FrameRingOldestData(const FrameRing* ring) {
  if (!ring || CountOf(ring) == 0) return nullptr;
  int32_t i = ring->readIndex;
  // Reference mode counts used bytes in consumed, while copy mode moves frameStart, so both return
  // the first unread byte.
  if (ring->refMode) return ring->framePointers[i] ? ring->framePointers[i] + ring->consumed : nullptr;
  return ring->buffer ? ring->buffer + ring->frameStart[i] : nullptr;
}

int32_t FrameRingOldestLength(const FrameRing* ring) {
  if (!ring || CountOf(ring) == 0) return 0;
  int32_t i = ring->readIndex;
  if (ring->refMode) return ring->frameLengths[i] - ring->consumed;
  return ring->frameEnd[i] - ring->frameStart[i];
}

uint8_t* FrameRingNewestData(const FrameRing* ring) {
  if (!ring || CountOf(ring) == 0) return nullptr;
  int32_t i = Newest(ring);
  if (ring->refMode) {
    // Used bytes matter here just when the newest frame is also the oldest.
    int32_t skip = i == ring->readIndex ? ring->consumed : 0;
    return ring->framePointers[i] ? ring->framePointers[i] + skip : nullptr;
  }
  return ring->buffer ? ring->buffer + ring->frameStart[i] : nullptr;
}

int32_t FrameRingNewestLength(const FrameRing* ring) {
  if (!ring || CountOf(ring) == 0) return 0;
  int32_t i = Newest(ring);
  if (ring->refMode) return ring->frameLengths[i] - (i == ring->readIndex ? ring->consumed : 0);
  return ring->frameEnd[i] - ring->frameStart[i];
}

int32_t FrameRingNewestIndex(const FrameRing* ring) {
  return ring && CountOf(ring) > 0 ? Newest(ring) : -1;
}

// Accepts indexes outside the ring: with 8 slots, 0 gives 7, -1 gives 6 and 9 gives 0.
int32_t FrameRingPreviousIndex(int32_t index) { return Prev(((index % kSlots) + kSlots) % kSlots); }

// Takes n bytes from the front of the oldest frame and releases it once nothing is left; a partial
// read does not signal the reader event.
int32_t FrameRingConsume(int32_t n, FrameRing* ring) {
  if (!ring || CountOf(ring) == 0 || n < 0 || n > FrameRingOldestLength(ring)) return UTIL_ERR_FAILED;
  int32_t i = ring->readIndex;
  bool usedUp;
  if (ring->refMode) {
    ring->consumed += n;
    usedUp = ring->consumed == ring->frameLengths[i];
  } else {
    // PlaceNew measures from this start, so the bytes passed over may be overwritten by the next
    // add.
    ring->frameStart[i] += n;
    usedUp = ring->frameStart[i] == ring->frameEnd[i];
  }
  return usedUp ? FrameRingRelease(ring) : 0;
}

// Hands the oldest slot back to the writer. Its bytes are not erased, but they may be overwritten
// from now on.
int32_t FrameRingRelease(FrameRing* ring) {
  if (!ring || CountOf(ring) == 0) return UTIL_ERR_FAILED;
  ring->readIndex = Next(ring->readIndex);
  ring->consumed = 0;
  Signal(ring->readNotify);
  return 0;
}

int32_t FrameRingReadOldestHeader(FrameHeader* header, FrameRing* ring) {
  return CopyHeader(FrameRingOldestHeader(ring), header, ring);
}

int32_t FrameRingReadNewestHeader(FrameHeader* header, FrameRing* ring) {
  return CopyHeader(FrameRingNewestHeader(ring), header, ring);
}

int32_t FrameRingReadSecondNewestHeader(FrameHeader* header, FrameRing* ring) {
  return CopyHeader(FrameRingSecondNewestHeader(ring), header, ring);
}

int32_t FrameRingFindNextType0(FrameHeader** headerOut, FrameRing* ring) {
  if (!ring || CountOf(ring) == 0) return UTIL_ERR_FAILED;
  int32_t first = Next(ring->readIndex);
  for (int32_t k = 0, i = first; k < kSlots - 1; k++, i = Next(i)) {
    if (TypeOf(&ring->headers[i]) == 0) {
      if (headerOut) *headerOut = &ring->headers[i];
      return 0;
    }
  }
  // headerOut is set on failure too, so the return value must decide whether it is of type 0.
  if (headerOut) *headerOut = &ring->headers[first];
  return UTIL_ERR_FAILED;
}

// Copies the low 32 bits of the oldest frame's value into the ring, provided flag 24 marks it as
// present. The frame itself stays.
int32_t FrameRingTakeOldestValue(FrameRing* ring) {
  FrameHeader* h = FrameRingOldestHeader(ring);
  if (!h || !FrameHeaderGetFlag24(h)) return -1;
  ring->selectedValue = (int32_t)(uint32_t)((uint64_t)h->value & 0xFFFFFFFFu);
  return 0;
}

// Tells whether an address lies in the frames behind the oldest one, which is left out; a hit is
// -1, not 1.
int32_t FrameRingIsAddressInUse(const void* address, const FrameRing* ring) {
  if (!ring || ring->refMode || !ring->buffer || CountOf(ring) < 2) return 0;
  const uint8_t* p = (const uint8_t*)address;
  if (p < ring->buffer || p >= ring->buffer + ring->bufferSize) return 0;
  int32_t off = (int32_t)(p - ring->buffer);
  int32_t a = ring->frameStart[Next(ring->readIndex)];
  int32_t b = ring->frameEnd[Newest(ring)];
  // When the frames wrap, the used part is two ranges: with a = 70 and b = 20, offsets 80 and 10
  // are in use and 40 is not.
  bool inUse = a <= b ? (off >= a && off < b) : (off >= a || off < b);
  return inUse ? -1 : 0;
}

int32_t FrameRingWriteOldestToFile(FILE* file, FrameRing* ring) {
  if (!ring || !file || CountOf(ring) == 0) return 0;
  WriteOldest(0, -1, file, ring);
  // Takes the frame out of the ring; the three variants below leave it in place.
  FrameRingRelease(ring);
  return 0;
}

int32_t FrameRingWriteOldestFrom(int32_t offset, FILE* file, FrameRing* ring) {
  if (offset < 0) return UTIL_ERR_FAILED;
  return WriteOldest(offset, -1, file, ring);
}

int32_t FrameRingWriteOldestPart(int32_t length, FILE* file, FrameRing* ring) {
  // Refused here because WriteOldest would take a negative length to mean the whole rest.
  if (length < 0) return UTIL_ERR_FAILED;
  return WriteOldest(0, length, file, ring);
}

int32_t FrameRingWriteOldestRange(int32_t offset, int32_t length, FILE* file, FrameRing* ring) {
  if (length < 0) return UTIL_ERR_FAILED;
  return WriteOldest(offset, length, file, ring);
}

int32_t FrameHeaderGetType(const FrameHeader* header) { return header ? TypeOf(header) : 0; }
int32_t FrameHeaderSetType(int32_t type, FrameHeader* header) {
  if (!header) return UTIL_ERR_FAILED;
  // Just three bits of type are kept, so 9 is stored as 1.
  header->flags = (header->flags & ~(7u << kTypeShift)) | ((uint32_t)(type & 7) << kTypeShift);
  return 0;
}

// Produces a getter and a setter for one bit of flags. A null header reads as 0 and makes the
// setter fail.
#define FLAG_ACCESSORS(n)                                                                 \
  int32_t FrameHeaderGetFlag##n(const FrameHeader* header) { return GetBit(header, n); } \
  int32_t FrameHeaderSetFlag##n(int32_t bit, FrameHeader* header) { return SetBit(bit, header, n); }
FLAG_ACCESSORS(20)
FLAG_ACCESSORS(21)
FLAG_ACCESSORS(22)
FLAG_ACCESSORS(23)
FLAG_ACCESSORS(24)
FLAG_ACCESSORS(25)
FLAG_ACCESSORS(26)
FLAG_ACCESSORS(27)
FLAG_ACCESSORS(28)
#undef FLAG_ACCESSORS

int32_t FrameHeaderGetValue32(const FrameHeader* header) {
  // Flag 24 marks a 32-bit value and flag 25 a 64-bit one; both share the same field. The setters
  // store the number without touching the flag, which must be set separately.
  if (!header || !GetBit(header, 24)) return -1;
  return (int32_t)(uint32_t)((uint64_t)header->value & 0xFFFFFFFFu);
}

int32_t FrameHeaderSetValue32(int32_t value, FrameHeader* header) {
  if (!header) return UTIL_ERR_FAILED;
  // Going through uint32_t clears the upper half: -1 is stored as 4294967295, and its low 32 bits
  // read back as -1.
  header->value = (int64_t)(uint32_t)value;
  return 0;
}

int64_t FrameHeaderGetValue64(const FrameHeader* header) {
  if (!header || !GetBit(header, 25)) return -1;
  return header->value;
}

int32_t FrameHeaderSetValue64(int64_t value, FrameHeader* header) {
  if (!header) return UTIL_ERR_FAILED;
  header->value = value;
  return 0;
}

// Moves bytes in at most two pieces, because the byte ring may wrap. With 30 contiguous bytes and
// length 100, it adds 30 and then 70. The result is the number of bytes moved.
int32_t ByteRingMoveToFrameRing(ByteRing* ring, FrameRing* frameRing, int32_t newFrame, int32_t length) {
  if (!ring || !frameRing || length < 0 || length > ByteRingUsed(ring)) return UTIL_ERR_FAILED;
  if (length == 0) return 0;
  int32_t first = ByteRingContiguousUsed(ring);
  if (first > length) first = length;
  if (FrameRingAddData(ByteRingReadPointer(ring), first, newFrame, frameRing) != 0) return UTIL_ERR_FAILED;
  // Skipped after the add has succeeded, so a refused add leaves the bytes in the byte ring.
  ByteRingSkip(first, ring);
  int32_t rest = length - first;
  if (rest > 0) {
    // Bytes not taken by the frame ring stay in the byte ring.
    if (FrameRingAddData(ByteRingReadPointer(ring), rest, 0, frameRing) != 0) return first;
    ByteRingSkip(rest, ring);
  }
  return length;
}
