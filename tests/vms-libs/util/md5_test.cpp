/*
 * Checks MD5 digests taken in one call, in streamed pieces and from a file. Streaming runs
 * MD5Init, any number of MD5Update calls and then MD5Final, which ends the context.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/md5.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

// RFC 1321 appendix A.5.
const char* const kSuite[][2] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321Suite) {
  for (auto& v : kSuite) {
    // 16 bytes make 32 hex digits, plus the terminator.
    char hex[33];
    ASSERT_EQ(0, Md5Hex(v[0], static_cast<int32_t>(strlen(v[0])), hex));
    EXPECT_STREQ(v[1], hex) << '"' << v[0] << '"';
  }
}

TEST(Md5, StreamedUpdatesEqualOneShot) {
  // A million 'a' fed in uneven pieces that straddle the 64-byte blocks.
  std::string chunk(997, 'a');
  Md5Context ctx;
  ASSERT_EQ(0, MD5Init(&ctx));
  size_t fed = 0;
  while (fed < 1000000) {
    // 1003 full pieces make 999991 bytes, so the last one is cut to 9. Since 997 is not a multiple
    // of 64, partial blocks have to be carried from one update to the next.
    size_t n = std::min(chunk.size(), 1000000 - fed);
    ASSERT_EQ(0, MD5Update(&ctx, chunk.data(), static_cast<uint32_t>(n)));
    fed += n;
  }
  unsigned char d[16];
  ASSERT_EQ(0, MD5Final(d, &ctx));
  // MD5Final clears this pointer and leaves the digest both in the caller's array and in the
  // context. An update after that is refused until the context is set up again.
  EXPECT_EQ(nullptr, ctx.evp);
  EXPECT_EQ(0, memcmp(d, ctx.digest, 16));
  const unsigned char want[16] = {0x77, 0x07, 0xd6, 0xae, 0x4e, 0x02, 0x7c, 0x70,
                                  0xee, 0xa2, 0xa9, 0x35, 0xc2, 0x29, 0x6f, 0x21};
  EXPECT_EQ(0, memcmp(want, d, 16));
  EXPECT_EQ(UTIL_ERR_FAILED, MD5Update(&ctx, "x", 1)) << "finished context";
}

TEST(Md5, FileDigestAndMissingFile) {
  kit::TempDir tmp("orvex-md5-");
  std::string file = tmp.Path() + "/body";
  const char* path = file.c_str();
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  std::string body(3000, '\0');
  // The values repeat every 256 bytes and include NULs, so a digest that stopped at a NUL or
  // treated the body as text would differ.
  for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>(i);
  ASSERT_EQ(static_cast<ssize_t>(body.size()), write(fd, body.data(), body.size()));
  close(fd);
  char fileHex[33], memHex[33];
  ASSERT_EQ(0, Md5FileHex(path, fileHex));
  ASSERT_EQ(0, Md5Hex(body.data(), static_cast<int32_t>(body.size()), memHex));
  EXPECT_STREQ(memHex, fileHex);
  // Removing the file makes the same path a missing one. The failed call must leave the caller's
  // buffer as it was.
  unlink(path);
  char untouched[33] = "unchanged";
  EXPECT_EQ(UTIL_ERR_FAILED, Md5FileHex(path, untouched));
  EXPECT_STREQ("unchanged", untouched);
}

}  // namespace
