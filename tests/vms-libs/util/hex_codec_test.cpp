/*
 * Checks conversions between bytes and hex text in three strictnesses: lenient decoding, lenient
 * decoding with a terminator, and checked decoding. Decoder counts are in digits, not bytes.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/hex_codec.h"

#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

TEST(HexCodec, EncodersWriteLowerCaseDigits) {
  const unsigned char b[] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
  char a[16], f[16];
  EXPECT_EQ(0, HexEncode(b, 5, a));
  EXPECT_EQ(0, FormatHex(b, 5, f));
  EXPECT_STREQ("000fa5ff10", a);
  EXPECT_STREQ(a, f);
  // No bytes still produce a terminator, so the buffer needs 2 * count + 1 characters.
  EXPECT_EQ(0, HexEncode(b, 0, a));
  EXPECT_STREQ("", a);
  EXPECT_EQ(UTIL_ERR_FAILED, HexEncode(nullptr, 1, a));
  EXPECT_EQ(UTIL_ERR_FAILED, HexEncode(b, 1, nullptr));
}

TEST(HexCodec, DecodeIgnoresOddDigitAndCountsJunkAsZero) {
  unsigned char out[8];
  // The filler shows which bytes a decoder leaves untouched and, later, that HexDecodeString
  // writes its own terminator.
  memset(out, 0xEE, sizeof out);
  EXPECT_EQ(0, HexDecode("0fA5f", 5, out));
  EXPECT_EQ(0x0f, out[0]);
  EXPECT_EQ(0xa5, out[1]);
  EXPECT_EQ(0xEE, out[2]) << "no terminator, odd digit ignored";
  EXPECT_EQ(0, HexDecode("g1", 2, out));
  EXPECT_EQ(0x01, out[0]);
  memset(out, 0xEE, sizeof out);
  EXPECT_EQ(0, HexDecodeString("4142", 4, out));
  EXPECT_STREQ("AB", reinterpret_cast<char*>(out));
  EXPECT_EQ(UTIL_ERR_FAILED, HexDecode(nullptr, 2, out));
}

TEST(HexCodec, CheckedDecodeStopsAtNonDigit) {
  unsigned char out[8] = {0};
  EXPECT_EQ(UTIL_ERR_FAILED, HexDecodeChecked("1g", 2, out));
  // The fourth character is the terminating NUL, which is not a digit.
  EXPECT_EQ(UTIL_ERR_FAILED, HexDecodeChecked("abc", 4, out)) << "text ends inside a pair";
  EXPECT_EQ(0, HexDecodeChecked("DeadBEEF", 8, out));
  EXPECT_EQ(0xde, out[0]);
  EXPECT_EQ(0xef, out[3]);
  EXPECT_EQ(0, HexDecodeChecked("12zz", 2, out)) << "only count digits are read";
  EXPECT_EQ(0x12, out[0]);
}

TEST(HexCodec, DigitHelpers) {
  EXPECT_EQ('0', HexDigitChar(0));
  EXPECT_EQ('9', HexDigitChar(9));
  // The helper gives upper case, unlike the encoders. Values outside 0 to 15 give 0xFF.
  EXPECT_EQ('A', HexDigitChar(10));
  EXPECT_EQ('F', HexDigitChar(15));
  EXPECT_EQ(0xFF, HexDigitChar(16));
  EXPECT_EQ(0xFF, HexDigitChar(-1));
  EXPECT_EQ(10, HexDigitValue('a'));
  EXPECT_EQ(15, HexDigitValue('F'));
  EXPECT_EQ(UTIL_ERR_FAILED, HexDigitValue('g'));
  EXPECT_EQ(0x3c, HexPairToByte("3C"));
  EXPECT_EQ(0x0c, HexPairToByte("xc"));
  // The NUL after the 3 counts as zero, so the low half is 0.
  EXPECT_EQ(0x30, HexPairToByte("3"));
}

}  // namespace
