/*
 * Pins down how texts are copied into buffers of fixed size. The cutting copies end on a UTF-8
 * character boundary and answer UTIL_TEXT_CUT, while UtilCopyWholeText gives either the whole text
 * or an empty one. A null source counts as an empty text, but a null or zero-sized target is an
 * error and stays untouched.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/util_text_copy.h"

#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

struct CopyCase {
  const char* text;
  // The size includes the ending NUL, so 8 leaves room for 7 bytes. With "abcdef" and a two-byte
  // é, the seventh byte would be half a character, so the cut moves back to 6.
  size_t size;
  const char* expected;
  int32_t rc;
};

TEST(UtilTextCopyTest, CutsOnlyBetweenCharacters) {
  const CopyCase cases[] = {
      {"abc", 8, "abc", 0},
      {"abcdefg", 8, "abcdefg", 0},                                        // exact fit
      {"abcdefgh", 8, "abcdefg", UTIL_TEXT_CUT},                           // one byte over
      {"abcdef\xC3\xA9", 8, "abcdef", UTIL_TEXT_CUT},                      // cut inside é
      {"abcde\xC3\xA9", 8, "abcde\xC3\xA9", 0},                            // é ends at the fit
      {"abcde\xC3\xA9z", 8, "abcde\xC3\xA9", UTIL_TEXT_CUT},               // é fits whole
      {"ab\xE2\x82\xAC\xE2\x82\xAC", 8, "ab\xE2\x82\xAC", UTIL_TEXT_CUT},  // inside the second euro
      {"abcd\xE2\x82\xAC", 6, "abcd", UTIL_TEXT_CUT},                      // after the euro's lead byte
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 8, "\xF0\x9F\x98\x80", UTIL_TEXT_CUT},
      {"\xF0\x9F\x98\x80", 4, "", UTIL_TEXT_CUT},                          // not even one character
      {"a\x80\x80\x80\x80\x80\x80", 6, "a\x80\x80\x80\x80", UTIL_TEXT_CUT},  // not UTF-8: cut bytewise
      {"a", 1, "", UTIL_TEXT_CUT},
      {"", 4, "", 0},
      {nullptr, 4, "", 0},
  };
  for (const CopyCase& c : cases) {
    char out[16];
    // The filler makes a stray write visible: the loop below expects each byte from c.size onwards
    // to be X still.
    memset(out, 'X', sizeof(out));
    EXPECT_EQ(c.rc, UtilCopyText(out, c.size, c.text)) << (c.text ? c.text : "(null)") << " in " << c.size;
    EXPECT_STREQ(c.expected, out);
    for (size_t i = c.size; i < sizeof(out); i++) EXPECT_EQ('X', out[i]) << "written past the size";
  }
}

TEST(UtilTextCopyTest, NothingWrittenWithoutRoom) {
  char out[4] = {'X', 'X', 'X', 'X'};
  EXPECT_EQ(UTIL_ERR_FAILED, UtilCopyText(out, 0, "abc"));
  EXPECT_EQ('X', out[0]);
  EXPECT_EQ(UTIL_ERR_FAILED, UtilCopyText(nullptr, 4, "abc"));
  EXPECT_EQ(UTIL_ERR_FAILED, UtilCopyTextN(out, 0, "abc", 3));
  EXPECT_EQ('X', out[0]);
}

TEST(UtilTextCopyTest, CountedTextsStopAtTheirLengthOrANul) {
  // An unterminated field: only its own bytes are read.
  const char field[4] = {'a', 'b', 'c', 'd'};
  char out[8];
  EXPECT_EQ(0, UtilCopyTextN(out, sizeof(out), field, sizeof(field)));
  EXPECT_STREQ("abcd", out);
  // The NUL at index 3 ends the text before the count of 7 does, and this is not reported as a
  // cut.
  EXPECT_EQ(0, UtilCopyTextN(out, sizeof(out), "abc\0def", 7));
  EXPECT_STREQ("abc", out);
  const char accented[5] = {'a', 'b', 'c', '\xC3', '\xA9'};
  // Room for 4 bytes would split the é, so only the three letters remain.
  EXPECT_EQ(UTIL_TEXT_CUT, UtilCopyTextN(out, 5, accented, sizeof(accented)));
  EXPECT_STREQ("abc", out);
  EXPECT_EQ(0, UtilCopyTextN(out, sizeof(out), nullptr, 3));
  EXPECT_STREQ("", out);
  // A copy within one buffer, as a field moved to its start.
  char shift[8] = "xxabcd";
  // Source and target overlap here, at bytes 2 to 5 and 0 to 3, so the copy must cope with
  // overlapping ranges.
  EXPECT_EQ(0, UtilCopyTextN(shift, sizeof(shift), shift + 2, 4));
  EXPECT_STREQ("abcd", shift);
}

TEST(UtilTextCopyTest, WholeCopiesOrNothing) {
  char out[4];
  EXPECT_EQ(0, UtilCopyWholeText(out, sizeof(out), "abc"));  // exact fit
  EXPECT_STREQ("abc", out);
  // Four letters and the NUL need 5 bytes. The target is emptied, so the "abc" of the earlier copy
  // does not linger.
  EXPECT_EQ(UTIL_ERR_NO_FIT, UtilCopyWholeText(out, sizeof(out), "abcd"));
  EXPECT_STREQ("", out);
  EXPECT_EQ(0, UtilCopyWholeText(out, sizeof(out), nullptr));
  EXPECT_STREQ("", out);
  out[0] = 'X';
  EXPECT_EQ(UTIL_ERR_FAILED, UtilCopyWholeText(out, 0, "a"));
  EXPECT_EQ('X', out[0]);
}

TEST(UtilTextCopyTest, FitLengthOfTextsAroundTheLimit) {
  EXPECT_EQ(0u, UtilTextFitLength(nullptr, 8));
  EXPECT_EQ(3u, UtilTextFitLength("abc", 8));
  // The limit counts text bytes only, without a NUL, unlike the sizes of the copy functions: three
  // letters fit in 3.
  EXPECT_EQ(3u, UtilTextFitLength("abc", 3));
  EXPECT_EQ(2u, UtilTextFitLength("abc", 2));
  EXPECT_EQ(1u, UtilTextFitLength("a\xC3\xA9", 2));
  EXPECT_EQ(3u, UtilTextFitLength("a\xC3\xA9", 3));
  // The euro sign takes 3 bytes, so with a limit of 2 not one character fits.
  EXPECT_EQ(0u, UtilTextFitLength("\xE2\x82\xAC", 2));
}

}  // namespace
