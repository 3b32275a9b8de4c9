#include <gtest/gtest.h>

#include "vms-libs/util/crc.h"

#include "vms-libs/util/util_result.h"

namespace {

TEST(Crc, CheckValuesOfTheCatalogue) {
  EXPECT_EQ(0xBB3D, Crc16("123456789", 9));
  EXPECT_EQ(0xCBF43926u, Crc32("123456789", 9));
  EXPECT_EQ(0, Crc16("", 0));
  EXPECT_EQ(0u, Crc32("", 0));
  // "The quick brown fox jumps over the lazy dog", a widely published CRC-32.
  EXPECT_EQ(0x414FA339u, Crc32("The quick brown fox jumps over the lazy dog", 43));
}

TEST(Crc, RunningCrc16EqualsOneShot) {
  uint16_t crc = 0xFFFF;
  ASSERT_EQ(0, Crc16Init(&crc));
  EXPECT_EQ(0, crc);
  Crc16Update(&crc, "1234", 4);
  Crc16Update(&crc, "", 0);
  Crc16Update(&crc, "56789", 5);
  EXPECT_EQ(0xBB3D, Crc16Value(&crc));
  EXPECT_EQ(UTIL_ERR_FAILED, Crc16Init(nullptr));
}

}  // namespace
