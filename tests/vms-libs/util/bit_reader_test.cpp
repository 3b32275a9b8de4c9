#include <gtest/gtest.h>

#include "vms-libs/util/bit_reader.h"

namespace {

TEST(BitReaderTest, ReadsAcrossWordBoundaries) {
  const uint8_t data[] = {0xA5, 0x0F, 0xF0, 0x3C, 0x81, 0x42, 0x24, 0x18, 0xFF, 0, 0, 0};
  BitReader r;
  ASSERT_EQ(BitReaderInit(data, sizeof data, &r), 0);
  EXPECT_EQ(BitReaderBitsRemaining(&r), 96);
  EXPECT_EQ(BitReaderReadBits(0, &r), 0u);
  EXPECT_EQ(BitReaderReadBits(4, &r), 0xAu);
  EXPECT_EQ(BitReaderPeekBits(8, &r), 0x50u);
  EXPECT_EQ(BitReaderReadBits(8, &r), 0x50u);
  EXPECT_EQ(BitReaderReadBit(&r), 1u);
  EXPECT_EQ(BitReaderReadBits(19, &r), 0x7F03Cu);  // exactly the rest of the word
  EXPECT_EQ(BitReaderBitsRemaining(&r), 64);
  EXPECT_EQ(BitReaderReadBits(4, &r), 0x8u);
  // 32 bits straddling two words: 0x1422418F.
  EXPECT_EQ(BitReaderPeekBits(32, &r), 0x1422418Fu);
  EXPECT_EQ(BitReaderReadBits(32, &r), 0x1422418Fu);
  EXPECT_EQ(BitReaderReadBits(4, &r), 0xFu);
  EXPECT_EQ(BitReaderBitsRemaining(&r), 24);
}

TEST(BitReaderTest, SkipAlignAndFullWords) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  BitReader r;
  ASSERT_EQ(0, BitReaderInit(data, sizeof data, &r));
  EXPECT_EQ(BitReaderReadBits(32, &r), 0x12345678u);
  BitReaderSkipBits(3, &r);
  BitReaderByteAlign(&r);
  EXPECT_EQ(BitReaderReadBits(8, &r), 0xBCu);
  BitReaderByteAlign(&r);  // already aligned: nothing dropped
  EXPECT_EQ(BitReaderReadBits(16, &r), 0xDEF0u);
}

TEST(BitReaderTest, ExpGolombPrefix) {
  const uint8_t data[] = {0x18, 0x00, 0x00, 0x01};  // 0001 1000 ...
  BitReader r;
  ASSERT_EQ(0, BitReaderInit(data, sizeof data, &r));
  EXPECT_EQ(BitReaderCountLeadingZeros(&r), 3);
  EXPECT_EQ(BitReaderReadBits(3, &r), 0x4u);  // the bits after the first 1: 100
  EXPECT_EQ(BitReaderBitsRemaining(&r), 25);
}

TEST(BitReaderTest, NeverReadsPastTheData) {
  const uint8_t data[] = {0x80, 0x00};  // two bytes only: the rest reads as zeros
  BitReader r;
  ASSERT_EQ(0, BitReaderInit(data, sizeof data, &r));
  EXPECT_EQ(BitReaderReadBits(32, &r), 0x80000000u);
  EXPECT_EQ(BitReaderReadBits(32, &r), 0u);
  EXPECT_LE(BitReaderBitsRemaining(&r), 0);
  // A prefix of zeros to the end stops instead of running on.
  ASSERT_EQ(0, BitReaderInit(data + 1, 1, &r));
  EXPECT_LE(BitReaderCountLeadingZeros(&r), 32);
}

}  // namespace
