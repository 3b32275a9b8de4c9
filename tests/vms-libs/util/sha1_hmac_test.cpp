#include <gtest/gtest.h>

#include "vms-libs/util/sha1_hmac.h"

#include <string.h>

#include <string>

namespace {

TEST(Sha1, PublishedVectors) {
  const char* const v[][2] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (auto& c : v) {
    char hex[41];
    ASSERT_EQ(0, Sha1Hex(hex, c[0], static_cast<int32_t>(strlen(c[0]))));
    EXPECT_STREQ(c[1], hex) << c[0];
  }
}

// RFC 2202 section 3 (every case whose key and data hold no zero byte, i.e. all).
TEST(HmacSha1, Rfc2202Cases) {
  std::string key4;
  for (int i = 1; i <= 25; i++) key4.push_back(static_cast<char>(i));
  struct Case {
    std::string key, data;
    const char* mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  int n = 1;
  for (auto& c : cases) {
    char hex[41];
    EXPECT_EQ(40, HmacSha1Hex(hex, c.key.c_str(), c.data.c_str())) << "case " << n;
    EXPECT_STREQ(c.mac, hex) << "case " << n;
    n++;
  }
}

TEST(HmacSha1, EmptyKeyAndNullArguments) {
  char hex[41];
  // HMAC-SHA1 with an empty key over an empty text (widely published value).
  EXPECT_EQ(40, HmacSha1Hex(hex, "", ""));
  EXPECT_STREQ("fbdb1d1b18aa6c08324b7d64b71fb76370690e1d", hex);
  EXPECT_EQ(0, HmacSha1Hex(hex, nullptr, "x"));
  EXPECT_STREQ("", hex);
}

}  // namespace
