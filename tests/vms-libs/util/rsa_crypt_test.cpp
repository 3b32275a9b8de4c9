#include <gtest/gtest.h>

#include "vms-libs/util/rsa_crypt.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/kit/read_file.h"
#include "tests/kit/rsa_key_pair.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

using KeyPair = kit::PemKeyPair;

// The Base64 body of a PEM text, without boundaries and line feeds.
std::string Bare(const std::string& pem) {
  std::string out;
  size_t pos = 0;
  while (pos < pem.size()) {
    size_t eol = pem.find('\n', pos);
    if (eol == std::string::npos) eol = pem.size();
    std::string line = pem.substr(pos, eol - pos);
    if (line.rfind("-----", 0) != 0) out += line;
    pos = eol + 1;
  }
  return out;
}

using kit::ReadFile;

void WriteFile(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

class RsaCrypt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new KeyPair(kit::MakeRsaKeyPair(1024));
    other_ = new KeyPair(kit::MakeRsaKeyPair(1024));
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_;
  }
  static KeyPair* keys_;
  static KeyPair* other_;
};
KeyPair* RsaCrypt::keys_ = nullptr;
KeyPair* RsaCrypt::other_ = nullptr;

TEST_F(RsaCrypt, RoundTripWithPemAndBareKeys) {
  ASSERT_FALSE(keys_->publicPem.empty());
  const std::string pubs[] = {keys_->publicPem, Bare(keys_->publicPem)};
  const std::string privs[] = {keys_->privatePem, Bare(keys_->privatePem)};
  std::string msg;
  for (int i = 0; i < 117; i++) msg.push_back(static_cast<char>(i * 13 + 1));
  for (size_t len : {size_t(1), size_t(16), size_t(117)}) {
    for (const std::string& pub : pubs) {
      for (const std::string& priv : privs) {
        char b64[200];
        ASSERT_EQ(172, RsaPublicEncrypt(pub.c_str(), msg.data(), static_cast<int32_t>(len), b64));
        EXPECT_EQ(172u, strlen(b64));
        unsigned char plain[128];
        ASSERT_EQ(static_cast<int32_t>(len), RsaPrivateDecrypt(priv.c_str(), b64, 172, plain));
        EXPECT_EQ(0, memcmp(plain, msg.data(), len));
      }
    }
  }
  // Random padding: two encryptions of the same bytes differ.
  char a[200], b[200];
  RsaPublicEncrypt(keys_->publicPem.c_str(), "same", 4, a);
  RsaPublicEncrypt(keys_->publicPem.c_str(), "same", 4, b);
  EXPECT_STRNE(a, b);
}

TEST_F(RsaCrypt, LimitsAndFailuresPrintTheirLine) {
  const char* pub = keys_->publicPem.c_str();
  const char* priv = keys_->privatePem.c_str();
  std::string msg(118, 'm');
  char b64[200];
  unsigned char plain[128];
  strcpy(b64, "stale");

  struct Case {
    const char* what;
    std::function<int32_t()> call;
    const char* line;
  } cases[] = {
      {"118 bytes", [&] { return RsaPublicEncrypt(pub, msg.data(), 118, b64); }, "Invalid parameter\n"},
      {"0 bytes", [&] { return RsaPublicEncrypt(pub, msg.data(), 0, b64); }, "Invalid parameter\n"},
      {"null key", [&] { return RsaPublicEncrypt(nullptr, "x", 1, b64); }, "Invalid parameter\n"},
      {"174 chars", [&] { return RsaPrivateDecrypt(priv, std::string(174, 'A').c_str(), 174, plain); },
       "Invalid parameter\n"},
      {"bad base64", [&] { return RsaPrivateDecrypt(priv, "A!!A", 4, plain); }, "Failed to decode block\n"},
      {"junk public key", [&] { return RsaPublicEncrypt("bm90IGEga2V5", "x", 1, b64); },
       "Failed to load public key\n"},
      {"cut private body as public", [&] { return RsaPublicEncrypt(Bare(keys_->privatePem).substr(0, 500).c_str(), "x", 1, b64); },
       "Failed to load public key\n"},
      {"junk private key", [&] { return RsaPrivateDecrypt("bm90IGEga2V5", "AAAA", 4, plain); },
       "Failed to load private key\n"},
  };
  for (auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, c.call()) << c.what;
    EXPECT_EQ(c.line, testing::internal::GetCapturedStdout()) << c.what;
  }
  EXPECT_STREQ("", b64) << "output left empty on failure";

  EXPECT_EQ(172, RsaPublicEncrypt(pub, msg.data(), 117, b64));
  // The wrong private key cannot decrypt the block.
  testing::internal::CaptureStdout();
  EXPECT_GT(0, RsaPrivateDecrypt(other_->privatePem.c_str(), b64, 172, plain));
  EXPECT_EQ("Failed private decrypt\n", testing::internal::GetCapturedStdout());
}

TEST_F(RsaCrypt, KeysAboveTheBlockSizeAreRefused) {
  KeyPair big = kit::MakeRsaKeyPair(1032);  // 129-byte blocks
  char b64[400];
  testing::internal::CaptureStdout();
  EXPECT_EQ(UTIL_ERR_FAILED, RsaPublicEncrypt(big.publicPem.c_str(), "x", 1, b64));
  EXPECT_EQ("Failed to load public key\n", testing::internal::GetCapturedStdout());
}

TEST_F(RsaCrypt, MakeRsaKeyPemWrapsIn64CharacterLines) {
  std::string bare(150, 'Q');
  char out[400];
  ASSERT_EQ(0, MakeRsaKeyPem(1, bare.c_str(), out));
  EXPECT_EQ("-----BEGIN PUBLIC KEY-----\n" + std::string(64, 'Q') + "\n" + std::string(64, 'Q') + "\n" +
                std::string(22, 'Q') + "\n-----END PUBLIC KEY-----",
            std::string(out));
  ASSERT_EQ(0, MakeRsaKeyPem(0, "AB", out));
  EXPECT_STREQ("-----BEGIN PRIVATE KEY-----\nAB\n-----END PRIVATE KEY-----", out);
  EXPECT_EQ(UTIL_ERR_FAILED, MakeRsaKeyPem(1, nullptr, out));
  // Wrapping the bare body of a generated key gives back a PEM OpenSSL reads.
  std::string body = Bare(keys_->publicPem);
  ASSERT_EQ(0, MakeRsaKeyPem(1, body.c_str(), out));
  EXPECT_EQ(keys_->publicPem, std::string(out) + "\n");
}

// The command-line tool and this unit read each other's cipher blocks.
TEST_F(RsaCrypt, AgreesWithOpensslPkeyutl) {
  if (system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
  kit::TempDir tmp("rsa_crypt_test_");
  const std::string& d = tmp.Path();
  WriteFile(d + "/pub.pem", keys_->publicPem);
  WriteFile(d + "/priv.pem", keys_->privatePem);

  // Ours -> openssl.
  const std::string secret = "user:pa55word!";
  char b64[200];
  ASSERT_EQ(172, RsaPublicEncrypt(Bare(keys_->publicPem).c_str(), secret.data(), static_cast<int32_t>(secret.size()), b64));
  unsigned char block[130];
  ASSERT_EQ(129, EVP_DecodeBlock(block, reinterpret_cast<unsigned char*>(b64), 172));
  WriteFile(d + "/c1.bin", std::string(reinterpret_cast<char*>(block), 128));
  std::string cmd = "openssl pkeyutl -decrypt -inkey " + d + "/priv.pem -pkeyopt rsa_padding_mode:pkcs1 -in " + d +
                    "/c1.bin -out " + d + "/p1.bin 2>/dev/null";
  ASSERT_EQ(0, system(cmd.c_str()));
  EXPECT_EQ(secret, ReadFile(d + "/p1.bin"));

  // openssl -> ours.
  WriteFile(d + "/p2.bin", secret);
  cmd = "openssl pkeyutl -encrypt -pubin -inkey " + d + "/pub.pem -pkeyopt rsa_padding_mode:pkcs1 -in " + d +
        "/p2.bin -out " + d + "/c2.bin 2>/dev/null";
  ASSERT_EQ(0, system(cmd.c_str()));
  std::string c2 = ReadFile(d + "/c2.bin");
  ASSERT_EQ(128u, c2.size());
  char c2b64[200];
  ASSERT_EQ(172, EVP_EncodeBlock(reinterpret_cast<unsigned char*>(c2b64),
                                 reinterpret_cast<const unsigned char*>(c2.data()), 128));
  unsigned char plain[128];
  ASSERT_EQ(static_cast<int32_t>(secret.size()), RsaPrivateDecrypt(keys_->privatePem.c_str(), c2b64, 172, plain));
  EXPECT_EQ(secret, std::string(reinterpret_cast<char*>(plain), secret.size()));
}

}  // namespace
