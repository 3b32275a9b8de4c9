/*
 * Checks how the RSA key pair for the nvram store is made, kept in a file and chosen. Loading from
 * a folder creates the file on first use and returns the same pair afterwards, while a file that
 * cannot be used is an error and stays as it is. A configured pair takes precedence over the
 * folder. Each test works in its own temporary folder, with the output buffers held by the
 * fixture.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/nvram_key_pair.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/kit/temp_dir.h"
#include "vms-libs/util/rsa_crypt.h"

namespace {

class NvramKeyPairTest : public ::testing::Test {
 protected:
  void SetUp() override { file = dir + "/" + NVRAM_KEY_FILE_NAME; }
  // Members are initialised in the order of declaration, so tmp_ has to stay above dir, which
  // reads its path.
  kit::TempDir tmp_{"nvramkey-"};
  std::string dir = tmp_.Path();
  std::string file;
  char pub[NVRAM_PUBLIC_KEY_SIZE];
  char priv[NVRAM_PRIVATE_KEY_SIZE];
};

TEST_F(NvramKeyPairTest, FirstStartMakesAUserOnlyPairThatLaterStartsReuse) {
  std::string folder = dir + "/data";  // made when missing
  ASSERT_EQ(NvramKeyPairLoadOrCreate(folder.c_str(), pub, sizeof(pub), priv, sizeof(priv)), 0);
  std::string path = folder + "/" + NVRAM_KEY_FILE_NAME;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(NvramKeyPairMatches(pub, priv));
  // 1024 bits: one cipher block is 172 Base64 characters.
  char cipher[RSA_CIPHER_BASE64_MAX + 1];
  // The length 2 takes in the terminator of "x". A 1024-bit block is 128 bytes, which Base64 turns
  // into 43 groups of 4 characters.
  EXPECT_EQ(RsaPublicEncrypt(pub, "x", 2, cipher), 172);

  char pub2[NVRAM_PUBLIC_KEY_SIZE];
  char priv2[NVRAM_PRIVATE_KEY_SIZE];
  // Widens the mode on purpose, so that the second load has something to narrow.
  chmod(path.c_str(), 0644);
  ASSERT_EQ(NvramKeyPairLoadOrCreate(folder.c_str(), pub2, sizeof(pub2), priv2, sizeof(priv2)), 0);
  EXPECT_STREQ(pub, pub2);
  EXPECT_STREQ(priv, priv2);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // narrowed again
  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST_F(NvramKeyPairTest, UnusableFileIsRefusedNotReplaced) {
  { std::ofstream(file) << "-----BEGIN PUBLIC KEY-----\ngarbage\n-----END PUBLIC KEY-----\n"; }
  EXPECT_EQ(NvramKeyPairLoadOrCreate(dir.c_str(), pub, sizeof(pub), priv, sizeof(priv)), -1);
  std::ifstream in(file);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "-----BEGIN PUBLIC KEY-----");
  // Two pairs mixed up do not match either.
  char p1[NVRAM_PUBLIC_KEY_SIZE], k1[NVRAM_PRIVATE_KEY_SIZE];
  char p2[NVRAM_PUBLIC_KEY_SIZE], k2[NVRAM_PRIVATE_KEY_SIZE];
  ASSERT_EQ(NvramKeyPairGenerate(p1, sizeof(p1), k1, sizeof(k1)), 0);
  ASSERT_EQ(NvramKeyPairGenerate(p2, sizeof(p2), k2, sizeof(k2)), 0);
  EXPECT_FALSE(NvramKeyPairMatches(p1, k2));
  { std::ofstream(file, std::ios::trunc) << p1 << k2; }
  // Both halves are well-formed here but come from different pairs, so loading has to check that
  // they belong together and not just that each one parses.
  EXPECT_EQ(NvramKeyPairLoadOrCreate(dir.c_str(), pub, sizeof(pub), priv, sizeof(priv)), -1);
}

TEST_F(NvramKeyPairTest, ConfiguredPairWinsAndNothingIsWritten) {
  char p1[NVRAM_PUBLIC_KEY_SIZE], k1[NVRAM_PRIVATE_KEY_SIZE];
  ASSERT_EQ(NvramKeyPairGenerate(p1, sizeof(p1), k1, sizeof(k1)), 0);
  ASSERT_EQ(NvramKeyPairResolve(p1, k1, dir.c_str(), pub, sizeof(pub), priv, sizeof(priv)), 0);
  EXPECT_STREQ(pub, p1);
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(NvramKeyPairResolve("", "", dir.c_str(), pub, sizeof(pub), priv, sizeof(priv)), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_STRNE(pub, p1);
  // Ten bytes cannot hold the public key, so the call fails although the previous one left a
  // usable file in the folder.
  EXPECT_EQ(NvramKeyPairResolve(nullptr, nullptr, dir.c_str(), pub, 10, priv, sizeof(priv)), -1);
}

}  // namespace
