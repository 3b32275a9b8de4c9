/*
 * Checks a queue of variable-length frames that copies bytes into one buffer or, when initialised
 * with size 0, records the caller's pointers. Frames enter at the newest end through add, open and
 * append calls, can be reshaped there, and leave from the oldest end by release, consume or a file
 * write. The tests also read ring fields such as frameStart, lastIn and refMode directly, so they
 * depend on its layout. Headers follow a second path: setting one can base a timeline held in the
 * ring, and reading one hands out a copy with timestamps mapped onto that timeline.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/media_frame_ring.h"

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

// FrameRing is large (about 7 KiB); keep it off the test's stack.
struct Ring {
  // The parentheses value-initialise the ring before FrameRingInit or the destructor's reset sees
  // it.
  std::unique_ptr<FrameRing> r{new FrameRing()};
  FrameRing* operator->() { return r.get(); }
  FrameRing* get() { return r.get(); }
  // The destructor body runs before the unique_ptr member is destroyed, so the reset still works
  // on a live ring. This also covers a test that leaves early through a failed ASSERT.
  ~Ring() { FrameRingReset(1, r.get()); }
};

std::vector<uint8_t> Bytes(int32_t n, uint8_t v) { return std::vector<uint8_t>((size_t)n, v); }

// Gives a position within the copy-mode buffer; p must point into that buffer for the subtraction
// to mean anything.
int32_t Offset(FrameRing* r, const uint8_t* p) { return (int32_t)(p - r->buffer); }

// Builds a header whose unset parts match what FrameRingAddFrame writes by default: -1 for a
// missing second timestamp and for value. The length stays 0, so a test that needs it sets it
// afterwards.
FrameHeader Header(int32_t type, int64_t ts, int64_t ts2 = -1) {
  FrameHeader h{};
  FrameHeaderSetType(type, &h);
  h.timestamp = ts;
  h.timestamp2 = ts2;
  h.value = -1;
  return h;
}

}  // namespace

// Slot numbers run from 0 to 127, yet 127 frames are the limit: one of the 128 slots stays free
// even when the ring reports full.
TEST(FrameRing, HoldsAtMost127FramesInBothModes) {
  // Size 0 selects reference mode. With 100000 bytes the 127 one-byte frames come nowhere near
  // filling the buffer, so the slot count is what stops the next add in both modes.
  for (int32_t size : {0, 100000}) {
    Ring ring;
    ASSERT_EQ(0, FrameRingInit(nullptr, size, ring.get()));
    EXPECT_EQ(size == 0 ? 1 : 0, ring->refMode);
    uint8_t byte = 7;
    for (int i = 0; i < 127; i++) ASSERT_EQ(0, FrameRingAddFrame(&byte, 1, ring.get())) << i;
    EXPECT_EQ(1, FrameRingIsFull(ring.get()));
    EXPECT_EQ(UTIL_ERR_FAILED, FrameRingAddFrame(&byte, 1, ring.get()));
    EXPECT_EQ(UTIL_ERR_FAILED, FrameRingOpenNextFrame(ring.get()));
    EXPECT_EQ(127, FrameRingCount(ring.get()));
    // One release is enough to make the full ring accept a frame again.
    EXPECT_EQ(0, FrameRingRelease(ring.get()));
    EXPECT_EQ(0, FrameRingAddFrame(&byte, 1, ring.get()));
  }
}

TEST(FrameRing, AddFrameSetsTheDefaultHeader) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 64, ring.get()));
  ASSERT_EQ(0, FrameRingAddFrame("abc", 3, ring.get()));
  FrameHeader* h = FrameRingNewestHeader(ring.get());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(3u, h->length);
  EXPECT_EQ(1, FrameHeaderGetType(h));
  // The type sits in the top bits of flags, starting at bit 29, so type 1 alone gives 1 << 29 and
  // the other flag bits start clear.
  EXPECT_EQ(1u << 29, h->flags);
  EXPECT_EQ(-1, h->timestamp);
  EXPECT_EQ(-1, h->timestamp2);
  EXPECT_EQ(-1, h->value);
  EXPECT_EQ(0, memcmp("abc", FrameRingOldestData(ring.get()), 3));
  // With a single frame there is no second newest, and the lookup answers null rather than the
  // same header again.
  EXPECT_EQ(nullptr, FrameRingSecondNewestHeader(ring.get()));
}

TEST(FrameRing, CopyModeWrapsANewFrameToTheStartAndTracksAddressesInUse) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 1000, ring.get()));
  // The first two frames take 0..400 and 400..800. That leaves 200 bytes at the end, one of which
  // is never handed out, so 300 bytes do not fit until the first frame is released and 0..400
  // opens up.
  auto a = Bytes(400, 1), b = Bytes(400, 2), c = Bytes(300, 3);
  ASSERT_EQ(0, FrameRingAddFrame(a.data(), 400, ring.get()));
  ASSERT_EQ(0, FrameRingAddFrame(b.data(), 400, ring.get()));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingAddFrame(c.data(), 300, ring.get()));  // only 199 free
  ASSERT_EQ(0, FrameRingRelease(ring.get()));
  ASSERT_EQ(0, FrameRingAddFrame(c.data(), 300, ring.get()));
  uint8_t* third = FrameRingNewestData(ring.get());
  EXPECT_EQ(0, Offset(ring.get(), third));
  EXPECT_EQ(400, Offset(ring.get(), FrameRingOldestData(ring.get())));
  // The result reads as an error code: UTIL_ERR_FAILED means the address belongs to a queued frame
  // other than the oldest, here the third at 0..300. The oldest frame's bytes, the gap at 300..400
  // and memory outside the buffer give 0.
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingIsAddressInUse(ring->buffer + 100, ring.get()));
  EXPECT_EQ(0, FrameRingIsAddressInUse(ring->buffer + 500, ring.get()));  // the oldest's own bytes
  EXPECT_EQ(0, FrameRingIsAddressInUse(ring->buffer + 350, ring.get()));
  EXPECT_EQ(0, FrameRingIsAddressInUse(c.data(), ring.get()));
}

TEST(FrameRing, AppendingMovesTheNewestFrameToStayContiguous) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 1000, ring.get()));
  auto a = Bytes(600, 1), b = Bytes(100, 2), c = Bytes(200, 3), d = Bytes(300, 4);
  FrameRingAddFrame(a.data(), 600, ring.get());
  FrameRingAddFrame(b.data(), 100, ring.get());
  FrameRingAddFrame(c.data(), 200, ring.get());
  FrameRingRelease(ring.get());  // oldest 600..700, newest 700..900
  // Argument 0 asks about growing the newest frame, 1 about adding a new one. The front gap is 600
  // bytes; growing must also fit the 200 bytes that move there, so 600 - 200 - 1 = 399, while a
  // new frame gets 600 - 1 = 599.
  EXPECT_EQ(399, FrameRingFreeSpace(0, ring.get()));
  EXPECT_EQ(599, FrameRingFreeSpace(1, ring.get()));
  // Growing in place would reach 900 + 300 = 1200, past the buffer's 1000. The 200 old bytes
  // therefore move to 0 and the new ones follow, giving 0..500.
  ASSERT_EQ(0, FrameRingAddData(d.data(), 300, 0, ring.get()));
  int32_t n = FrameRingNewestIndex(ring.get());
  EXPECT_EQ(0, ring->frameStart[n]);
  EXPECT_EQ(500, ring->frameEnd[n]);
  std::vector<uint8_t> expect = c;
  expect.insert(expect.end(), d.begin(), d.end());
  EXPECT_EQ(0, memcmp(expect.data(), FrameRingNewestData(ring.get()), 500));
  EXPECT_EQ(500, FrameRingNewestLength(ring.get()));
  EXPECT_EQ(2, FrameRingCount(ring.get()));
  // Now wrapped: the gap is the 100 bytes before the oldest.
  EXPECT_EQ(99, FrameRingFreeSpace(1, ring.get()));
  // One byte more than the 99 available is refused, so a frame's end does not meet the oldest
  // frame's start.
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingAddData(d.data(), 100, 1, ring.get()));
}

TEST(FrameRing, FreeSpaceCountsTheReserve) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 100, ring.get()));
  FrameRingSetReserve(10, ring.get());
  // Of 100 bytes, 10 go to the reserve and 1 stays unused, which leaves 89.
  EXPECT_EQ(89, FrameRingFreeSpace(1, ring.get()));
  ASSERT_EQ(0, FrameRingAddFrame("abcd", 4, ring.get()));
  // The reserve lies inside the new frame, in front of its data.
  int32_t n = FrameRingNewestIndex(ring.get());
  EXPECT_EQ(0, ring->frameStart[n]);
  EXPECT_EQ(14, ring->frameEnd[n]);
  EXPECT_EQ(0, memcmp("abcd", ring->buffer + 10, 4));
  // The frame covers 0..14, and the next one would need its own reserve: 100 - 14 - 1 - 10 = 75.
  EXPECT_EQ(75, FrameRingFreeSpace(1, ring.get()));
  // Now 86 bytes remain but the reserve alone asks for 90; the free space is reported as 0, not as
  // a negative number.
  FrameRingSetReserve(90, ring.get());
  EXPECT_EQ(0, FrameRingFreeSpace(1, ring.get()));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingAddFrame("a", 1, ring.get()));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingAddData("a", 1, 0, ring.get()));  // an append counts the reserve too
}

TEST(FrameRing, ReferenceModeRecordsPointersAndConsumesByBytes) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 0, ring.get()));
  NotifyEvent rd{};
  NotifyEventCreate(&rd);
  FrameRingSetReadNotify(&rd, ring.get());
  // Setting the waiter count by hand stands in for a blocked reader, so a signal can be counted on
  // the semaphore without a second thread.
  rd.event.waiters = 1;
  const char* text = "hello world";
  FrameRingAddFrame(text, 11, ring.get());
  FrameRingAddFrame(text + 6, 5, ring.get());
  EXPECT_EQ(text, (const char*)FrameRingOldestData(ring.get()));
  // Consuming part of a frame moves its start forward and shortens it: 11 - 6 leaves the 5 bytes
  // at text + 6. The frame stays queued, which is why the semaphore is still 0 below.
  EXPECT_EQ(0, FrameRingConsume(6, ring.get()));
  EXPECT_EQ(text + 6, (const char*)FrameRingOldestData(ring.get()));
  EXPECT_EQ(5, FrameRingOldestLength(ring.get()));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingConsume(6, ring.get()));  // more than is left
  EXPECT_EQ(0, PlatSemCount(rd.event.semaphore));
  EXPECT_EQ(0, FrameRingConsume(5, ring.get()));  // used up: released
  EXPECT_EQ(1, FrameRingCount(ring.get()));
  EXPECT_EQ(1, PlatSemCount(rd.event.semaphore));
  // There is no buffer in reference mode, so free space is 0 although more frames can be added; it
  // must not be used to decide whether an add will succeed.
  EXPECT_EQ(0, FrameRingFreeSpace(1, ring.get()));
  FrameRingRelease(ring.get());
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingRelease(ring.get()));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingConsume(0, ring.get()));
  EXPECT_EQ(nullptr, FrameRingOldestData(ring.get()));
  EXPECT_EQ(0, FrameRingOldestLength(ring.get()));
  NotifyEventDestroy(&rd);
}

TEST(FrameRing, CopyModeConsumeReleasesAtTheEnd) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 64, ring.get()));
  NotifyEvent wr{};
  NotifyEventCreate(&wr);
  FrameRingSetWriteNotify(&wr, ring.get());
  // As above, a hand-set waiter makes the write signal visible; adding the frame raises it once.
  wr.event.waiters = 1;
  FrameRingAddFrame("abcdef", 6, ring.get());
  EXPECT_EQ(1, PlatSemCount(wr.event.semaphore));
  EXPECT_EQ(0, FrameRingConsume(4, ring.get()));
  EXPECT_EQ(0, memcmp("ef", FrameRingOldestData(ring.get()), 2));
  // The last two bytes bring the length to 0 and the frame is released without a separate
  // FrameRingRelease call.
  EXPECT_EQ(0, FrameRingConsume(2, ring.get()));
  EXPECT_EQ(0, FrameRingCount(ring.get()));
  NotifyEventDestroy(&wr);
}

TEST(FrameRing, BuildingTheNewestFrameInPlace) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 64, ring.get()));
  ASSERT_EQ(UTIL_ERR_FAILED, FrameRingAddData("x", 1, 0, ring.get()));  // nothing to append to
  // Opening creates a queued frame of length 0, which gives the appends below something to extend;
  // both then land in this one frame.
  ASSERT_EQ(0, FrameRingOpenNextFrame(ring.get()));        // an empty frame at 0
  EXPECT_EQ(0, FrameRingNewestLength(ring.get()));
  ASSERT_EQ(0, FrameRingAddData("abc", 3, 0, ring.get()));
  ASSERT_EQ(0, FrameRingAddData("defg", 4, 0, ring.get()));
  EXPECT_EQ(1, FrameRingCount(ring.get()));
  EXPECT_EQ(0, memcmp("abcdefg", FrameRingNewestData(ring.get()), 7));
  // Splitting cuts "abcdefg" after 2 bytes: "ab" stays in the older frame and "cdefg" becomes the
  // newest.
  ASSERT_EQ(0, FrameRingSplitNewest(2, ring.get()));
  EXPECT_EQ(2, FrameRingCount(ring.get()));
  EXPECT_EQ(2, FrameRingOldestLength(ring.get()));
  EXPECT_EQ(0, memcmp("cdefg", FrameRingNewestData(ring.get()), 5));
  // Skipping drops bytes from the front of the newest frame, 3 of 5 here. Asking for 3 again fails
  // because 2 are left.
  ASSERT_EQ(0, FrameRingSkipNewest(3, ring.get()));
  EXPECT_EQ(0, memcmp("fg", FrameRingNewestData(ring.get()), 2));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingSkipNewest(3, ring.get()));
  // With 0 the newest frame loses its bytes but keeps its slot, so the count stays 2; with 1 the
  // slot goes too.
  ASSERT_EQ(0, FrameRingDropNewest(0, ring.get()));
  EXPECT_EQ(0, FrameRingNewestLength(ring.get()));
  EXPECT_EQ(2, FrameRingCount(ring.get()));
  ASSERT_EQ(0, FrameRingDropNewest(1, ring.get()));
  EXPECT_EQ(1, FrameRingCount(ring.get()));
  ASSERT_EQ(0, FrameRingSplitNewest(10, ring.get()));  // all of it stays in the first
  EXPECT_EQ(2, FrameRingCount(ring.get()));
  EXPECT_EQ(2, FrameRingOldestLength(ring.get()));
  EXPECT_EQ(0, FrameRingNewestLength(ring.get()));
  // Stepping back from slot 0 wraps to the last slot.
  EXPECT_EQ(127, FrameRingPreviousIndex(0));
}

TEST(FrameRing, TimestampsRebaseAcrossASourceWrap) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 0, ring.get()));
  // Source timestamps wrap at 2^27 = 134217728. From kWrap - 1500 to 0 the raw difference is 1500
  // - 2^27; adding 2^27 back gives a step of 1500.
  const int64_t kWrap = (int64_t)1 << 27;
  struct Case {
    int64_t in, out;
  } cases[] = {
      {kWrap - 3000, kWrap - 3000},  // bases the timeline
      {kWrap - 1500, kWrap - 1500},
      {0, kWrap},  // the source wrapped at 2^27: the output runs on
      {1500, kWrap + 1500},
      {3000, kWrap + 3000},
  };
  uint8_t b = 0;
  for (const Case& c : cases) {
    FrameRingAddFrame(&b, 1, ring.get());
    // The second timestamp shares the first one's shift, so the gap of 10 must survive the wrap:
    // an input pair of 0 and 10 comes out as kWrap and kWrap + 10.
    FrameHeader h = Header(1, c.in, c.in + 10);
    FrameRingSetNewestHeader(&h, ring.get());
    FrameHeader out;
    ASSERT_EQ(0, FrameRingReadNewestHeader(&out, ring.get()));
    EXPECT_EQ(c.out, out.timestamp) << c.in;
    EXPECT_EQ(c.out + 10, out.timestamp2) << c.in;
    FrameRingRelease(ring.get());
  }
}

TEST(FrameRing, RebaseOfTheWrapExample) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 0, ring.get()));
  // Seeds the timeline as if 134217000 had been read last and mapped to 5000. For input 900 the
  // step is 900 - 134217000 + 134217728 = 1628, so the output is 5000 + 1628 = 6628.
  ring->lastIn = ring->prevIn = 134217000;
  ring->lastOut = ring->prevOut = 5000;
  uint8_t b = 0;
  FrameRingAddFrame(&b, 1, ring.get());
  FrameHeader h = Header(1, 900);
  FrameRingSetNewestHeader(&h, ring.get());  // already based: state unchanged
  FrameHeader out;
  ASSERT_EQ(0, FrameRingReadOldestHeader(&out, ring.get()));
  EXPECT_EQ(6628, out.timestamp);
  EXPECT_EQ(-1, out.timestamp2);  // none stays none
  EXPECT_EQ(900, FrameRingOldestHeader(ring.get())->timestamp);  // only the copy moves
  // A jump of more than 16 s maps through the previous pair.
  FrameHeader far = Header(1, 900 + 20 * 90000);
  FrameRingSetNewestHeader(&far, ring.get());
  ASSERT_EQ(0, FrameRingReadNewestHeader(&out, ring.get()));
  // The new input is 1800900, which is 1800000 ticks past 900 and above the 16 s limit of 1440000.
  // The seeded pair's shift of -134212000 is applied instead, giving -132411100.
  EXPECT_EQ(900 + 20 * 90000 + (5000 - 134217000), out.timestamp);
}

TEST(FrameRing, Type2HeadersNeitherBaseNorRebase) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 0, ring.get()));
  uint8_t b = 0;
  FrameRingAddFrame(&b, 1, ring.get());
  FrameHeader h = Header(2, 12345, 999);
  FrameRingSetNewestHeader(&h, ring.get());
  // lastIn is still -1, so a type 2 header does not start the timeline; the type 1 header that
  // follows does, at 100.
  EXPECT_EQ(-1, ring->lastIn);
  FrameHeader base = Header(1, 100);
  FrameRingAddFrame(&b, 1, ring.get());
  FrameRingSetNewestHeader(&base, ring.get());
  EXPECT_EQ(100, ring->lastIn);
  // Snapshot of the timeline, to prove that reading the type 2 header returns its timestamps
  // unmapped and also leaves the state alone. Otherwise it would shift the headers read after it.
  int64_t state[4] = {ring->lastIn, ring->lastOut, ring->prevIn, ring->prevOut};
  FrameHeader out;
  ASSERT_EQ(0, FrameRingReadOldestHeader(&out, ring.get()));
  EXPECT_EQ(12345, out.timestamp);
  EXPECT_EQ(999, out.timestamp2);
  int64_t after[4] = {ring->lastIn, ring->lastOut, ring->prevIn, ring->prevOut};
  EXPECT_EQ(0, memcmp(state, after, sizeof(state)));
  // Two frames are queued, so the second newest is the oldest frame again and its timestamp must
  // come back unmapped here too.
  ASSERT_EQ(0, FrameRingReadSecondNewestHeader(&out, ring.get()));
  EXPECT_EQ(12345, out.timestamp);
}

TEST(FrameRing, CopyFrameConvertsTheClockAndBasesTheDestination) {
  Ring src, dst;
  ASSERT_EQ(0, FrameRingInit(nullptr, 256, src.get()));
  ASSERT_EQ(0, FrameRingInit(nullptr, 256, dst.get()));
  FrameRingSetClock(1000, src.get());
  // A clock of 0 is refused and the earlier 1000 stays in force.
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingSetClock(0, src.get()));
  EXPECT_EQ(1000, FrameRingGetClock(src.get()));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingCopyFrame(src.get(), 1, dst.get()));  // empty source
  FrameRingAddFrame("payload", 7, src.get());
  FrameHeader h = Header(3, 2);
  // Header() leaves the length at 0, so the size of "payload" is filled in before this header is
  // set on the frame.
  h.length = 7;
  FrameRingSetNewestHeader(&h, src.get());
  ASSERT_EQ(0, FrameRingCopyFrame(src.get(), 1, dst.get()));
  FrameHeader* got = FrameRingNewestHeader(dst.get());
  // The destination keeps its default clock of 90000: 2 ticks at 1000 per second become 2 * 90000
  // / 1000 = 180. A missing second timestamp is not converted and stays -1.
  EXPECT_EQ(180, got->timestamp);
  EXPECT_EQ(-1, got->timestamp2);
  EXPECT_EQ(3, FrameHeaderGetType(got));
  EXPECT_EQ(180, dst->lastIn);
  EXPECT_EQ(0, memcmp("payload", FrameRingNewestData(dst.get()), 7));
  EXPECT_EQ(1, FrameRingCount(src.get()));  // the source is not changed
}

TEST(FrameRing, HeaderAccessorsTouchOnlyTheirBits) {
  struct Case {
    int bit;
    int32_t (*get)(const FrameHeader*);
    int32_t (*set)(int32_t, FrameHeader*);
  } cases[] = {
      {20, FrameHeaderGetFlag20, FrameHeaderSetFlag20}, {21, FrameHeaderGetFlag21, FrameHeaderSetFlag21},
      {22, FrameHeaderGetFlag22, FrameHeaderSetFlag22}, {23, FrameHeaderGetFlag23, FrameHeaderSetFlag23},
      {24, FrameHeaderGetFlag24, FrameHeaderSetFlag24}, {25, FrameHeaderGetFlag25, FrameHeaderSetFlag25},
      {26, FrameHeaderGetFlag26, FrameHeaderSetFlag26}, {27, FrameHeaderGetFlag27, FrameHeaderSetFlag27},
      {28, FrameHeaderGetFlag28, FrameHeaderSetFlag28},
  };
  for (const Case& c : cases) {
    FrameHeader h{};
    // The low 20 bits start set, so a setter that writes outside its own bit, or a clear that
    // wipes too much, changes the compared value.
    h.flags = 0x000FFFFFu;
    EXPECT_EQ(0, c.set(1, &h));
    EXPECT_EQ(1, c.get(&h));
    EXPECT_EQ(0x000FFFFFu | (1u << c.bit), h.flags) << c.bit;
    c.set(0, &h);
    EXPECT_EQ(0, c.get(&h));
    EXPECT_EQ(0x000FFFFFu, h.flags);
  }
  FrameHeader h{};
  FrameHeaderSetType(7, &h);
  FrameHeaderSetFlag20(1, &h);
  // Going from 7 (binary 111) to 5 (101) works only if the old type is cleared first; merely
  // OR-ing the new one in would leave 7. Flag 20 has to survive the rewrite.
  FrameHeaderSetType(5, &h);
  EXPECT_EQ(5, FrameHeaderGetType(&h));
  EXPECT_EQ(1, FrameHeaderGetFlag20(&h));
  FrameHeaderSetFlag21(2, &h);  // masked to the one bit: 0
  EXPECT_EQ(0, FrameHeaderGetFlag22(&h));

  // The value is stored at once, but the getter answers -1 until bit 24 marks it as present.
  // Setting the bit later reveals the stored -5, so setter and flag can come in either order.
  FrameHeaderSetValue32(-5, &h);
  EXPECT_EQ(-1, FrameHeaderGetValue32(&h));  // bit 24 clear
  FrameHeaderSetFlag24(1, &h);
  EXPECT_EQ(-5, FrameHeaderGetValue32(&h));
  // This number needs more than 32 bits, so a narrowing store would be caught. Its presence bit is
  // 25.
  FrameHeaderSetValue64(0x123456789ALL, &h);
  EXPECT_EQ(-1, FrameHeaderGetValue64(&h));
  FrameHeaderSetFlag25(1, &h);
  EXPECT_EQ(0x123456789ALL, FrameHeaderGetValue64(&h));
}

TEST(FrameRing, SearchAndValueOfTheOldest) {
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 512, ring.get()));
  FrameHeader* found = nullptr;
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingFindNextType0(&found, ring.get()));
  uint8_t b = 0;
  for (int i = 0; i < 4; i++) FrameRingAddFrame(&b, 1, ring.get());
  // The type is set in the unused slots as well, so the two type 0 headers placed next are the
  // only ones in the array.
  for (int i = 0; i < FRAME_RING_SLOTS; i++) FrameHeaderSetType(1, &ring->headers[i]);
  FrameHeaderSetType(0, &ring->headers[0]);
  FrameHeaderSetType(0, &ring->headers[2]);
  EXPECT_EQ(2, FrameRingCountType0(ring.get()));
  // The search starts after the oldest frame: slot 0 is also type 0 but is passed over, and slot 2
  // is found.
  ASSERT_EQ(0, FrameRingFindNextType0(&found, ring.get()));
  EXPECT_EQ(&ring->headers[2], found);
  FrameHeaderSetType(1, &ring->headers[2]);
  // On failure the output is still written and points at the slot after the oldest. Callers must
  // check the result, not the pointer.
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingFindNextType0(&found, ring.get()));
  EXPECT_EQ(&ring->headers[1], found);

  // Without bit 24 there is no value to take and the result is -1. With it the call returns 0 and
  // puts the value in selectedValue.
  EXPECT_EQ(-1, FrameRingTakeOldestValue(ring.get()));
  FrameHeader* oldest = FrameRingOldestHeader(ring.get());
  FrameHeaderSetValue32(4242, oldest);
  FrameHeaderSetFlag24(1, oldest);
  EXPECT_EQ(0, FrameRingTakeOldestValue(ring.get()));
  EXPECT_EQ(4242, ring->selectedValue);
  FrameRingSetNewestFlag28(1, ring.get());
  EXPECT_EQ(1, FrameHeaderGetFlag28(FrameRingNewestHeader(ring.get())));
}

TEST(FrameRing, FileTransfers) {
  kit::TempDir tmp("orvex-frames-");
  FILE* in = fopen((tmp.Path() + "/in").c_str(), "w+b");
  ASSERT_NE(nullptr, in);
  fputs("0123456789", in);
  rewind(in);
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 64, ring.get()));
  FrameRingSetReserve(4, ring.get());
  ASSERT_EQ(0, FrameRingFillFromFile(in, 6, ring.get()));
  // Here the reserve lies before the frame's start.
  int32_t n = FrameRingNewestIndex(ring.get());
  EXPECT_EQ(4, ring->frameStart[n]);
  EXPECT_EQ(10, ring->frameEnd[n]);
  // A short read is not an error: 6 bytes are asked for, and the frame is sized to the 4 that
  // arrived.
  ASSERT_EQ(0, FrameRingFillFromFile(in, 6, ring.get()));
  EXPECT_EQ(4, FrameRingNewestLength(ring.get()));  // the file had 4 left

  FILE* out = fopen((tmp.Path() + "/out").c_str(), "w+b");
  ASSERT_NE(nullptr, out);
  // These three write parts of "012345" without releasing the frame: offset 1 for 2 bytes gives
  // "12", the first byte gives "0", and from offset 4 on gives "45".
  EXPECT_EQ(0, FrameRingWriteOldestRange(1, 2, out, ring.get()));
  EXPECT_EQ(0, FrameRingWriteOldestPart(1, out, ring.get()));
  EXPECT_EQ(0, FrameRingWriteOldestFrom(4, out, ring.get()));
  // The range 5..7 passes the end of the 6-byte frame; it is refused whole and adds nothing to the
  // file.
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingWriteOldestRange(5, 2, out, ring.get()));
  EXPECT_EQ(2, FrameRingCount(ring.get()));
  // Writing the whole frame also releases it, unlike the partial writes above.
  EXPECT_EQ(0, FrameRingWriteOldestToFile(out, ring.get()));
  EXPECT_EQ(1, FrameRingCount(ring.get()));
  // C requires repositioning between writing and reading the same stream. The file then holds
  // "12", "0", "45" and "012345", 11 bytes together.
  rewind(out);
  char text[32] = {};
  EXPECT_EQ(11u, fread(text, 1, sizeof(text), out));
  EXPECT_STREQ("12045012345", text);
  fclose(in);
  fclose(out);

  // Reference mode reads into the pointer the slot holds.
  char target[8] = {};
  Ring ref;
  ASSERT_EQ(0, FrameRingInit(nullptr, 0, ref.get()));
  FILE* src = tmpfile();
  fputs("xyz", src);
  rewind(src);
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingFillFromFile(src, 3, ref.get()));  // no pointer held yet
  // The pointer goes straight into slot 0, which the next frame will use; the array must outlive
  // that frame.
  ref->framePointers[0] = (uint8_t*)target;
  ASSERT_EQ(0, FrameRingFillFromFile(src, 3, ref.get()));
  EXPECT_STREQ("xyz", target);
  EXPECT_EQ(3, FrameRingOldestLength(ref.get()));
  fclose(src);
}

TEST(FrameRing, ByteRingHandsOverAWrappedRunAsOneFrame) {
  ByteRing br{};
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 16, &br));
  // Writing and skipping 12 bytes moves the read position to 12 of 16, so the next 10 bytes have
  // to wrap.
  ByteRingWrite("0123456789ab", 12, &br);
  ByteRingSkip(12, &br);
  ByteRingWrite("HELLOworld", 10, &br);  // 4 bytes at the end, 6 at the start
  Ring ring;
  ASSERT_EQ(0, FrameRingInit(nullptr, 64, ring.get()));
  // One byte more than is stored fails and takes nothing, as the following move of 10 shows. On
  // success the result is the number of bytes moved.
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingMoveToFrameRing(&br, ring.get(), 1, 11));
  EXPECT_EQ(10, ByteRingMoveToFrameRing(&br, ring.get(), 1, 10));
  EXPECT_EQ(0, ByteRingUsed(&br));
  EXPECT_EQ(1, FrameRingCount(ring.get()));
  ASSERT_EQ(10, FrameRingOldestLength(ring.get()));
  EXPECT_EQ(0, memcmp("HELLOworld", FrameRingOldestData(ring.get()), 10));
  ByteRingReset(1, &br);
}

TEST(FrameRing, ResetAndRefusals) {
  Ring ring;
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingInit(nullptr, -1, ring.get()));
  uint8_t storage[32];
  // Passing storage makes the ring work in the caller's array instead of allocating its own.
  ASSERT_EQ(0, FrameRingInit(storage, sizeof(storage), ring.get()));
  EXPECT_EQ(90000, FrameRingGetClock(ring.get()));
  FrameRingAddFrame("ab", 2, ring.get());
  // With 0 the ring drops its frames and timeline but keeps its buffer.
  EXPECT_EQ(0, FrameRingReset(0, ring.get()));
  EXPECT_EQ(storage, ring->buffer);
  EXPECT_EQ(0, FrameRingCount(ring.get()));
  EXPECT_EQ(-1, ring->lastIn);
  FrameHeader h;
  // On an empty ring the calls that take a header or drop a frame fail, an index is -1 and a
  // pointer is null.
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingReadOldestHeader(&h, ring.get()));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingDropNewest(0, ring.get()));
  EXPECT_EQ(UTIL_ERR_FAILED, FrameRingSetNewestHeader(&h, ring.get()));
  EXPECT_EQ(-1, FrameRingNewestIndex(ring.get()));
  EXPECT_EQ(nullptr, FrameRingOldestHeader(ring.get()));
  ring->buffer = nullptr;  // borrowed storage: nothing to free
  ring->bufferSize = 0;
}
