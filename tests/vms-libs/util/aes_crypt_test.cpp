/*
 * Checks AES encryption and decryption, in one call and as a stream, against published vectors and
 * against refused arguments. Bytes and Hex convert between hex text and raw strings, and Context
 * builds the settings shared by the tests, with one fixed 16-byte key. Failures show up twice, as
 * a negative result and as a line on standard output, so several tests capture the output and
 * compare it. Captured text gathers over several calls, which makes the order of those calls part
 * of the expectation.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/aes_crypt.h"

#include <string.h>

#include <string>

#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/util_result.h"

namespace {

// Two hex digits give one byte, so the text needs an even number of digits.
std::string Bytes(const char* hex) {
  std::string s(strlen(hex) / 2, '\0');
  HexDecode(hex, static_cast<int32_t>(strlen(hex)), &s[0]);
  return s;
}

std::string Hex(const std::string& b) {
  // The extra byte leaves room for a terminator, and the resize below drops it again.
  std::string s(b.size() * 2 + 1, '\0');
  HexEncode(b.data(), static_cast<int32_t>(b.size()), &s[0]);
  s.resize(b.size() * 2);
  return s;
}

AesContext Context(int32_t mode, int32_t padding, const char* ivHex) {
  AesContext c;
  // Clearing first gives the fields not set below a defined value.
  memset(&c, 0, sizeof c);
  memcpy(c.key, Bytes("2b7e151628aed2a6abf7158809cf4f3c").data(), 16);
  memcpy(c.iv, Bytes(ivHex).data(), 16);
  c.mode = mode;
  c.padding = padding;
  return c;
}

// NIST SP 800-38A appendix F, AES-128, four blocks each.
const char kPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char kIv[] = "000102030405060708090a0b0c0d0e0f";
// One row per mode, with the IV and expected ciphertext as hex. CTR brings its own starting
// counter block; the other modes share kIv.
struct Vector {
  int32_t mode;
  const char* iv;
  const char* cipher;
} const kVectors[] = {
    {AES_MODE_ECB, kIv,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {AES_MODE_CBC, kIv,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {AES_MODE_CFB128, kIv,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {AES_MODE_OFB, kIv,
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
    {AES_MODE_CTR, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
};

TEST(AesCrypt, Sp800_38aVectorsAllModes) {
  const std::string plain = Bytes(kPlain);
  for (const Vector& v : kVectors) {
    AesContext c = Context(v.mode, AES_PADDING_NONE, v.iv);
    // The 16 spare bytes leave room for one more block than the 64 bytes of data.
    unsigned char out[64 + 16], back[64 + 16];
    ASSERT_EQ(64, AesEncrypt(&c, plain.data(), 64, out)) << v.mode;
    EXPECT_EQ(v.cipher, Hex(std::string(reinterpret_cast<char*>(out), 64))) << v.mode;
    ASSERT_EQ(64, AesDecrypt(&c, out, 64, back));
    EXPECT_EQ(0, memcmp(back, plain.data(), 64));
  }
}

TEST(AesCrypt, StreamDecryptFedInPieces) {
  const std::string plain = Bytes(kPlain);
  for (const Vector& v : kVectors) {
    AesContext c = Context(v.mode, AES_PADDING_NONE, v.iv);
    const std::string cipher = Bytes(v.cipher);
    AesDecryptStream s;
    ASSERT_EQ(0, AesDecryptStreamInit(&c, &s));
    std::string got;
    // Pieces of 7 bytes do not line up with 16-byte blocks, so the stream has to carry partial
    // blocks between calls. 64 bytes make nine pieces of 7 and a last one of 1.
    for (size_t pos = 0; pos < cipher.size(); pos += 7) {
      size_t n = std::min<size_t>(7, cipher.size() - pos);
      // One update can return more than it was given, because bytes held back earlier may complete
      // a block; hence 16 bytes on top of the piece.
      unsigned char out[7 + 16];
      int32_t m = AesDecryptStreamUpdate(cipher.data() + pos, static_cast<int32_t>(n), out, &s);
      ASSERT_GE(m, 0);
      got.append(reinterpret_cast<char*>(out), m);
    }
    unsigned char tail[16];
    // Final hands out whatever is still held back, so its bytes belong at the end of the result.
    int32_t m = AesDecryptStreamFinal(tail, &s);
    ASSERT_GE(m, 0);
    got.append(reinterpret_cast<char*>(tail), m);
    EXPECT_EQ(plain, got) << v.mode;
    EXPECT_EQ(0, AesDecryptStreamFree(&s));
    // Free also clears the pointer, so the stream does not keep a stale context.
    EXPECT_EQ(nullptr, s.cipherContext);
  }
}

TEST(AesCrypt, CbcWithBlockPaddingAddsAWholeBlock) {
  AesContext c = Context(AES_MODE_CBC, AES_PADDING_PKCS7, kIv);
  const std::string plain = Bytes(kPlain).substr(0, 16);
  unsigned char out[32 + 16], back[48];
  // PKCS7 adds at least one byte, so input that already fills a block grows by a whole one: 16
  // becomes 32.
  ASSERT_EQ(32, AesEncrypt(&c, plain.data(), 16, out));
  // Padding comes after the data and leaves the first block equal to the one in the CBC vector.
  EXPECT_EQ(0, memcmp(out, Bytes(kVectors[1].cipher).data(), 16));
  ASSERT_EQ(16, AesDecrypt(&c, out, 32, back));
  EXPECT_EQ(0, memcmp(back, plain.data(), 16));
  // A corrupted last block fails the padding check.
  out[31] ^= 0x5a;
  testing::internal::CaptureStdout();
  EXPECT_EQ(UTIL_ERR_FAILED, AesDecrypt(&c, out, 32, back));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("EVP_DecryptFinal_ex AES failed"));
}

TEST(AesCrypt, PaddingKindsAndRefusals) {
  const std::string plain(20, 'p');
  unsigned char out[64];
  // Each row gives the padding kind as a number, the expected result and the exact output. 20
  // bytes is no multiple of 16: ECB without usable padding fails on it, while CTR works as a
  // stream and returns 20. Kind 7 is refused for 20 bytes but passes for 16, as the kind is only
  // looked at when the last block is incomplete.
  struct {
    const char* what;
    int32_t mode, padding, length;
    int32_t rc;
    const char* line;
  } cases[] = {
      {"ECB no padding, 20 bytes", AES_MODE_ECB, 1, 20, -1, "EVP_EncryptFinal_ex AES failed\n"},
      {"CTR no padding, 20 bytes", AES_MODE_CTR, 1, 20, 20, ""},
      {"CTR kind 3, 20 bytes", AES_MODE_CTR, 3, 20, 20, ""},
      {"ECB kind 2, 20 bytes", AES_MODE_ECB, 2, 20, -1, "EVP_EncryptFinal_ex AES failed\n"},
      {"ECB kind 7, 20 bytes", AES_MODE_ECB, 7, 20, -1, "AES encrypt unknown padding\n"},
      {"ECB kind 7, 16 bytes", AES_MODE_ECB, 7, 16, 16, ""},
      {"mode 5", 5, 0, 16, -1, "AES invalid mode\n"},
      {"length 0", AES_MODE_CBC, 0, 0, -1, "AES encrypt invalid parameter\n"},
  };
  for (auto& c : cases) {
    AesContext ctx = Context(c.mode, c.padding, kIv);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.rc, AesEncrypt(&ctx, plain.data(), c.length, out)) << c.what;
    EXPECT_EQ(c.line, testing::internal::GetCapturedStdout()) << c.what;
  }

  AesContext noKey = Context(AES_MODE_CBC, 0, kIv);
  // A key whose first byte is zero is refused as an invalid parameter, even though the other bytes
  // are set.
  noKey.key[0] = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(UTIL_ERR_FAILED, AesEncrypt(&noKey, plain.data(), 16, out));
  EXPECT_EQ("AES encrypt invalid parameter\n", testing::internal::GetCapturedStdout());

  // Decryption refuses kinds above 4 after the work, and bad arguments.
  AesContext k5 = Context(AES_MODE_CTR, 5, kIv);
  testing::internal::CaptureStdout();
  EXPECT_EQ(UTIL_ERR_FAILED, AesDecrypt(&k5, plain.data(), 20, out));
  // The missing input is caught by the argument check, so this call prints a different line from
  // the one before.
  EXPECT_EQ(UTIL_ERR_FAILED, AesDecrypt(&k5, nullptr, 20, out));
  EXPECT_EQ("AES decrypt unknown padding\nAES decrypt Invalid data parameter\n",
            testing::internal::GetCapturedStdout());

  EXPECT_EQ(20, AesDecryptCheckPadding(4, plain.data(), 20));
  // Encryption accepts kind 0 for whole blocks, while decryption below refuses the same kind and
  // length.
  EXPECT_EQ(32, AesEncryptCheckPadding(0, plain.data(), 32));
  testing::internal::CaptureStdout();
  EXPECT_EQ(UTIL_ERR_FAILED, AesDecryptCheckPadding(0, plain.data(), 32));
  EXPECT_EQ(UTIL_ERR_FAILED, AesDecryptStreamInit(&k5, nullptr));
  AesContext bad = Context(9, 0, kIv);
  AesDecryptStream s;
  EXPECT_EQ(UTIL_ERR_FAILED, AesDecryptStreamInit(&bad, &s));
  EXPECT_EQ("AES decrypt unknown padding\nAES decrypt Invalid parameter\nAES invalid mode\n",
            testing::internal::GetCapturedStdout());
}

}  // namespace
