/*
 * Drives a circular byte buffer through its write, peek, read, search, copy, file and event calls,
 * mostly with data that runs past the end of the storage. The fixture's MakeAt moves both
 * positions to a chosen index, Put appends text and PeekAll looks at the content without consuming
 * it, so a test can check the bytes and the fill level separately. One byte of the storage stays
 * unused, so a ring of size 8 holds 7. The byte totals keep growing across wraps and include
 * MakeAt's filler, which is why some tests subtract the start index.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/byte_ring.h"

#include <string.h>

#include <string>
#include <vector>

#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

class ByteRingTest : public ::testing::Test {
 protected:
  // Runs after tests that already reset the ring themselves, so a second reset with 1 has to be
  // harmless.
  void TearDown() override { ByteRingReset(1, &ring); }
  // A ring of size bytes whose read and write positions stand at start, so
  // a following write wraps where the test wants it.
  void MakeAt(int32_t size, int32_t start) {
    // A null buffer makes the ring provide its own storage. A failed ASSERT in this helper leaves
    // only the helper, and the calling test goes on.
    ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, size, &ring));
    std::vector<uint8_t> fill((size_t)start, 0xEE);
    // start can be at most size - 1, since the filler has to fit in one write. Skipping all of it
    // leaves an empty ring with both positions at start.
    if (start) {
      ASSERT_EQ(0, ByteRingWrite(fill.data(), start, &ring));
      ASSERT_EQ(0, ByteRingSkip(start, &ring));
    }
  }
  // A std::string built from a literal ends at the first NUL, so data with an embedded NUL has to
  // go through ByteRingWrite directly.
  void Put(const std::string& s) { ASSERT_EQ(0, ByteRingWrite(s.data(), (int32_t)s.size(), &ring)); }
  std::string PeekAll() {
    std::string s((size_t)ByteRingUsed(&ring), '\0');
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(0, ByteRingPeek(&s[0], (int32_t)s.size(), &ring));
    return s;
  }
  ByteRing ring{};
};

TEST_F(ByteRingTest, HoldsOneByteLessThanItsSize) {
  MakeAt(8, 0);
  EXPECT_EQ(7, ByteRingSpace(&ring));
  EXPECT_EQ(7, ByteRingContiguousSpace(&ring));  // read at 0: the last byte stays free
  Put("abcdefg");
  // The ring is full at 7 bytes, so even a single byte is refused and the content stays as it was.
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingWriteU8('h', &ring));
  EXPECT_EQ(7, ByteRingUsed(&ring));
  EXPECT_EQ("abcdefg", PeekAll());
  EXPECT_EQ(0, ByteRingContiguousSpace(&ring));
}

// With both positions at 5, v, w and x land at 5 to 7 and y and z at 0 and 1, leaving the write
// position at 2. Offsets count from the read position, whereas the contiguous counts stop at the
// end of the storage.
TEST_F(ByteRingTest, AWriteWrapsInTwoPieces) {
  MakeAt(8, 5);
  EXPECT_EQ(3, ByteRingContiguousSpace(&ring));
  Put("vwxyz");
  EXPECT_EQ(3, ByteRingContiguousUsed(&ring));
  EXPECT_EQ(0, memcmp(ring.buffer + 5, "vwx", 3));
  EXPECT_EQ(0, memcmp(ring.buffer, "yz", 2));
  EXPECT_EQ("vwxyz", PeekAll());
  EXPECT_EQ(5, ByteRingBytesWritten(&ring) - 5);
  EXPECT_EQ(3, ByteRingContiguousUsedAt(0, &ring));
  // Offset 2 is x at index 7, the last byte before the wrap. Offset 3 is y at index 0, from where
  // two bytes run on to the write position.
  EXPECT_EQ(1, ByteRingContiguousUsedAt(2, &ring));
  EXPECT_EQ(2, ByteRingContiguousUsedAt(3, &ring));
  EXPECT_EQ(0, ByteRingContiguousUsedAt(5, &ring));
  EXPECT_EQ('y', ByteRingByteAt(3, &ring));
  EXPECT_EQ(ring.buffer + 1, ByteRingPointerAt(4, &ring));
  // Three bytes back from write position 2 is -1, which wraps to index 7.
  EXPECT_EQ(ring.buffer + 7, ByteRingPointerBeforeWrite(3, &ring));
}

TEST_F(ByteRingTest, OffsetOfAStorageIndex) {
  MakeAt(8, 6);
  Put("abcd");  // a at 6 ... d at 1; write position 2
  // Index 2 is the write position and maps to 4, the number of readable bytes, so one past the
  // newest byte still counts as an offset. Indexes 3 and 5 lie in the free part and give -1.
  struct Case {
    int32_t index, offset;
  } cases[] = {{6, 0}, {7, 1}, {0, 2}, {1, 3}, {2, 4}, {3, -1}, {5, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.offset, ByteRingOffsetOf(c.index, &ring)) << c.index;
}

TEST_F(ByteRingTest, WriteSomeAndCommitRespectTheFreeSpace) {
  MakeAt(8, 0);
  // Takes what fits and returns that count, where ByteRingWrite refuses the whole request.
  EXPECT_EQ(7, ByteRingWriteSome("0123456789", 10, &ring));
  EXPECT_EQ(0, ByteRingWriteSome("x", 1, &ring));
  // Passing 0 empties the ring and clears its totals but keeps the storage, which the memcpy below
  // writes into.
  ByteRingReset(0, &ring);
  EXPECT_EQ(0, ByteRingBytesWritten(&ring));
  memcpy(ByteRingWritePointer(&ring), "hey", 3);
  // Bytes copied through the write pointer become readable only with the commit.
  EXPECT_EQ(0, ByteRingCommitWrite(3, &ring));
  EXPECT_EQ("hey", PeekAll());
  // With 3 bytes held, indexes 3 to 6 are free and 7 stays empty, so at most 4 can be committed.
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingCommitWrite(5, &ring));  // past the contiguous free part
  EXPECT_EQ(3, ByteRingUsed(&ring));
}

TEST_F(ByteRingTest, UnwriteTakesBackTheNewestBytes) {
  MakeAt(8, 6);
  Put("abcd");
  // The write position steps back from 2 to 0, dropping c and d. Asking for more than the 2 bytes
  // left changes nothing.
  EXPECT_EQ(0, ByteRingUnwrite(2, &ring));
  EXPECT_EQ("ab", PeekAll());
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingUnwrite(3, &ring));
  EXPECT_EQ("ab", PeekAll());
}

TEST_F(ByteRingTest, EndianWritersAndReadersRoundTrip) {
  MakeAt(64, 61);  // every value below crosses the end of the storage
  // The values take 2 + 2 + 4 + 4 + 8 + 8 + 1 = 29 bytes. The second one occupies indexes 63 and
  // 0, so its two bytes lie on either side of the wrap.
  ASSERT_EQ(0, ByteRingWriteU16BE(0x0102, &ring));
  ASSERT_EQ(0, ByteRingWriteU16LE(0x0102, &ring));
  ASSERT_EQ(0, ByteRingWriteU32BE(0x01020304u, &ring));
  ASSERT_EQ(0, ByteRingWriteU32LE(0x01020304u, &ring));
  ASSERT_EQ(0, ByteRingWriteU64BE(0x0102030405060708ull, &ring));
  ASSERT_EQ(0, ByteRingWriteU64LE(0x0102030405060708ull, &ring));
  ASSERT_EQ(0, ByteRingWriteU8(0xFE, &ring));
  const uint8_t expect[] = {1, 2, 2, 1, 1, 2, 3, 4, 4, 3, 2, 1, 1, 2, 3, 4,
                            5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1, 0xFE};
  uint8_t got[sizeof(expect)];
  ASSERT_EQ(0, ByteRingPeek(got, sizeof(got), &ring));
  EXPECT_EQ(0, memcmp(expect, got, sizeof(got)));

  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  uint8_t u8 = 0;
  EXPECT_EQ(0, ByteRingPeekU16BE(&u16, &ring));
  EXPECT_EQ(0x0102, u16);
  // Offset 4 skips the two 16-bit values, and offset 28 below is the last of the 29 bytes.
  EXPECT_EQ(0, ByteRingPeekU32BEAt(&u32, 4, &ring));
  EXPECT_EQ(0x01020304u, u32);
  EXPECT_EQ(0, ByteRingPeekU8At(&u8, 28, &ring));
  EXPECT_EQ(0xFE, u8);
  ByteRingReadU16BE(&u16, &ring);
  EXPECT_EQ(0x0102, u16);
  ByteRingReadU16LE(&u16, &ring);
  EXPECT_EQ(0x0102, u16);
  ByteRingReadU32BE(&u32, &ring);
  EXPECT_EQ(0x01020304u, u32);
  ByteRingReadU32LE(&u32, &ring);
  EXPECT_EQ(0x01020304u, u32);
  ByteRingReadU64BE(&u64, &ring);
  EXPECT_EQ(0x0102030405060708ull, u64);
  EXPECT_EQ(0, ByteRingPeekU64LE(&u64, &ring));
  ByteRingReadU64LE(&u64, &ring);
  EXPECT_EQ(0x0102030405060708ull, u64);
  ByteRingReadU8(&u8, &ring);
  EXPECT_EQ(0xFE, u8);
  EXPECT_EQ(0, ByteRingUsed(&ring));
  // MakeAt's skip counts as reading, so the total is 61 + 29 = 90.
  EXPECT_EQ(29, ByteRingBytesRead(&ring) - 61);
}

// Consuming readers return 0 even when too few bytes are there, so their result does not show a
// short read: the output and the fill level have to be checked. Peeks and skips report the same
// shortage as a failure.
TEST_F(ByteRingTest, AShortReadLeavesOutputAndRingAlone) {
  MakeAt(16, 0);
  const uint8_t b[] = {0, 0, 1, 2};
  ByteRingWrite(b, 4, &ring);
  uint32_t v = 0;
  EXPECT_EQ(0, ByteRingReadU32BE(&v, &ring));
  // The bytes 0, 0, 1, 2 give 1 * 256 + 2 = 258.
  EXPECT_EQ(258u, v);
  EXPECT_EQ(0, ByteRingUsed(&ring));
  ByteRingWrite(b, 3, &ring);
  v = 77;
  EXPECT_EQ(0, ByteRingReadU32BE(&v, &ring));
  EXPECT_EQ(77u, v);
  EXPECT_EQ(3, ByteRingUsed(&ring));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingPeekU32LE(&v, &ring));
  EXPECT_EQ(77u, v);
  char buf[8] = "zzzz";
  EXPECT_EQ(0, ByteRingRead(buf, 4, &ring));
  EXPECT_STREQ("zzzz", buf);
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingSkip(4, &ring));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingPeek(buf, 4, &ring));
  // Offset and length add up to 4 with only 3 bytes readable. The next call ends exactly at 3 and
  // succeeds.
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingPeekAt(1, 3, buf, &ring));
  EXPECT_EQ(0, ByteRingPeekSomeAt(buf, 2, 1, &ring));
  EXPECT_EQ(3, ByteRingUsed(&ring));
}

TEST_F(ByteRingTest, ArrayReadersTakeEachElement) {
  MakeAt(64, 0);
  // Read in order as two big-endian 16-bit values, one little-endian 16-bit value, one 32-bit zero
  // and the words 5 and 6, 18 bytes in all.
  const uint8_t b[] = {0, 1, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 6};
  ByteRingWrite(b, sizeof(b), &ring);
  uint16_t be[2], le[1];
  ByteRingReadU16BEArray(be, 2, &ring);
  ByteRingReadU16LEArray(le, 1, &ring);
  EXPECT_EQ(1, be[0]);
  EXPECT_EQ(2, be[1]);
  EXPECT_EQ(3, le[0]);
  uint32_t w[3] = {9, 9, 9};
  ByteRingReadU32LEArray(w, 1, &ring);
  EXPECT_EQ(0u, w[0]);
  // The count is in 64-bit units, so a count of 1 fills two elements of w.
  ByteRingReadU64BEWords(w, 1, &ring);  // two big-endian words in stream order
  EXPECT_EQ(5u, w[0]);
  EXPECT_EQ(6u, w[1]);
  EXPECT_EQ(0, ByteRingUsed(&ring));
  const uint8_t c[] = {1, 0, 0, 0, 2, 0, 0, 0};
  ByteRingWrite(c, 8, &ring);
  ByteRingReadU64LEWords(w, 1, &ring);
  EXPECT_EQ(1u, w[0]);
  EXPECT_EQ(2u, w[1]);
  ByteRingWrite(c, 8, &ring);
  ByteRingReadU32BEArray(w, 2, &ring);
  EXPECT_EQ(0x01000000u, w[0]);
}

TEST_F(ByteRingTest, PeekStringStopsAtTheNulAndIsBounded) {
  MakeAt(16, 14);
  ByteRingWrite("ab\0cd", 5, &ring);  // straddles the end
  char out[8];
  memset(out, 'x', sizeof(out));
  // The length includes the NUL, so "ab" counts as 3 and cannot fit in the 2 bytes offered below.
  EXPECT_EQ(3, ByteRingPeekString(out, sizeof(out), &ring));
  EXPECT_STREQ("ab", out);
  EXPECT_EQ(UTIL_ERR_NO_FIT, ByteRingPeekString(out, 2, &ring));  // does not fit: nothing copied past
  EXPECT_EQ(UTIL_ERR_NO_FIT, ByteRingReadString(out, 2, &ring));
  EXPECT_EQ(5, ByteRingUsed(&ring));  // a refused read consumes nothing
  // Success is 0 here, not a length. The NUL is consumed along with the text, leaving only "cd".
  EXPECT_EQ(0, ByteRingReadString(out, sizeof(out), &ring));
  EXPECT_STREQ("ab", out);
  EXPECT_EQ(2, ByteRingUsed(&ring));
  Put("e");
  memset(out, 'x', sizeof(out));
  // Without a NUL in the ring, the peek returns the bytes that are there, and the caller has to
  // terminate them.
  EXPECT_EQ(3, ByteRingPeekString(out, sizeof(out), &ring));
  EXPECT_EQ(0, memcmp(out, "cdex", 4));  // no terminator added
  ByteRingSkip(3, &ring);
  EXPECT_EQ(0, ByteRingPeekString(out, sizeof(out), &ring));
}

TEST_F(ByteRingTest, FindAcrossTheEndOfTheStorage) {
  // Start 20 puts the 12 bytes before the blank line at indexes 20 to 31. Results are offsets from
  // the read position, not storage indexes.
  MakeAt(32, 20);
  Put("HTTP/1.1 200\r\n\r\nbody");  // the blank line straddles offset 32
  EXPECT_EQ(12, ByteRingFindText("\r\n\r\n", &ring));
  // A match has to end within the limit: it starts at 12 and is 4 long, so 15 is too small and 16
  // is enough.
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingFindTextWithin("\r\n\r\n", &ring, 15));
  EXPECT_EQ(12, ByteRingFindTextWithin("\r\n\r\n", &ring, 16));
  EXPECT_EQ(0, ByteRingFind("H", 1, &ring));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingFind("xyz", 3, &ring));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingFindWithin("HT", 2, &ring, 1));
  EXPECT_EQ(9, ByteRingFindWithin("200", 3, &ring, 1000));  // limit beyond the data
}

TEST_F(ByteRingTest, MatchTailTellsHowMuchOfADelimiterArrived) {
  // The result is the length of the longest delimiter prefix that ends the first limit bytes.
  // "abc\r\n" with limit 4 is seen as "abc\r" and gives 1. A limit beyond the data is cut to the
  // data, and a delimiter that is already followed by other bytes gives 0.
  struct Case {
    const char* data;
    int32_t limit, expect;
  } cases[] = {
      {"abc\r\n\r", 6, 3}, {"abc\r\n\r\n", 7, 4}, {"abc\r", 4, 1}, {"abc", 3, 0},
      {"\r\n\r\nx", 5, 0}, {"abc\r\n", 4, 1},     {"ab", 0, 0},    {"a\r", 9, 1},
  };
  for (const Case& c : cases) {
    MakeAt(16, 13);
    Put(c.data);
    EXPECT_EQ(c.expect, ByteRingMatchTail("\r\n\r\n", &ring, c.limit)) << c.data;
    // MakeAt sets up new storage on each pass, so the old one has to be given up first.
    ByteRingReset(1, &ring);
  }
  MakeAt(16, 0);
  Put("a\xC3\xA9");
  EXPECT_EQ(0, ByteRingMatchTail("\xC3\xA9", &ring, 3));  // only bytes below 0x80 match
}

TEST_F(ByteRingTest, LinearizeAndGetContiguous) {
  MakeAt(16, 12);
  Put("abcdefgh");  // abcd at 12..15, efgh at 0..3
  uint8_t* p = ByteRingGetContiguous(0, 4, &ring);
  EXPECT_EQ(ring.buffer + 12, p);  // no copy for contiguous bytes
  // Offsets 2 to 5 are c, d at the end of the storage and e, f at its start, so they are joined in
  // the scratch area. The next call that needs the scratch area may overwrite them.
  p = ByteRingGetContiguous(2, 4, &ring);
  EXPECT_EQ(ring.scratch, p);
  EXPECT_EQ(0, memcmp(p, "cdef", 4));
  EXPECT_EQ(ring.scratch, ring.view);
  EXPECT_EQ(nullptr, ByteRingGetContiguous(6, 4, &ring));  // not all readable
  EXPECT_EQ(0, ByteRingLinearize(8, &ring));
  EXPECT_EQ(0, memcmp(ring.view, "abcdefgh", 8));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingLinearizeAt(0, 9, &ring));
  ByteRing big{};
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 1024, &big));
  std::vector<uint8_t> d(500, 1);
  ByteRingWrite(d.data(), 500, &big);
  // The bound holds even though these 500 bytes start at index 0 and are already contiguous.
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingLinearize(377, &big));  // longer than the scratch
  EXPECT_EQ(0, ByteRingLinearize(376, &big));
  ByteRingReset(1, &big);
}

TEST_F(ByteRingTest, CopyLeavesTheSourceUnread) {
  MakeAt(8, 6);
  Put("abcd");
  ByteRing dst{};
  // Size 5 gives room for exactly the 4 bytes copied, so one more is refused.
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 5, &dst));
  EXPECT_EQ(4, ByteRingCopy(&ring, 4, &dst));
  EXPECT_EQ(4, ByteRingUsed(&ring));
  char out[4];
  ByteRingPeek(out, 4, &dst);
  EXPECT_EQ(0, memcmp(out, "abcd", 4));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingCopy(&ring, 1, &dst));  // no room
  ByteRingReset(0, &dst);
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingCopy(&ring, 5, &dst));  // more than readable
  ByteRingReset(1, &dst);
}

TEST_F(ByteRingTest, CopyRangeCopiesTheNewestBytesPieceByPiece) {
  MakeAt(8, 6);
  Put("abcde");  // a,b at 6,7; c,d,e at 0..2
  ByteRing dst{};
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 16, &dst));
  // The range starts 4 bytes before the write position, at b, and takes 3. b is at index 7 and c,
  // d at 0 and 1, so it is copied in two pieces. Success is 0, not a count as with ByteRingCopy.
  EXPECT_EQ(0, ByteRingCopyRange(4, 3, &dst, &ring));
  char out[4] = {};
  ASSERT_EQ(3, ByteRingUsed(&dst));
  ByteRingPeek(out, 3, &dst);
  EXPECT_STREQ("bcd", out);
  EXPECT_EQ(5, ByteRingUsed(&ring));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingCopyRange(6, 1, &dst, &ring));
  ByteRingReset(1, &dst);
}

TEST_F(ByteRingTest, FileTransfers) {
  kit::TempDir tmp("orvex-ring-");
  FILE* in = fopen((tmp.Path() + "/in").c_str(), "w+b");
  ASSERT_NE(nullptr, in);
  fputs("0123456789", in);
  rewind(in);
  MakeAt(8, 5);
  // The refusal reads nothing from the file, since the next fill still starts at '0'. A result of
  // 0 therefore means either no room or the end of the file.
  EXPECT_EQ(0, ByteRingFillFromFile(in, 8, &ring));  // more than the free space
  EXPECT_EQ(6, ByteRingFillFromFile(in, 6, &ring));  // wraps: 3 + 3
  EXPECT_EQ("012345", PeekAll());
  ByteRingSkip(6, &ring);
  EXPECT_EQ(4, ByteRingFillFromFile(in, 6, &ring));  // the file had only 4 left
  EXPECT_EQ("6789", PeekAll());
  EXPECT_EQ(0, ByteRingFillFromFile(in, 1, &ring));  // at its end

  FILE* out = fopen((tmp.Path() + "/out").c_str(), "w+b");
  ASSERT_NE(nullptr, out);
  // Dumping leaves the bytes in the ring while draining consumes them, so the same four reach the
  // file twice.
  EXPECT_EQ(4, ByteRingDumpToFile(out, 4, &ring));
  EXPECT_EQ(4, ByteRingUsed(&ring));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingDrainToFile(out, 5, &ring));
  EXPECT_EQ(4, ByteRingDrainToFile(out, 4, &ring));
  EXPECT_EQ(0, ByteRingUsed(&ring));
  EXPECT_EQ(4, WriteU32BEToFile(0x41424344u, out));
  // A stream open for update needs a reposition between writing and reading.
  rewind(out);
  char text[16] = {};
  EXPECT_EQ(12u, fread(text, 1, sizeof(text), out));
  EXPECT_STREQ("67896789ABCD", text);
  fclose(in);
  fclose(out);
}

TEST_F(ByteRingTest, WritesAndConsumingReadsSignalTheirEvents) {
  NotifyEvent w{}, r{};
  NotifyEventCreate(&w);
  NotifyEventCreate(&r);
  MakeAt(16, 0);
  ByteRingSetWriteNotify(&w, &ring);
  ByteRingSetReadNotify(&r, &ring);
  w.event.waiters = r.event.waiters = 1;  // count a waiter in
  Put("abc");
  uint8_t b;
  ByteRingPeekU8(&b, &ring);
  ByteRingReadU8(&b, &ring);
  // 16 bytes can never fit in a ring of size 16. Counts of 1 show that only the successful write
  // and the consuming read signalled, not the peek or this refusal.
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingWrite("0123456789abcdef", 16, &ring));  // refused: no signal
  EXPECT_EQ(1, PlatSemCount(w.event.semaphore));
  EXPECT_EQ(1, PlatSemCount(r.event.semaphore));
  ByteRingReset(0, &ring);
  EXPECT_EQ(&w, ring.writeNotify);  // kept over a reset
  NotifyEventDestroy(&w);
  NotifyEventDestroy(&r);
}

TEST(ByteRing, InitOverABorrowedBuffer) {
  uint8_t storage[8] = {'x', 'y', 0, 0, 0, 0, 'v', 'w'};
  ByteRing ring;
  // Read position 6 and write position 2 in 8 bytes make (2 - 6 + 8) = 4 bytes readable at once, v
  // and w before the wrap.
  ASSERT_EQ(0, ByteRingInit(storage, 6, 2, 8, &ring));
  EXPECT_EQ(4, ByteRingUsed(&ring));
  char out[4];
  ByteRingPeek(out, 4, &ring);
  EXPECT_EQ(0, memcmp(out, "vwxy", 4));
  EXPECT_EQ(0, ByteRingReset(0, &ring));
  EXPECT_EQ(storage, ring.buffer);
  // A position has to be below the size, so 8 is refused. After a failed init the ring acts as
  // empty: it takes no bytes and its read pointer is null.
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingInit(storage, 8, 0, 8, &ring));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingInit(nullptr, 0, 0, 0, &ring));
  EXPECT_EQ(0, ByteRingUsed(&ring));
  EXPECT_EQ(UTIL_ERR_FAILED, ByteRingWrite("a", 1, &ring));
  EXPECT_EQ(nullptr, ByteRingReadPointer(&ring));
}
