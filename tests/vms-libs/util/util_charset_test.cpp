#include <gtest/gtest.h>

#include "vms-libs/util/util_charset.h"

#include <string.h>

#include <string>

#include "vms-libs/util/util_result.h"

namespace {

TEST(UtilCharsetTest, Utf8AndWideRoundTrip) {
  const char* text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, é, 中, 😀
  uint16_t wide[16];
  ASSERT_EQ(Utf8ToWide(text, wide, 16), 6);  // 1 + 1 + 1 + 2 (surrogates) + NUL
  EXPECT_EQ(wide[0], 'a');
  EXPECT_EQ(wide[1], 0xE9);
  EXPECT_EQ(wide[2], 0x4E2D);
  EXPECT_EQ(wide[3], 0xD83D);
  EXPECT_EQ(wide[4], 0xDE00);
  EXPECT_EQ(wide[5], 0);
  char back[16];
  ASSERT_EQ(WideToUtf8(wide, back, sizeof back), (int32_t)strlen(text) + 1);
  EXPECT_STREQ(back, text);
  ASSERT_EQ(WideToAnsi(wide, back, sizeof back), (int32_t)strlen(text) + 1);
  EXPECT_STREQ(back, text);
  ASSERT_EQ(AnsiToWide(text, wide, 16), 6);
}

TEST(UtilCharsetTest, AnsiIsUtf8AndInvalidBytesAreReplaced) {
  char out[32];
  EXPECT_EQ(AnsiToUtf8("C:/data/caf\xC3\xA9", out, sizeof out), 14);
  EXPECT_STREQ(out, "C:/data/caf\xC3\xA9");
  EXPECT_EQ(FileApiTextToUtf8("/tmp/x.db", out, sizeof out), 10);
  EXPECT_STREQ(out, "/tmp/x.db");
  // A stray continuation byte, an overlong form and a cut-off sequence.
  EXPECT_EQ(Utf8ToAnsi("a\xA9" "b\xC0\xAF" "c\xE4\xB8", out, sizeof out), 0 + 1 + 3 + 1 + 6 + 1 + 6 + 1);
  EXPECT_STREQ(out, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD");
  uint16_t lone[] = {0xD800, 'x', 0};
  EXPECT_EQ(WideToUtf8(lone, out, sizeof out), 5);
  EXPECT_STREQ(out, "\xEF\xBF\xBDx");
}

TEST(UtilCharsetTest, ConversionsNeverWritePastTheBuffer) {
  char out[8];
  memset(out, 'Z', sizeof out);
  EXPECT_EQ(AnsiToUtf8("12345678", out, 8), 0);  // 9 bytes needed
  EXPECT_EQ(out[7], 'Z');
  EXPECT_EQ(AnsiToUtf8("1234567", out, 8), 8);
  uint16_t wide[3];
  EXPECT_EQ(Utf8ToWide("abc", wide, 3), 0);
  EXPECT_EQ(Utf8ToWide(nullptr, wide, 3), 0);
  EXPECT_EQ(WideToUtf8(nullptr, out, 8), 0);
  // In place: a replacement grows the text; refused when the buffer is full.
  char buf[5] = "a\xA9" "b";
  EXPECT_EQ(Utf8ToAnsiInPlace(buf, sizeof buf), 0);
  char room[8] = "a\xA9" "b";
  EXPECT_EQ(AnsiToUtf8InPlace(room, sizeof room), 6);
  EXPECT_STREQ(room, "a\xEF\xBF\xBD" "b");
}

TEST(UtilCharsetTest, CountUtf8Chars) {
  struct {
    const char* text;
    int32_t result;
    int32_t count;
  } cases[] = {{"\xC3\xA9", 1, 1},         {"\xA9", 0, 0},          {"abc", 1, 3},
               {"", 1, 0},                 {"\xE4\xB8\xAD" "x", 1, 2}, {"\xE4\xB8", 1, 1},  // cut short
               {"\xC3" "A", 0, 0},         {"\xFC\x80\x80\x80\x80\x80", 1, 1}, {"\xFE", 0, 0}};
  for (auto& c : cases) {
    int32_t n = -1;
    EXPECT_EQ(CountUtf8Chars(c.text, &n), c.result) << c.text;
    if (c.result) {
      EXPECT_EQ(n, c.count) << c.text;
    }
  }
  int32_t n;
  EXPECT_EQ(CountUtf8Chars(nullptr, &n), 0);
}

TEST(UtilCharsetTest, Utf8ToCodePoints) {
  uint32_t out[8];
  EXPECT_EQ(Utf8ToCodePoints("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", out, 8), 4);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0xE9u);
  EXPECT_EQ(out[2], 0x4E2Du);
  EXPECT_EQ(out[3], 0x1F600u);
  EXPECT_EQ(Utf8ToCodePoints("", out, 8), 1);
  EXPECT_EQ(out[0], 0u);
  // A form cut short by the end is not read past its terminator.
  EXPECT_EQ(Utf8ToCodePoints("\xE4", out, 8), 1);
  EXPECT_EQ(Utf8ToCodePoints("abc", out, 2), UTIL_ERR_FAILED);
  EXPECT_EQ(Utf8ToCodePoints(nullptr, out, 2), UTIL_ERR_FAILED);
}

}  // namespace
