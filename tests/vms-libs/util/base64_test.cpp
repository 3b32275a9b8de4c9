/*
 * Checks Base64 in the standard and URL alphabets against known vectors, malformed text and a long
 * round trip. Encoders return the number of characters and end the text with a NUL; decoders
 * return the number of bytes or UTIL_ERR_FAILED. Lengths are passed explicitly, so data may
 * contain zero bytes.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/base64.h"

#include <string.h>

#include <string>

#include "vms-libs/util/util_result.h"

namespace {

struct Vec {
  const char* plain;
  const char* coded;
};

// RFC 4648 section 10.
const Vec kRfc4648[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};

TEST(Base64, Rfc4648VectorsBothWays) {
  for (const Vec& v : kRfc4648) {
    char text[32];
    int32_t n = Base64Encode(v.plain, static_cast<int32_t>(strlen(v.plain)), text);
    EXPECT_STREQ(v.coded, text) << v.plain;
    EXPECT_EQ(static_cast<int32_t>(strlen(v.coded)), n);
    unsigned char bytes[32];
    // The fill value makes the NUL check below meaningful: the zero at bytes[m] can only come from
    // the decoder.
    memset(bytes, 0xEE, sizeof bytes);
    int32_t m = Base64Decode(v.coded, static_cast<int32_t>(strlen(v.coded)), bytes);
    ASSERT_EQ(static_cast<int32_t>(strlen(v.plain)), m) << v.coded;
    EXPECT_EQ(0, memcmp(bytes, v.plain, m));
    EXPECT_EQ(0, bytes[m]) << "a NUL follows the decoded bytes";
  }
}

TEST(Base64, SingleZeroByteAndEmpty) {
  char text[8];
  const unsigned char zero = 0;
  EXPECT_EQ(4, Base64Encode(&zero, 1, text));
  EXPECT_STREQ("AA==", text);
  EXPECT_EQ(0, Base64Encode("", 0, text));
  EXPECT_STREQ("", text);
  unsigned char out[8];
  EXPECT_EQ(1, Base64Decode("AA==", 4, out));
  EXPECT_EQ(0, out[0]);
}

TEST(Base64, UrlSafeAlphabetAndOptionalPadding) {
  // The bits 11111011 11111111 split into 62, 63 and 60, which gives both characters that differ
  // between the alphabets, followed by '8'. Two bytes need three characters, or four with padding.
  const unsigned char b[] = {0xFB, 0xFF};
  char text[8];
  EXPECT_EQ(3, Base64UrlEncode(b, 2, 0, text));
  EXPECT_STREQ("-_8", text);
  EXPECT_EQ(4, Base64UrlEncode(b, 2, 1, text));
  EXPECT_STREQ("-_8=", text);
  EXPECT_EQ(4, Base64Encode(b, 2, text));
  EXPECT_STREQ("+/8=", text);

  unsigned char out[8];
  EXPECT_EQ(2, Base64UrlDecode("-_8=", 4, out));
  EXPECT_EQ(0, memcmp(out, b, 2));
  EXPECT_EQ(2, Base64UrlDecode("-_8", 3, out)) << "unpadded URL-safe text";
  EXPECT_EQ(0, memcmp(out, b, 2));
  EXPECT_EQ(UTIL_ERR_FAILED, Base64Decode("-_8=", 4, out)) << "URL-safe characters are not standard";
  EXPECT_EQ(UTIL_ERR_FAILED, Base64UrlDecode("+/8=", 4, out));
}

TEST(Base64, RejectsMalformedText) {
  unsigned char out[16];
  // In order: a character outside the alphabet, a lone character with only 6 bits, padding inside
  // a group, a leftover fifth character, too little padding, and data after the padding.
  const char* bad[] = {"Zm9v!A==", "Z===", "Zm=v", "Zm9vY", "Zg=", "Zg==Zg=="};
  for (const char* t : bad) EXPECT_EQ(UTIL_ERR_FAILED, Base64Decode(t, static_cast<int32_t>(strlen(t)), out)) << t;
  EXPECT_EQ(UTIL_ERR_FAILED, Base64Decode(nullptr, 4, out));
  EXPECT_EQ(UTIL_ERR_FAILED, Base64Encode(nullptr, 4, reinterpret_cast<char*>(out)));
}

TEST(Base64, LongInputAcrossInternalBlocksRoundTrips) {
  std::string data;
  // Since 7 is odd, the low byte runs through all 256 values before it repeats.
  for (int i = 0; i < 5000; i++) data.push_back(static_cast<char>(i * 7 + 3));
  std::string text(data.size() * 4 / 3 + 8, '\0');
  int32_t n = Base64Encode(data.data(), static_cast<int32_t>(data.size()), &text[0]);
  // Groups of three are rounded up: 5002 / 3 = 1667 groups, times 4 is 6668 characters.
  ASSERT_EQ(static_cast<int32_t>((data.size() + 2) / 3 * 4), n);
  EXPECT_EQ(nullptr, strchr(text.c_str(), '\n')) << "one line, no breaks";
  std::string back(data.size() + 8, '\0');
  ASSERT_EQ(static_cast<int32_t>(data.size()), Base64Decode(text.c_str(), n, &back[0]));
  EXPECT_EQ(0, memcmp(back.data(), data.data(), data.size()));

  // Any 64-character alphabet: the standard one rotated by one place.
  char text2[16];
  // The standard result is "Zm9vYmFy"; with the alphabet moved by one place, Z becomes a, m
  // becomes n and 9 becomes +.
  EXPECT_EQ(8, Base64EncodeWith("foobar", 6, text2, 1,
                                "BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/A"));
  EXPECT_STREQ("an+wZnGz", text2);
}

}  // namespace
