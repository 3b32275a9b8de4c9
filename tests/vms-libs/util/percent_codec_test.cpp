/*
 * Tests three URL encoders and two decoders that differ in which characters they keep, the case of
 * their hex digits and how they treat '+'. Most cases are input and output pairs; the others probe
 * null arguments, exact buffer sizes and the length limit of the in-place encoder. A broken escape
 * is passed through by the decoders unchanged and is not an error.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/percent_codec.h"

#include <string.h>

#include <string>

#include "vms-libs/util/util_result.h"

namespace {

// Letters, digits and - . _ ~ stay as they are. Everything else is escaped byte by byte with
// lower-case hex, so a two-byte UTF-8 character becomes two escapes.
TEST(PercentCodec, EncodeKeepsUnreservedOnly) {
  const char* const v[][2] = {
      {"a/b c", "a%2fb%20c"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"\xc3\xa9+&=", "%c3%a9%2b%26%3d"},
      {"", ""},
  };
  for (auto& c : v) {
    char out[64];
    ASSERT_EQ(0, UrlEncode(c[0], out));
    EXPECT_STREQ(c[1], out);
  }
  char out[4];
  EXPECT_EQ(UTIL_ERR_FAILED, UrlEncode(nullptr, out));
  EXPECT_EQ(UTIL_ERR_FAILED, UrlEncode("a", nullptr));
}

TEST(PercentCodec, UpperEncodeFitsWholeOrNotAtAll) {
  struct Case {
    const char* text;
    size_t size;
    int32_t result;
    const char* out;
  } cases[] = {
      {"a/b c", 64, 0, "a%2Fb%20c"},
      {"AZaz09-._~", 11, 0, "AZaz09-._~"},
      {"AZaz09-._~", 10, UTIL_ERR_FAILED, ""},
      {"\xc3\xa9+", 10, 0, "%C3%A9%2B"},
      {"\xc3\xa9+", 9, UTIL_ERR_FAILED, ""},  // the last escape has no room
      {"", 1, 0, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    memset(out, 'x', sizeof(out));
    // The size includes the terminator: ten plain characters fit in 11 bytes but not in 10. Three
    // escapes need 9 + 1 bytes. On failure the output is an empty string, not a cut-off one.
    EXPECT_EQ(c.result, UrlEncodeUpper(c.text, out, c.size)) << c.text << " " << c.size;
    EXPECT_STREQ(c.out, out) << c.text << " " << c.size;
  }
  // The old content must be gone after a failure, even when the text was null.
  char out[4] = "abc";
  EXPECT_EQ(UTIL_ERR_FAILED, UrlEncodeUpper(nullptr, out, sizeof(out)));
  EXPECT_STREQ("", out);
  EXPECT_EQ(UTIL_ERR_FAILED, UrlEncodeUpper("a", nullptr, 4));
  EXPECT_EQ(UTIL_ERR_FAILED, UrlEncodeUpper("a", out, 0));
}

// Here '+' decodes to a blank, unlike in the in-place decoder.
TEST(PercentCodec, DecodePlusAndEscapes) {
  const char* const v[][2] = {
      {"a+b%41", "a bA"},
      {"%2f%2F", "//"},
      {"100%", "100%"},       // '%' at the end
      {"%4", "%4"},           // one character left
      {"%c3%a9", "\xc3\xa9"},
  };
  for (auto& c : v) {
    char out[64];
    ASSERT_EQ(0, UrlDecode(c[0], out));
    EXPECT_STREQ(c[1], out) << c[0];
  }
  char out[4];
  EXPECT_EQ(UTIL_ERR_FAILED, UrlDecode(nullptr, out));
}

TEST(PercentCodec, RoundTripOfEveryByte) {
  std::string all;
  // Zero is left out because it ends a C string.
  for (int c = 1; c < 256; c++) all.push_back(static_cast<char>(c));
  // In the worst case each byte becomes three characters, plus one for the terminator.
  std::string enc(all.size() * 3 + 1, '\0'), dec(all.size() + 1, '\0');
  ASSERT_EQ(0, UrlEncode(all.c_str(), &enc[0]));
  ASSERT_EQ(0, UrlDecode(enc.c_str(), &dec[0]));
  EXPECT_EQ(all, std::string(dec.c_str()));
}

TEST(PercentCodec, InPlaceCodecs) {
  // The in-place encoder keeps '/' and escapes '~', with upper-case hex. The text grows from 8 to
  // 12 characters, so the caller's array needs spare room.
  char t[64] = "a/b c.d~";
  EXPECT_EQ(0, UrlEncodeInPlace(t));
  EXPECT_STREQ("a/b%20c.d%7E", t);
  EXPECT_EQ(0, UrlDecodeInPlace(t));
  EXPECT_STREQ("a/b c.d~", t);
  char u[32] = "a+b%zz%4";
  EXPECT_EQ(0, UrlDecodeInPlace(u));
  EXPECT_STREQ("a+b%zz%4", u) << "'+' and broken escapes stay";
}

TEST(PercentCodec, InPlaceEncodeIsBoundedAt2047) {
  // 700 blanks would need 2100 characters: the escapes that fit are kept.
  std::string buf(3 * 700 + 1, '\0');
  memset(&buf[0], ' ', 700);
  EXPECT_EQ(UTIL_ERR_FAILED, UrlEncodeInPlace(&buf[0]));
  size_t n = strlen(buf.c_str());
  // 2047 / 3 leaves room for 682 escapes, or 2046 characters; the one remaining place cannot hold
  // a whole escape and stays unused.
  EXPECT_EQ(2046u, n);  // 682 whole escapes
  EXPECT_EQ(std::string("%20"), buf.substr(n - 3, 3));
  // Long plain text well under the limit is untouched.
  std::string plain(2047, 'x');
  plain.push_back('\0');
  // Plain characters do not grow, so 2047 of them still succeed.
  EXPECT_EQ(0, UrlEncodeInPlace(&plain[0]));
  EXPECT_EQ(2047u, strlen(plain.c_str()));
}

}  // namespace
