/*
 * Checks the language file, which holds one language id as a hex number in text. The parser is
 * tried on its own with odd input, then text and file are written and read back, and last come the
 * failures. The result codes matter as much as the ids, since a missing file and a file without a
 * number must give different ones.
 */
#include <gtest/gtest.h>

#include "platform/plat_language_file.h"

#include <string.h>

#include <fstream>
#include <string>

#include "platform/plat_result.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

namespace {

// A number that is too big keeps its low 16 bits: 1FFFF gives 0xFFFF and 10000 gives 0. "0x" with
// no digits after it still counts as the number 0, while "x409" does not start with a digit and is
// not found.
TEST(PlatLanguageFile, ReadsTheLeadingHexNumberWithOrWithoutItsBase) {
  struct Case {
    const char* text;
    int rc;
    uint16_t id;
  } cases[] = {
      {"0409", PLAT_OK, 1033},        {"0xC07", PLAT_OK, 3079},     {"0XC0A\n", PLAT_OK, 3082},
      {"0c07\r\n", PLAT_OK, 3079},    {"0407 German", PLAT_OK, 1031}, {"  0804", PLAT_OK, 2052},
      {"\n0x41E", PLAT_OK, 0x41E},    {"\xEF\xBB\xBF" "0x40C", PLAT_OK, 0x40C},    {"0x", PLAT_OK, 0},           {"0xzz", PLAT_OK, 0},
      {"1FFFF", PLAT_OK, 0xFFFF},     {"10000", PLAT_OK, 0},        {"FFFFFFFFFFFF", PLAT_OK, 0xFFFF},
      {"", PLAT_ERR_NOT_FOUND, 0},    {"zz", PLAT_ERR_NOT_FOUND, 0}, {"x409", PLAT_ERR_NOT_FOUND, 0},
  };
  for (const auto& c : cases) {
    // No case expects 0xBEEF, so a parse that reports success without storing an id is caught.
    uint16_t id = 0xBEEF;
    EXPECT_EQ(PlatLanguageIdParse(c.text, strlen(c.text), &id), c.rc) << c.text;
    if (c.rc == PLAT_OK) {
      EXPECT_EQ(id, c.id) << c.text;
    }
  }
  // The length bounds the reading: no terminator is needed.
  uint16_t id = 0;
  // Five characters are "0x409"; reading on to the last 9 would give 0x4099.
  EXPECT_EQ(PlatLanguageIdParse("0x4099", 5, &id), PLAT_OK);
  EXPECT_EQ(id, 0x409);
}

TEST(PlatLanguageFile, WhatTheWriterWritesTheReaderReadsForEveryLangId) {
  kit::TempDir tmp("plat-language-");
  const std::string path = tmp.Path() + "/" PLAT_LANGUAGE_FILE_NAME;
  // The counter is wider than an id: a 16-bit one would wrap from 0xFFFF to 0 and the loop would
  // not end.
  for (uint32_t langId = 0; langId <= 0xFFFF; ++langId) {
    char text[PLAT_LANGUAGE_TEXT_BYTES];
    ASSERT_EQ(PlatLanguageIdText((uint16_t)langId, text, sizeof text), PLAT_OK);
    uint16_t read = 0;
    ASSERT_EQ(PlatLanguageIdParse(text, strlen(text), &read), PLAT_OK) << text;
    ASSERT_EQ(read, langId) << text;
  }
  // The file round trip is done for a few ids, the text round trip above for all 65536.
  for (uint16_t langId : {0x0, 0x409, 0xC07, 0x41E, 0x81A, 0xFFFF}) {
    ASSERT_EQ(PlatLanguageFileWrite(path.c_str(), langId), PLAT_OK);
    uint16_t read = 0;
    ASSERT_EQ(PlatLanguageFileRead(path.c_str(), &read), PLAT_OK) << langId;
    EXPECT_EQ(read, langId);
  }
  // The written form: base and upper-case digits, nothing else.
  ASSERT_EQ(PlatLanguageFileWrite(path.c_str(), 0xC0A), PLAT_OK);
  EXPECT_EQ(kit::ReadFile(path), "0xC0A");
}

TEST(PlatLanguageFile, MissingFileAndFileWithoutNumberAreToldApart) {
  kit::TempDir tmp("plat-language-");
  const std::string path = tmp.Path() + "/" PLAT_LANGUAGE_FILE_NAME;
  // The 7 must survive both failed reads below: a failure leaves the caller's id as it was.
  uint16_t id = 7;
  EXPECT_EQ(PlatLanguageFileRead(path.c_str(), &id), PLAT_ERR_NOT_FOUND);
  // Only the start is read: a long file of text costs nothing and holds no
  // number.
  std::ofstream(path, std::ios::binary) << std::string(1 << 20, 'z');
  EXPECT_EQ(PlatLanguageFileRead(path.c_str(), &id), PLAT_ERR_FAILED);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(PlatLanguageFileWrite((tmp.Path() + "/no/such/folder/x").c_str(), 0x409), PLAT_ERR_FAILED);
  // "0xC0A" takes six bytes with its NUL.
  char small[4];
  EXPECT_EQ(PlatLanguageIdText(0xC0A, small, sizeof small), PLAT_ERR_NO_ROOM);
}

}  // namespace
