#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/device/field_codec.h"

namespace {

// Stored blocks are hexadecimal text of twice the block's size; any case of
// the letters decodes, and any other byte anywhere refuses the whole text
// with the block left as it was.
TEST(StoredBlockFromHexTest, DecodesEveryDigitInEitherCase) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"00", {0x00}},
      {"ff", {0xff}},
      {"FF", {0xff}},
      {"0123456789abcdef", {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}},
      {"0123456789ABCDEF", {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}},
      {"fEdCbA9876543210", {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}},
      {"7a9B", {0x7a, 0x9b}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block(c.bytes.size(), 0x5a);
    EXPECT_EQ(0, StoredBlockFromHex(c.text, strlen(c.text), block.data(), block.size(), "test")) << c.text;
    EXPECT_EQ(c.bytes, block) << c.text;
  }
}

TEST(StoredBlockFromHexTest, AnyOtherByteAnywhereLeavesTheBlockUntouched) {
  const char bad[] = {'g', 'G', 'x', ' ', '/', ':', '@', '`', '\0', '-', '\x80', '\xff'};
  const std::string good = "0123456789abcdefABCDEF0011223344";
  for (char b : bad) {
    for (size_t at = 0; at < good.size(); at++) {
      std::string text = good;
      text[at] = b;
      std::vector<uint8_t> block(good.size() / 2, 0x5a);
      EXPECT_EQ(-1, StoredBlockFromHex(text.data(), text.size(), block.data(), block.size(), "test"))
          << (int)(unsigned char)b << " at " << at;
      EXPECT_EQ(std::vector<uint8_t>(good.size() / 2, 0x5a), block) << (int)(unsigned char)b << " at " << at;
    }
  }
}

// Every byte value at every place of a text long enough to be read both
// many digits at a time and one by one at its end: only the 22 digits pass.
TEST(StoredBlockFromHexTest, EveryByteValueAtEveryPlace) {
  const std::string good = "00112233445566778899aAbBcCdDeEfF0123456789ABCDEFabcdef0f";  // 56 digits
  std::vector<uint8_t> want(good.size() / 2);
  ASSERT_EQ(0, StoredBlockFromHex(good.data(), good.size(), want.data(), want.size(), "test"));
  EXPECT_EQ(0xaa, want[10]);
  EXPECT_EQ(0x0f, want[27]);
  const std::string digits = "0123456789abcdefABCDEF";
  for (int b = 0; b < 256; b++) {
    const bool digit = b != 0 && digits.find((char)b) != std::string::npos;
    for (size_t at = 0; at < good.size(); at++) {
      std::string text = good;
      text[at] = (char)b;
      std::vector<uint8_t> block(want.size(), 0x5a);
      const int32_t r = StoredBlockFromHex(text.data(), text.size(), block.data(), block.size(), "test");
      if (!digit) {
        ASSERT_EQ(-1, r) << b << " at " << at;
        ASSERT_EQ(std::vector<uint8_t>(want.size(), 0x5a), block) << b << " at " << at;
        continue;
      }
      ASSERT_EQ(0, r) << b << " at " << at;
      std::vector<uint8_t> expect = want;
      const int v = b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10;
      uint8_t& byte = expect[at / 2];
      byte = (at % 2 == 0) ? (uint8_t)((v << 4) | (byte & 0x0F)) : (uint8_t)((byte & 0xF0) | v);
      ASSERT_EQ(expect, block) << b << " at " << at;
    }
  }
}

TEST(StoredBlockFromHexTest, ALengthOtherThanTheBlocksIsRefused) {
  uint8_t block[4] = {1, 2, 3, 4};
  EXPECT_EQ(-1, StoredBlockFromHex("00112233aa", 10, block, sizeof(block), "test"));
  EXPECT_EQ(-1, StoredBlockFromHex("001122", 6, block, sizeof(block), "test"));
  const uint8_t same[4] = {1, 2, 3, 4};
  EXPECT_EQ(0, memcmp(same, block, sizeof(block)));
  EXPECT_EQ(STORED_BLOCK_EMPTY, StoredBlockFromHex(nullptr, 0, block, sizeof(block), "test"));
}

}  // namespace
