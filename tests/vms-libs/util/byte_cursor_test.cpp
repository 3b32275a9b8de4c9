/*
 * Exercises ByteCursor, a block of bytes with a position, a limit and a capacity, through its
 * writers, readers, searches and file transfers. Writing moves the position up to the capacity;
 * ByteCursorFlip then turns what was written into the readable range, from 0 to the old position.
 * Reads stop at the limit, and the tests check that most failed calls leave the position alone,
 * with the exceptions noted where they occur. A cursor given no block owns its memory and is
 * released with ByteCursorReset(1, ...), while a caller's block is only borrowed.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/byte_cursor.h"

#include <string.h>

#include <string>
#include <vector>

#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

class ByteCursorTest : public testing::Test {
 protected:
  // Runs for tests that use only local cursors too, which is why c_ is value-initialised below.
  void TearDown() override { ByteCursorReset(1, &c_); }
  // A read cursor over a copy of text (without its NUL unless asked).
  void Over(const std::string& text) {
    // The cursor borrows buf_, so buf_ must outlive its use. The added NUL lies beyond the limit
    // but within the capacity: "abc;def" has limit 7 and capacity 8.
    buf_.assign(text.begin(), text.end());
    buf_.push_back(0);
    ASSERT_EQ(ByteCursorInit(buf_.data(), 0, (int32_t)text.size(), (int32_t)buf_.size(), &c_), 0);
  }
  // The length comes from strlen, so a NUL cannot be one of the delimiters.
  void Delims(const char* d) { ByteCursorSetDelimiters((const uint8_t*)d, (int32_t)strlen(d), &c_); }
  std::vector<uint8_t> buf_;
  ByteCursor c_{};
};

TEST_F(ByteCursorTest, WritersEndianness) {
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 64, &c_), 0);
  ByteCursorWriteU32BE(0x01020304, &c_);
  ByteCursorWriteU32LE(0x01020304, &c_);
  ByteCursorWriteU16BE(0xA1B2, &c_);
  ByteCursorWriteU16LE(0xA1B2, &c_);
  ByteCursorPutU24BE(0x010203, &c_);
  ByteCursorPutU24LE(0x010203, &c_);
  ByteCursorWriteU64BE(0x0102030405060708ull, &c_);
  ByteCursorWriteU64LE(0x0102030405060708ull, &c_);
  // Only the low byte is kept: 0x1FF is written as 0xFF.
  ByteCursorWriteU8(0x1FF, &c_);
  const uint8_t src[] = {1, 2, 3};
  ByteCursorWriteBytesReversed(src, 3, &c_);
  ByteCursorFill(0xEE, 2, &c_);
  const uint8_t want[] = {1, 2, 3, 4, 4, 3, 2, 1, 0xA1, 0xB2, 0xB2, 0xA1, 1, 2, 3, 3, 2, 1,
                          1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1, 0xFF, 3, 2, 1, 0xEE, 0xEE};
  ASSERT_EQ(ByteCursorPosition(&c_), (int32_t)sizeof want);
  EXPECT_EQ(memcmp(c_.data, want, sizeof want), 0);

  // The reads below must follow the order and widths of the writes, as the data carries no type
  // marks.
  ByteCursorFlip(&c_);
  EXPECT_EQ(ByteCursorGetU32BE(&c_), 0x01020304u);
  EXPECT_EQ(ByteCursorGetU32LE(&c_), 0x01020304u);
  EXPECT_EQ(ByteCursorGetU16BE(&c_), 0xA1B2u);
  EXPECT_EQ(ByteCursorGetU16LE(&c_), 0xA1B2u);
  EXPECT_EQ(ByteCursorGetU24BE(&c_), 0x010203u);
  EXPECT_EQ(ByteCursorGetU24LE(&c_), 0x010203u);
  EXPECT_EQ(ByteCursorGetU64BE(&c_), 0x0102030405060708ull);
  EXPECT_EQ(ByteCursorGetU64LE(&c_), 0x0102030405060708ull);
  EXPECT_EQ(ByteCursorGetU8(&c_), 0xFFu);
}

TEST_F(ByteCursorTest, FlipSkipAndBounds) {
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 16, &c_), 0);
  for (int i = 0; i < 10; i++) ByteCursorWriteU8((uint32_t)i, &c_);
  ByteCursorFlip(&c_);
  EXPECT_EQ(c_.limit, 10);
  EXPECT_EQ(ByteCursorPosition(&c_), 0);
  EXPECT_EQ(ByteCursorRemaining(&c_), 10);
  ByteCursorSetPosition(5, &c_);
  // A skip too far back stops at 0 rather than failing, and one too far forward stops at the
  // limit.
  ByteCursorSkip(-100, &c_);
  EXPECT_EQ(ByteCursorPosition(&c_), 0);
  ByteCursorSkip(3, &c_);
  ByteCursorSkip(100, &c_);  // 7 remaining: stops at the limit
  EXPECT_EQ(ByteCursorPosition(&c_), 10);
  // Reads past the limit give 0 and do not move.
  EXPECT_EQ(ByteCursorGetU32BE(&c_), 0u);
  EXPECT_EQ(ByteCursorPosition(&c_), 10);
  // A position beyond the capacity of 16 is refused, not clamped as skips are.
  EXPECT_EQ(ByteCursorSetPosition(17, &c_), UTIL_ERR_FAILED);
  ByteCursorSeekEnd(&c_);
  // Advance is bounded by the capacity, where Skip stops at the limit.
  ByteCursorAdvance(100, &c_);
  EXPECT_EQ(ByteCursorPosition(&c_), 16);
  // Writes past the capacity write nothing.
  EXPECT_EQ(ByteCursorWriteU8(1, &c_), UTIL_ERR_FAILED);
  EXPECT_EQ(ByteCursorWriteBytesChecked("ab", 2, &c_), UTIL_ERR_FAILED);
  ByteCursorSetPosition(14, &c_);
  // 14 + 2 ends exactly at the capacity, which is allowed; the four-byte write after it finds no
  // room.
  EXPECT_EQ(ByteCursorWriteBytesChecked("ab", 2, &c_), 2);
  EXPECT_EQ(ByteCursorWriteU32BE(1, &c_), UTIL_ERR_FAILED);
}

TEST_F(ByteCursorTest, CompactMoveTailAndText) {
  Over("0123456789");
  ByteCursorSetPosition(4, &c_);
  // Compact moves the six unread bytes to the front and sets the limit to their count.
  ByteCursorCompact(&c_);
  EXPECT_EQ(c_.limit, 6);
  EXPECT_EQ(memcmp(c_.data, "456789", 6), 0);
  // Open a gap of 2 at offset 1, then close it again.
  ByteCursorSetPosition(3, &c_);
  // The arguments are the target offset, then the source offset. Moving from 1 to 3 shifts the
  // limit from 6 to 8 and the position from 3 to 5, so the position still points at the same byte.
  ASSERT_EQ(ByteCursorMoveTail(3, 1, &c_), 0);
  EXPECT_EQ(c_.limit, 8);
  EXPECT_EQ(ByteCursorPosition(&c_), 5);
  EXPECT_EQ(memcmp(c_.data + 3, "56789", 5), 0);
  ASSERT_EQ(ByteCursorMoveTail(1, 3, &c_), 0);
  EXPECT_EQ(c_.limit, 6);
  EXPECT_EQ(memcmp(c_.data, "456789", 6), 0);
  // The limit would become 6 + 8 = 14, but the block holds only 11 bytes.
  EXPECT_EQ(ByteCursorMoveTail(8, 0, &c_), UTIL_ERR_FAILED);  // would leave the buffer

  // A writing cursor: its position runs ahead of the limit, so a move that
  // fits the tail can still push the position past the capacity.
  ByteCursor ahead{};
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 8, &ahead), 0);
  ByteCursorWriteBytes("abcdef", 6, &ahead);
  // The position would go from 6 to 10 in a block of 8. The refusal leaves it at 6.
  EXPECT_EQ(ByteCursorMoveTail(4, 0, &ahead), UTIL_ERR_FAILED);
  EXPECT_EQ(ByteCursorPosition(&ahead), 6);
  EXPECT_EQ(ByteCursorMoveTail(2, 0, &ahead), 0);  // ends exactly at the capacity
  EXPECT_EQ(ByteCursorPosition(&ahead), 8);
  ByteCursorReset(1, &ahead);

  ByteCursor w{};
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 4, &w), 0);
  ByteCursorWriteBytes("abc", 3, &w);
  // FlipText needs one free byte for the NUL: three characters fit in four bytes, but a position
  // of 4 leaves no room.
  EXPECT_EQ(ByteCursorFlipText(&w), 0);
  EXPECT_STREQ((const char*)w.data, "abc");
  ByteCursorSetPosition(4, &w);
  EXPECT_EQ(ByteCursorFlipText(&w), UTIL_ERR_NO_FIT);
  ByteCursorReset(1, &w);
  EXPECT_EQ(w.data, nullptr);
}

TEST_F(ByteCursorTest, NumbersSkipDelimiters) {
  // Rows give the result, the value and the final position. For " ,42x" the number ends before the
  // x, at 4. For " ,-5" the sign is not accepted, yet the two delimiters stay consumed. Numbers
  // too large for 32 bits are refused with the position left at their start.
  struct {
    const char* text;
    int32_t rc;
    int32_t value;
    int32_t position;
  } cases[] = {{" ,42x", 0, 42, 4},   {" ,-5", -1, 0, 2}, {"", -1, 0, 0},
               {"99999999999", -1, 0, 0}, {"0012", 0, 12, 4}, {"1234567890123456789", -1, 0, 0}};
  for (auto& k : cases) {
    Over(k.text);
    Delims(" ,");
    int32_t v = 0;
    EXPECT_EQ(ByteCursorGetInt(&v, &c_), k.rc) << k.text;
    if (k.rc == 0) {
      EXPECT_EQ(v, k.value) << k.text;
    }
    EXPECT_EQ(ByteCursorPosition(&c_), k.position) << k.text;
  }
  Over(" ff10 3.25 .");
  Delims(" ");
  uint32_t h = 0;
  EXPECT_EQ(ByteCursorGetHex(&h, &c_), 0);
  EXPECT_EQ(h, 0xFF10u);
  float f = 0;
  EXPECT_EQ(ByteCursorGetFloat(&f, &c_), 0);
  EXPECT_FLOAT_EQ(f, 3.25f);
  // What remains is a point without digits, which is not taken as a number.
  EXPECT_EQ(ByteCursorGetFloat(&f, &c_), UTIL_ERR_FAILED);
  Over("Content-Length: 512\r\n");
  Delims(" ");
  int32_t n = 0;
  // Looks for the text from the position onward, then skips delimiters before the digits. The
  // second call fails because the position has already passed the only match.
  EXPECT_EQ(ByteCursorGetIntAfter(&n, "Length:", &c_), 0);
  EXPECT_EQ(n, 512);
  EXPECT_EQ(ByteCursorGetIntAfter(&n, "Length:", &c_), UTIL_ERR_FAILED);
}

TEST_F(ByteCursorTest, ExpectAndSkipPast) {
  Over("  HTTP/1.1 200");
  Delims(" ");
  // Two blanks are skipped as delimiters and five characters match regardless of case, which gives
  // position 7.
  EXPECT_EQ(ByteCursorExpectText("http/", &c_), 0);
  EXPECT_EQ(ByteCursorPosition(&c_), 7);
  EXPECT_EQ(ByteCursorExpectText("2.0", &c_), UTIL_ERR_FAILED);
  // The match starts at offset 9, and the position lands behind both of its characters, at 11.
  EXPECT_EQ(ByteCursorSkipPast("1 ", &c_), 0);
  EXPECT_EQ(ByteCursorPosition(&c_), 11);
  EXPECT_EQ(ByteCursorSkipPast("zz", &c_), UTIL_ERR_FAILED);
  EXPECT_EQ(ByteCursorExpectText("200", &c_), UTIL_ERR_FAILED);  // not shorter than what remains
}

TEST_F(ByteCursorTest, Tokens) {
  char tok[8];
  Over("abc;def");
  EXPECT_EQ(ByteCursorGetToken(tok, sizeof tok, ';', &c_), 0);
  EXPECT_STREQ(tok, "abc");
  // The separator is consumed with the token, so the next token starts right behind it.
  EXPECT_EQ(ByteCursorPosition(&c_), 4);
  EXPECT_EQ(ByteCursorGetToken(tok, sizeof tok, ';', &c_), 0);  // up to the limit
  EXPECT_STREQ(tok, "def");
  EXPECT_EQ(ByteCursorPosition(&c_), 7);
  EXPECT_EQ(ByteCursorGetToken(tok, sizeof tok, ';', &c_), UTIL_ERR_FAILED);
  Over(";def");
  // An empty token is a failure, but its separator is consumed; otherwise a retry would stop at
  // the same place.
  EXPECT_EQ(ByteCursorGetToken(tok, sizeof tok, ';', &c_), UTIL_ERR_FAILED);
  EXPECT_EQ(ByteCursorPosition(&c_), 1);
  Over("abcdefghij;x");
  EXPECT_EQ(ByteCursorGetToken(tok, sizeof tok, ';', &c_), UTIL_ERR_FAILED);  // too long: refused, not cut
  EXPECT_EQ(ByteCursorPosition(&c_), 0);
}

TEST_F(ByteCursorTest, Strings) {
  // The explicit length keeps the embedded NULs, which a plain literal conversion would cut at the
  // first one.
  std::string data("abcd\0xy\0zz", 10);
  Over(data);
  char small[4], big[8];
  // "abcd" needs five bytes with its NUL. The refusal leaves the position unchanged, so the larger
  // buffer can read the same string.
  EXPECT_EQ(ByteCursorGetString(small, sizeof small, &c_), UTIL_ERR_NO_FIT);
  EXPECT_EQ(ByteCursorPosition(&c_), 0);
  EXPECT_EQ(ByteCursorGetString(big, sizeof big, &c_), 0);
  EXPECT_STREQ(big, "abcd");
  EXPECT_EQ(ByteCursorGetString(big, sizeof big, &c_), 0);
  EXPECT_STREQ(big, "xy");
  // The NUL that Over appends does not end "zz", because it lies beyond the limit.
  EXPECT_EQ(ByteCursorGetString(big, sizeof big, &c_), UTIL_ERR_FAILED);  // no NUL before the limit
  // A length of 12 includes the written NUL, so this string does end before the limit.
  Over(std::string("name= value\0", 12));
  Delims(" ");
  EXPECT_EQ(ByteCursorGetStringAfter(big, sizeof big, "=", &c_), 0);
  EXPECT_STREQ(big, "value");
}

TEST_F(ByteCursorTest, SearchesAndMarkers) {
  Over("xxab--\r\n\r\nbody");
  ByteCursorSetPosition(1, &c_);
  // Text searches count from the position: "ab" is at offset 2, and from position 1 that is 1.
  EXPECT_EQ(ByteCursorFindText("ab", &c_), 1);
  EXPECT_EQ(ByteCursorFindText("body!", &c_), UTIL_ERR_FAILED);
  const uint8_t marker[] = {'\r', '\n', '\r', '\n', 'x'};
  ByteCursorSetMarker(marker, 5, &c_);
  // A marker holds at most four bytes; the fifth is dropped.
  EXPECT_EQ(c_.markerLength, 4);
  // Unlike the text searches, this gives an offset from the start of the data: the marker is at 6,
  // not 5.
  EXPECT_EQ(ByteCursorFindMarker(&c_), 6);
  EXPECT_EQ(ByteCursorFindTextBeforeMarker("--", &c_), 3);
  // The word is present, but only behind the marker.
  EXPECT_EQ(ByteCursorFindTextBeforeMarker("body", &c_), UTIL_ERR_FAILED);
  ByteCursorSkipToMarkerEnd(&c_);
  EXPECT_EQ(ByteCursorPosition(&c_), 10);
  EXPECT_EQ(ByteCursorFindMarker(&c_), UTIL_ERR_FAILED);
  // With no further marker the position stays where it is.
  ByteCursorSkipToMarkerEnd(&c_);
  EXPECT_EQ(ByteCursorPosition(&c_), 10);
}

TEST_F(ByteCursorTest, BlocksAndPlaceholders) {
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 64, &c_), 0);
  ByteCursorFill(0, 8, &c_);
  // A value of -1 reserves four bytes at the position and returns their offset, here 8. The offset
  // argument plays no part in this result.
  EXPECT_EQ(ByteCursorPatchU32BE(-1, 0, &c_), 8);
  EXPECT_EQ(ByteCursorPosition(&c_), 12);
  // With a real value the bytes at the given offset are overwritten and the position stays at 12.
  // 300 is 0x012C, hence the bytes 0, 0, 1, 0x2C.
  EXPECT_EQ(ByteCursorPatchU32BE(300, 8, &c_), 4);
  EXPECT_EQ(ByteCursorPosition(&c_), 12);
  const uint8_t want[] = {0, 0, 1, 0x2C};
  EXPECT_EQ(memcmp(c_.data + 8, want, 4), 0);
  EXPECT_EQ(ByteCursorPutLengthPrefixed("hello", 5, &c_), 0);
  // The count includes the NUL, so "hi" gives 3.
  EXPECT_EQ(ByteCursorWriteString("hi", &c_), 3);
  EXPECT_EQ(ByteCursorWriteFourCC("avc1x", &c_), 4);
  EXPECT_EQ(ByteCursorPutDouble(2.5, &c_), 0);
  ByteCursorFlip(&c_);
  ByteCursorSkip(12, &c_);
  char block[8];
  // The length prefix is given back on refusal: the position returns to 12, and the next call
  // reads the whole block again.
  EXPECT_EQ(ByteCursorGetLengthPrefixed(block, 4, &c_), UTIL_ERR_FAILED);  // longer than the buffer
  EXPECT_EQ(ByteCursorPosition(&c_), 12);
  EXPECT_EQ(ByteCursorGetLengthPrefixed(block, sizeof block, &c_), 5);
  EXPECT_EQ(memcmp(block, "hello", 5), 0);
  char s[3];
  EXPECT_EQ(ByteCursorGetString(s, sizeof s, &c_), 0);
  EXPECT_EQ(ByteCursorGet4Bytes(block, &c_), 4);
  EXPECT_EQ(memcmp(block, "avc1", 4), 0);
  EXPECT_EQ(ByteCursorGetDouble(&c_), 2.5);
  EXPECT_EQ(ByteCursorGetBytes(block, 1, &c_), UTIL_ERR_FAILED);
}

TEST_F(ByteCursorTest, LengthPrefixCannotReadPastTheData) {
  const uint8_t data[] = {0, 0, 0, 9, 'a', 'b'};  // claims 9 bytes, carries 2
  ByteCursor r{};
  ASSERT_EQ(ByteCursorInit((uint8_t*)data, 0, 6, 6, &r), 0);
  char out[16];
  EXPECT_EQ(ByteCursorGetLengthPrefixed(out, sizeof out, &r), UTIL_ERR_FAILED);
  EXPECT_EQ(ByteCursorPosition(&r), 0);
  // Read as a signed 32-bit number this length is -1, so a check against the upper bound alone
  // would let it through.
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(ByteCursorInit((uint8_t*)huge, 0, 4, 4, &r), 0);
  EXPECT_EQ(ByteCursorGetLengthPrefixed(out, sizeof out, &r), UTIL_ERR_FAILED);
}

TEST_F(ByteCursorTest, ArraysAndPairs) {
  const uint8_t data[] = {0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 0, 0, 0};
  ByteCursor r{};
  ASSERT_EQ(ByteCursorInit((uint8_t*)data, 0, 16, 16, &r), 0);
  uint16_t s[2];
  EXPECT_EQ(ByteCursorGetU16BEArray(s, 2, &r), 2);
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], 2);
  uint32_t p[2];
  // The count is in pairs, so 1 fills two values and uses eight bytes.
  EXPECT_EQ(ByteCursorGetU32BEPairs(p, 1, &r), 1);
  EXPECT_EQ(p[0], 3u);
  EXPECT_EQ(p[1], 4u);
  uint32_t l[2];
  // Arrays are read whole or not at all: with four bytes left, two values are refused and the next
  // call can still read one.
  EXPECT_EQ(ByteCursorGetU32LEArray(l, 2, &r), UTIL_ERR_FAILED);  // only one left
  EXPECT_EQ(ByteCursorGetU32LEArray(l, 1, &r), 1);
  EXPECT_EQ(l[0], 1u);
  ByteCursorSetPosition(0, &r);
  EXPECT_EQ(ByteCursorGetU16LEArray(s, 1, &r), 1);
  EXPECT_EQ(s[0], 0x0100);
}

TEST_F(ByteCursorTest, FormattedWriters) {
  ByteCursor w{};
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 5, &w), 0);
  // Five digits need a sixth byte for the NUL. The position counts only the digits, so a capacity
  // of 6 gives 5.
  EXPECT_EQ(ByteCursorPutIntText(12345, &w), UTIL_ERR_FAILED);
  EXPECT_EQ(ByteCursorPosition(&w), 0);
  ByteCursorReset(1, &w);
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 6, &w), 0);
  EXPECT_EQ(ByteCursorPutIntText(12345, &w), 5);
  EXPECT_STREQ((const char*)w.data, "12345");
  ByteCursorReset(1, &w);
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 64, &w), 0);
  EXPECT_EQ(ByteCursorPutInt64Text(-5000000000LL, &w), 11);
  EXPECT_EQ(ByteCursorPutDoubleText(1.5, &w), 8);
  EXPECT_EQ(ByteCursorPrintf(&w, "[%s]", "x"), 3);
  // The pieces join without gaps because each writer starts at the position, on top of the NUL
  // left by the one before.
  EXPECT_STREQ((const char*)w.data, "-50000000001.500000[x]");
  ByteCursorReset(1, &w);
}

TEST_F(ByteCursorTest, InitOverOffsetAndFiles) {
  uint8_t block[] = {9, 9, 'a', 'b', 'c'};
  ByteCursor r{};
  // Starts at offset 2 of the block with the limit at 5, which leaves three bytes to read.
  ASSERT_EQ(ByteCursorInit(block, 2, 5, 3, &r), 0);
  EXPECT_EQ(ByteCursorRemaining(&r), 3);
  EXPECT_EQ(ByteCursorGetU8(&r), 'a');
  ByteCursorReset(1, &r);  // a caller's block is never freed
  EXPECT_EQ(r.data, nullptr);

  kit::TempDir tmp("orvex-cursor-");
  FILE* f = fopen((tmp.Path() + "/data").c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 8, &c_), 0);
  ByteCursorWriteBytes("hello", 5, &c_);
  // The cursor was not flipped: what goes to the file is the five bytes written so far, up to the
  // position.
  EXPECT_EQ(ByteCursorWriteToFile(f, &c_), 5);
  rewind(f);
  ByteCursor in{};
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 8, &in), 0);
  // The refusal comes before anything is read from the file, so the next call still gets all five
  // bytes.
  EXPECT_EQ(ByteCursorFillFromFile(f, 9, &in), UTIL_ERR_FAILED);  // more than the room
  EXPECT_EQ(ByteCursorFillFromFile(f, 8, &in), 5);   // the file holds only 5
  EXPECT_EQ(in.limit, 5);
  // Uses one of the three bytes still free after the data, which makes the block readable as text.
  EXPECT_EQ(ByteCursorAppendNul(&in), 0);
  EXPECT_STREQ((const char*)in.data, "hello");
  ByteCursorReset(1, &in);
  fclose(f);
}

}  // namespace
