/*
 * Checks the small text helpers: parsing numbers, sizes and words, testing and comparing texts,
 * searching bytes, and rewriting text into a caller's buffer. Most tests run a table of inputs
 * against exact results. The helpers that write text take the size of the target, which must also
 * hold the ending NUL, and refuse a result that does not fit. Null input is answered with a
 * failure code, 0 or an empty result rather than being read.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/util_text.h"

#include <cjson/cJSON.h>
#include <string.h>

#include <string>

#include "vms-libs/util/util_result.h"

namespace {

TEST(UtilTextTest, ParseIntText) {
  struct {
    const char* text;
    int32_t value;
  } cases[] = {{"0x1F", 31},        {"0X1f", 31},  {"0x1G", 0},         {"42", 42},
               {"-7", -7},          {"0x", 0},     {"0xFFFFFFFF", -1},  {"12abc", 12},
               {"99999999999", 2147483647}, {"", 0}};
  // Hex and decimal treat bad characters differently: "0x1G" gives 0 as a whole, but "12abc" keeps
  // the 12. Eight hex digits fill all 32 bits, so 0xFFFFFFFF reads as -1, while a decimal that is
  // too large stops at 2147483647.
  for (auto& c : cases) EXPECT_EQ(ParseIntText(c.text), c.value) << c.text;
  EXPECT_EQ(ParseIntText(nullptr), 0);
}

TEST(UtilTextTest, ReadTokenMovesPastTheWord) {
  const char* text = "  set  x";
  const char* cursor = text;
  char word[48];
  ASSERT_EQ(ReadToken(&cursor, word, sizeof word), 0);
  EXPECT_STREQ(word, "set");
  // Two blanks and the three letters of "set" make 5.
  EXPECT_EQ(cursor, text + 5);  // at the two blanks before x
  ASSERT_EQ(ReadToken(&cursor, word, sizeof word), 0);
  EXPECT_STREQ(word, "x");
  // Only the end of the text is left, and running out of words is reported as a failure, which
  // lets a caller loop until then.
  EXPECT_EQ(ReadToken(&cursor, word, sizeof word), UTIL_ERR_FAILED);
  const char* none = nullptr;
  EXPECT_EQ(ReadToken(&none, word, sizeof word), UTIL_ERR_FAILED);
  // The cast gives the null argument a type, since ReadToken is called with both const char** and
  // char** cursors.
  EXPECT_EQ(ReadToken((const char**)nullptr, word, sizeof word), UTIL_ERR_FAILED);
}

TEST(UtilTextTest, ReadTokenRefusesAWordThatDoesNotFit) {
  char buf[] = " abcdefgh rest";
  char* cursor = buf;
  char word[8];
  memset(word, 'Z', sizeof word);
  // Eight letters and the NUL need 9 bytes. The cursor stays in front of the word, so the same
  // word can be read again with a larger buffer, as happens below.
  EXPECT_EQ(ReadToken(&cursor, word, sizeof word), UTIL_ERR_FAILED);
  EXPECT_EQ(cursor, buf);
  char big[9];
  ASSERT_EQ(ReadToken(&cursor, big, sizeof big), 0);
  EXPECT_STREQ(big, "abcdefgh");
}

TEST(UtilTextTest, FindTokenDoesNotMove) {
  char word[16];
  // The result is the offset of the word from the start of the text, here 3 for the three blanks.
  EXPECT_EQ(FindToken("   ( x", word, sizeof word), 3);
  EXPECT_STREQ(word, "(");
  EXPECT_EQ(FindToken("   ", word, sizeof word), UTIL_ERR_FAILED);
  EXPECT_EQ(FindToken(nullptr, word, sizeof word), UTIL_ERR_FAILED);
  EXPECT_EQ(FindToken("toolongword", word, 4), UTIL_ERR_FAILED);
}

TEST(UtilTextTest, SmallPredicates) {
  EXPECT_EQ(IsDigitString("0123"), 1);
  // An empty text has no wrong character but still does not count as digits.
  EXPECT_EQ(IsDigitString(""), 0);
  EXPECT_EQ(IsDigitString("12a"), 0);
  EXPECT_EQ(IsDigitString(nullptr), 0);
  EXPECT_EQ(IsNonEmptyText("a"), 1);
  EXPECT_EQ(IsNonEmptyText(""), 0);
  EXPECT_EQ(IsNonEmptyText(nullptr), 0);
}

// An object is complete when the brace that closes its first one is found, with braces inside
// strings ignored. In {"a":{} two braces open and one closes, so the answer is 0. A closing brace
// that comes first gives 0 even if a whole object follows, and text after a complete object does
// no harm.
TEST(UtilTextTest, JsonObjectComplete) {
  struct {
    const char* text;
    int32_t result;
  } cases[] = {
      {"{\"a\":{}}", 1},
      {"{\"a\":{}", 0},
      {"{\"a\":\"}\"", 0},              // brace inside a string
      {"{\"a\":\"x\\\"}\"}", 1},        // escaped quote keeps the string open
      {"{\"a\":\"\\\\\"}", 1},          // escaped backslash closes properly
      {"{\"a\":\"{\"}", 1},
      {"no object", 0},
      {"}{}", 0},
      {"{} trailing", 1},
  };
  for (auto& c : cases) EXPECT_EQ(IsJsonObjectComplete(c.text, (int32_t)strlen(c.text)), c.result) << c.text;
  // Only `length` bytes are looked at.
  EXPECT_EQ(IsJsonObjectComplete("{\"a\":1}", 6), 0);
  EXPECT_EQ(IsJsonObjectComplete(nullptr, 5), 0);
}

TEST(UtilTextTest, JsonItemPresent) {
  cJSON* root = cJSON_Parse("{\"a\":null,\"b\":0,\"c\":\"\"}");
  ASSERT_NE(root, nullptr);
  // A JSON null counts as absent, just like the missing key "d", for which cJSON returns a null
  // pointer. The values 0 and "" are present.
  EXPECT_EQ(IsJsonItemPresent(cJSON_GetObjectItem(root, "a")), 0);
  EXPECT_EQ(IsJsonItemPresent(cJSON_GetObjectItem(root, "b")), 1);
  EXPECT_EQ(IsJsonItemPresent(cJSON_GetObjectItem(root, "c")), 1);
  EXPECT_EQ(IsJsonItemPresent(cJSON_GetObjectItem(root, "d")), 0);
  // Frees the whole tree. The items looked up above belong to it and must not be freed separately.
  cJSON_Delete(root);
}

TEST(UtilTextTest, CompareVersionText) {
  struct {
    const char* a;
    const char* b;
    int32_t result;
  } cases[] = {{"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"2.0", "2.0", 1}, {"1.2", "1.2.3", -1},
               {"1.2.3", "1.2", 1}, {"1.1", "1.1", 1},  {"1.0.5", "1.1", -1}, {"1.1.0", "2.0", -1},
               {"99999999999999999999999.1", "1.2", 1}};
  // Equal versions give 1, so a 1 means "at least as new" and not "newer". Parts are compared as
  // numbers, which puts 1.10 above 1.9, and a missing part ranks below a present one.
  for (auto& c : cases) EXPECT_EQ(CompareVersionText(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(UtilTextTest, ParseSizeText) {
  struct {
    const char* text;
    int64_t bytes;
  } cases[] = {{"1.5G", 1610612736LL}, {"2m", 2097152}, {"10 KB", 10240}, {"512B", 512},
               {"100", 100},           {"", 0},        {"1e30G", -1}};
  // Units are steps of 1024 in either case: 1.5G is 1.5 * 1024 * 1024 * 1024 = 1610612736. The
  // value 1e30G is beyond an int64_t and gives -1.
  for (auto& c : cases) EXPECT_EQ(ParseSizeText(c.text), c.bytes) << c.text;
  EXPECT_EQ(ParseSizeText(nullptr), UTIL_ERR_FAILED);
}

TEST(UtilTextTest, BytesHelpers) {
  const uint8_t bytes[] = {0xFF, 0x80, 0x01, 0xF0};
  EXPECT_EQ(ReadU32LE(bytes), 0xF00180FFu);  // unsigned: high bytes do not borrow
  const char hay[] = "abcabd";
  // The search has to start again inside the text: "abc" at 0 matches two letters and then fails,
  // and "abd" begins at 3.
  EXPECT_EQ(MemFind(hay, 6, "abd", 3), hay + 3);
  EXPECT_EQ(MemFind(hay, 5, "abd", 3), nullptr);  // would run past the buffer
  EXPECT_EQ(MemFind(hay, 2, "abc", 3), nullptr);
  EXPECT_EQ(Equal4Bytes("abcd", "abcd"), 1);
  EXPECT_EQ(Equal4Bytes("abcd", "abce"), 0);
  // PrintFourCC writes to standard output, lowest byte first, so 0x41 comes out as the leading A.
  // The capture must be ended by GetCapturedStdout before another one starts.
  testing::internal::CaptureStdout();
  PrintFourCC(0x34365641);  // "AV64"
  PrintFourCC(0x00004241);  // "AB", stops at the zero byte
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "AV64AB");
  char out[4];
  // Three letters and the NUL fill the 4 bytes exactly; the four letters tried below do not fit.
  EXPECT_EQ(CopyUntilDot(out, "abc.txt", sizeof out), 0);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(CopyUntilDot(out, "abcd.txt", sizeof out), UTIL_ERR_FAILED);
}

TEST(UtilTextTest, CaseConversion) {
  char text[] = "AbC-12z";
  // Only letters change; the digits and the dash pass through.
  EXPECT_EQ(ToLowerInPlace(text), 0);
  EXPECT_STREQ(text, "abc-12z");
  EXPECT_EQ(ToUpperInPlace(text), 0);
  EXPECT_STREQ(text, "ABC-12Z");
  EXPECT_EQ(ToLowerInPlace(nullptr), UTIL_ERR_FAILED);
  char out[8];
  EXPECT_EQ(ToLowerCopy("XyZ", out, sizeof out), 0);
  EXPECT_STREQ(out, "xyz");
  EXPECT_EQ(ToUpperCopy("rorir.ipcam", out, sizeof out), UTIL_ERR_FAILED);  // 12 bytes do not fit in 8
  EXPECT_EQ(ToUpperCopy(nullptr, out, sizeof out), UTIL_ERR_FAILED);
  char big[64];
  EXPECT_EQ(ToUpperCopy("rorir.ipcam", big, sizeof big), 0);
  EXPECT_STREQ(big, "RORIR.IPCAM");
}

TEST(UtilTextTest, ReplaceAll) {
  char out[64];
  EXPECT_EQ(ReplaceAll("a\r\nb\r\n", out, "\r\n", "\n", sizeof out), 0);
  EXPECT_STREQ(out, "a\nb\n");
  // The first two letters become b and the search goes on behind them, so the third a has no
  // partner and stays.
  EXPECT_EQ(ReplaceAll("aaa", out, "aa", "b", sizeof out), 0);  // left to right, not overlapping
  EXPECT_STREQ(out, "ba");
  // The pattern is the four characters backslash, r, backslash, n as typed text, not a carriage
  // return and line feed.
  EXPECT_EQ(ReplaceAll("x\\r\\ny", out, "\\r\\n", "\n", sizeof out), 0);
  EXPECT_STREQ(out, "x\ny");
  // The result would be 1 + 10 + 1 = 12 characters, far over the 8 bytes.
  EXPECT_EQ(ReplaceAll("abc", out, "b", "0123456789", 8), UTIL_ERR_FAILED);
  EXPECT_EQ(ReplaceAll(nullptr, out, "a", "b", sizeof out), UTIL_ERR_FAILED);
  // An empty pattern matches at each position without moving on, so it is refused.
  EXPECT_EQ(ReplaceAll("abc", out, "", "b", sizeof out), UTIL_ERR_FAILED);
}

TEST(UtilTextTest, InsertSeparatorEvery) {
  struct {
    const char* text;
    const char* sep;
    int every;
    size_t size;
    int32_t rc;
    const char* out;
  } cases[] = {{"abcdef", "-", 2, 16, 0, "ab-cd-ef"}, {"abcdefg", "-", 2, 16, 0, "ab-cd-ef-g"},
               {"abc", "-", 0, 16, 0, "abc"},         {"abcdef", "-", 2, 9, 0, "ab-cd-ef"},
               {"abcdef", "-", 2, 8, -1, nullptr},    {"abc", ":", 1, 16, 0, "a:b:c"},
               {"", "-", 2, 1, 0, ""}};
  for (auto& c : cases) {
    char out[16];
    // A separator goes between groups and never after the last one: "abcdef" by twos is 8
    // characters and needs 9 bytes with the NUL, so size 9 works and 8 fails. A group length of 0
    // inserts nothing.
    EXPECT_EQ(InsertSeparatorEvery(c.text, c.sep, c.every, out, c.size), c.rc) << c.text;
    // Rows with a null out expect a refusal, and nothing is claimed about the buffer then.
    if (c.out) {
      EXPECT_STREQ(out, c.out);
    }
  }
  char out[4];
  EXPECT_EQ(InsertSeparatorEvery("a", "-", 1, out, 0), UTIL_ERR_FAILED);
}

TEST(UtilTextTest, FormatSizeText) {
  struct {
    int64_t bytes;
    const char* out;
  } cases[] = {{0, "0B"}, {1023, "1023B"}, {1536, "1.50KB"}, {1048576, "1.00MB"},
               {1073741823, "1024.00MB"}, {1073741824, "1.00GB"}, {5368709120LL, "5.00GB"}};
  for (auto& c : cases) {
    char out[32];
    // The unit is picked before rounding: 1073741823 is one byte short of a gigabyte, so it stays
    // in MB and rounds to 1024.00MB.
    EXPECT_EQ(FormatSizeText(c.bytes, out, sizeof out), 0);
    EXPECT_STREQ(out, c.out);
  }
  char small[4];
  // "1.50KB" needs 7 bytes with its NUL.
  EXPECT_EQ(FormatSizeText(1536, small, sizeof small), UTIL_ERR_FAILED);
}

}  // namespace
