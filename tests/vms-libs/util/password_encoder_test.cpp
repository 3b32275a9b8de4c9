/*
 * Checks an encoder that turns a password into letters and digits by mixing each byte with a key
 * and looking the result up in a fixed alphabet. The expected characters are recomputed from the
 * exposed alphabet, key and filler, so the rule is tested rather than stored outputs. The key is a
 * setting shared by all calls, so the test that changes it must put the default back at its end.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/password_encoder.h"

#include <string.h>

#include <string>

#include "vms-libs/util/util_result.h"

namespace {

// The buffer is larger than the longest input used, 511 characters plus the terminator. It is
// filled with 'Q' so that a missing terminator shows up as a wrong length.
std::string Encode(const std::string& p) {
  char out[600];
  memset(out, 'Q', sizeof out);
  EXPECT_EQ(0, EncodePasswordText(p.c_str(), out));
  return out;
}

// strchr also finds the terminating zero of the alphabet, so a zero byte in the text has to be
// ruled out separately.
bool AllInAlphabet(const std::string& s) {
  for (char c : s)
    if (strchr(PasswordEncoderAlphabet(), c) == nullptr || c == '\0') return false;
  return true;
}

TEST(PasswordEncoder, AlphabetHas255CharactersOf58Kinds) {
  const char* a = PasswordEncoderAlphabet();
  // The lookup index is taken modulo 255, so the alphabet needs an entry for each value from 0 to
  // 254.
  ASSERT_EQ(255u, strlen(a));
  bool seen[256] = {};
  int kinds = 0;
  for (const char* p = a; *p; p++) {
    EXPECT_TRUE(isalnum(static_cast<unsigned char>(*p)));
    if (!seen[static_cast<unsigned char>(*p)]) kinds++;
    seen[static_cast<unsigned char>(*p)] = true;
  }
  EXPECT_EQ(58, kinds);
}

TEST(PasswordEncoder, LengthIsTheLongerOfPasswordAndKey) {
  struct {
    std::string password;
    size_t length;
  } cases[] = {{"", 15}, {"admin", 15}, {std::string(15, 'x'), 15}, {std::string(20, 'p'), 20},
               {std::string(511, 'z'), 511}};
  for (auto& c : cases) {
    std::string e = Encode(c.password);
    EXPECT_EQ(c.length, e.size()) << c.password;
    EXPECT_TRUE(AllInAlphabet(e));
  }
}

TEST(PasswordEncoder, EachPositionCombinesPasswordKeyAndFiller) {
  const char* a = PasswordEncoderAlphabet();
  const unsigned char f = PasswordEncoderFiller();
  char key[16];
  ASSERT_EQ(0, PasswordEncoderGetKey(key, sizeof key));
  EXPECT_STREQ(PASSWORD_ENCODER_DEFAULT_KEY, key);
  std::string pw = "Secret#2024-abcdefgh";  // 20 characters
  std::string e = Encode(pw);
  for (size_t i = 0; i < e.size(); i++) {
    // The key covers the first 15 positions and the filler stands in for it after that; a password
    // shorter than the key is padded with the same filler. An XOR result of 255 wraps to index 0.
    unsigned char k = i < 15 ? static_cast<unsigned char>(key[i]) : f;
    EXPECT_EQ(a[(static_cast<unsigned char>(pw[i]) ^ k) % 255], e[i]) << i;
  }
  // The empty password is made of the key and the filler alone.
  std::string empty = Encode("");
  for (size_t i = 0; i < 15; i++) EXPECT_EQ(a[(static_cast<unsigned char>(key[i]) ^ f) % 255], empty[i]);
  // Only the first byte differs: only the first output character may differ.
  EXPECT_EQ(Encode("Xassword").substr(1), Encode("password").substr(1));
}

// Bytes from 0x80 up are negative in a signed char, so they must be treated as unsigned before
// they are used to compute an index.
TEST(PasswordEncoder, HighBytesStayInsideTheAlphabet) {
  std::string high;
  for (int c = 0x80; c < 0x100; c++) high.push_back(static_cast<char>(c));
  std::string e = Encode(high);
  EXPECT_EQ(high.size(), e.size());
  EXPECT_TRUE(AllInAlphabet(e));
}

TEST(PasswordEncoder, KeyIsASettingWithDefault) {
  std::string before = Encode("admin");
  EXPECT_EQ(UTIL_ERR_FAILED, PasswordEncoderSetKey(""));
  EXPECT_EQ(UTIL_ERR_FAILED, PasswordEncoderSetKey("sixteen-chars!!!"));
  // Only letters and digits are accepted, at most 15 of them.
  EXPECT_EQ(UTIL_ERR_FAILED, PasswordEncoderSetKey("has space"));
  EXPECT_EQ(UTIL_ERR_FAILED, PasswordEncoderSetKey("0123456789abcdef"));  // 16
  EXPECT_EQ(before, Encode("admin")) << "a refused key changes nothing";

  ASSERT_EQ(0, PasswordEncoderSetKey("K3y"));
  std::string shortKey = Encode("");
  EXPECT_EQ(3u, shortKey.size()) << "output length follows the key's";
  EXPECT_EQ(5u, Encode("admin").size());
  EXPECT_NE(before.substr(0, 5), Encode("admin"));
  // The key "K3y" needs four bytes with its terminator, so three are refused.
  char small[3];
  EXPECT_EQ(UTIL_ERR_FAILED, PasswordEncoderGetKey(small, sizeof small));

  // A null key brings back the default, which the other tests rely on.
  ASSERT_EQ(0, PasswordEncoderSetKey(nullptr));
  EXPECT_EQ(before, Encode("admin"));
  EXPECT_EQ(UTIL_ERR_FAILED, EncodePasswordText(nullptr, small));
}

}  // namespace
