/*
 * Runs the input validators on text just inside and just outside their limits, so a changed length
 * or character rule shows up as a failing case. The tests share no state and can run in any order.
 * The validators answer 1 or 0, while the password and domain calls answer with a level or an
 * error code.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/util_validate.h"

#include <string>

#include "vms-libs/util/util_result.h"

namespace {

TEST(UtilValidateTest, Email) {
  // The long cases pin two limits: a name of 63 characters passes and 64 fails, and a domain of 59
  // + 4 = 63 passes while 60 + 4 = 64 fails.
  struct {
    std::string text;
    int32_t valid;
  } cases[] = {
      {"first.last_x@mail.example.com", 1},
      {"first..last_x@mail.example.com", 0},  // doubled dot in the name
      {"first.last_x@mail.example.c", 0},     // one-letter ending
      {"first.last_x@mail.example.comxx", 0}, // five-letter ending
      {"a@b.info", 1},
      {".a@b.com", 0},
      {"a.@b.com", 0},
      {"a@.b.com", 0},
      {"a@b..com", 0},
      {"a@bcom", 0},
      {"a@b.c0m", 0},
      {"a+b@c.com", 0},
      {"@b.com", 0},
      {"a@", 0},
      {"a@b.com x", 0},                 // nothing may follow the address
      {"a@b.com@c.com", 0},
      {std::string(63, 'n') + "@b.com", 1},
      {std::string(64, 'n') + "@b.com", 0},
      {"a@" + std::string(59, 'd') + ".com", 1},
      {"a@" + std::string(60, 'd') + ".com", 0},  // a domain cut at 63 must not pass
  };
  for (auto& c : cases) EXPECT_EQ(IsValidEmail(c.text.c_str()), c.valid) << c.text;
  EXPECT_EQ(IsValidEmail(nullptr), 0);
}

TEST(UtilValidateTest, PhoneAccountAndTaxpayer) {
  // A blank number counts as valid, so a caller that requires one has to test for that itself.
  EXPECT_EQ(IsValidLandline(""), 1);
  EXPECT_EQ(IsValidLandline("010-12345678"), 1);
  EXPECT_EQ(IsValidLandline("-0101"), 0);
  EXPECT_EQ(IsValidLandline("0101-"), 0);
  EXPECT_EQ(IsValidLandline("01-01-01"), 0);
  EXPECT_EQ(IsValidLandline("12345678901234567890"), 1);
  EXPECT_EQ(IsValidLandline("123456789012345678901"), 0);
  EXPECT_EQ(IsValidLandline("12a"), 0);

  EXPECT_EQ(IsValidMobileNumber("13812345678"), 1);
  EXPECT_EQ(IsValidMobileNumber("23812345678"), 0);
  EXPECT_EQ(IsValidMobileNumber("1381234567"), 0);
  EXPECT_EQ(IsValidMobileNumber("1a812345678"), 0);
  EXPECT_EQ(IsValidMobileNumber(nullptr), 0);

  EXPECT_EQ(IsValidBankAccount(""), 1);
  EXPECT_EQ(IsValidBankAccount(std::string(40, '7').c_str()), 1);
  EXPECT_EQ(IsValidBankAccount(std::string(41, '7').c_str()), 0);
  EXPECT_EQ(IsValidBankAccount("12 34"), 0);

  EXPECT_EQ(IsValidTaxpayerId("91350100M000100Y43"), 1);
  EXPECT_EQ(IsValidTaxpayerId("123456789012345"), 1);
  EXPECT_EQ(IsValidTaxpayerId("12345678901234567890"), 1);
  EXPECT_EQ(IsValidTaxpayerId("1234567890123456"), 0);
  // Each text is 14 + 1 = 15 characters, a length accepted above, so the refusal can come only
  // from the last character.
  for (char bad : std::string("IOSVZa-"))
    EXPECT_EQ(IsValidTaxpayerId((std::string(14, '1') + bad).c_str()), 0) << bad;
}

TEST(UtilValidateTest, PasswordStrength) {
  struct {
    const char* text;
    int32_t mode;
    int32_t strength;
  } cases[] = {{"abc123", 8, 1}, {"abc123", 4, 2},   {"abc123", 10, 1}, {"abcdef", 4, 1}, {"abcdef", 6, 0},
               {"a1!", 8, 2},    {"a1!", 10, 2},     {"abcdef", 10, 0}, {"", 8, -1}};
  // The level depends on the mode as well as the text: "abc123" rates 2 in mode 4 but 1 in modes 8
  // and 10.
  for (auto& c : cases) EXPECT_EQ(GetPasswordStrength(c.text, c.mode), c.strength) << c.text << " " << c.mode;
  EXPECT_EQ(GetPasswordStrength(nullptr, 8), UTIL_ERR_FAILED);
}

TEST(UtilValidateTest, MapEmailDomainHasNoPairs) {
  char out[64];
  EXPECT_EQ(MapEmailDomain("a@b.com", out, sizeof out), UTIL_ERR_FAILED);
}

}  // namespace
