/*
 * Checks the rules that decide whether a value fits its schema entry. Most cases are table rows: a
 * schema line is parsed into an entry by Entry, the value is run through the integer, 64-bit or
 * text check, and the code is compared. Zero means accepted, a negative code says why a value was
 * refused, and the text check also returns positive codes for accepted text it has graded or
 * classified. The last test goes through the CommValidate functions, which look the entry up by
 * name in a loaded schema and fetch the message belonging to the code.
 */
#include <gtest/gtest.h>

#include "engine/comm/comm_value_check.h"

#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace {

// The schema outlives the entries: an entry's texts are held by it.
CommEntry Entry(const char* line) {
  // Static, so it outlives the entries returned by value. A local schema would be destroyed on
  // return and leave their texts dangling.
  static CommConfig config;
  CommEntry e;
  // EXPECT is used because ASSERT needs a function returning void. After a parse failure the
  // caller still gets an entry, and its row will probably fail as well.
  EXPECT_EQ(ParseEntryLine(line, 0, &e, &config), 0) << line;
  return e;
}

uint32_t Ip(int a, int b, int c, int d) { return ((uint32_t)a << 24) | ((uint32_t)b << 16) | ((uint32_t)c << 8) | d; }

struct IntCase {
  const char* entry;
  // Wide enough for both INT32_MIN and the unsigned result of Ip, which could not be
  // brace-initialised into an int32_t without a narrowing error.
  int64_t value;
  int32_t code;
};

TEST(CommValueCheckTest, Integers) {
  const IntCase cases[] = {
      {"port 1 i 1 5", 0, -2},
      {"port 1 i 1 5", 1, 0},
      {"port 1 i 1 5", 5, 0},
      {"port 1 i 1 5", 6, -2},
      {"any 1 i - -", INT32_MIN, 0},
      {"on 1 b", 0, 0},
      {"on 1 b", 1, 0},
      {"on 1 b", -1, -2},
      {"on 1 b", 2, -2},
      {"mode 1 e 3 a b c", 2, 0},
      {"mode 1 e 3 a b c", 3, -2},
      {"mode 1 e 3 a b c", -1, -2},
      {"ip 1 ph1", 0, -15},
      {"ip 1 ph1", Ip(127, 0, 0, 1), -2},
      {"ip 1 ph1", Ip(224, 0, 0, 1), -13},
      {"ip 1 ph1", Ip(240, 0, 0, 1), -14},
      {"ip 1 ph1", Ip(255, 255, 255, 255), -14},
      {"ip 1 ph1", Ip(0, 1, 2, 3), -2},
      {"ip 1 ph1", Ip(10, 0, 0, 1), 0},
      {"gw 1 ph2", 0, 0},
      {"gw 1 ph2", Ip(239, 1, 1, 1), -13},
      {"gw 1 ph2", Ip(127, 0, 0, 1), -2},
      {"gw 1 ph2", Ip(192, 168, 1, 1), 0},
      {"mask 1 pm", Ip(255, 255, 255, 0), 0},
      {"mask 1 pm", Ip(255, 255, 255, 255), 0},
      {"mask 1 pm", Ip(255, 0, 255, 0), -2},
      {"mask 1 pm", 0, -15},
      {"plain 1 p", Ip(224, 0, 0, 1), 0},
      {"text 1 c 0 4", 99, 0},
  };
  for (const IntCase& c : cases) {
    CommEntry e = Entry(c.entry);
    EXPECT_EQ(CommCheckIntValue((int32_t)c.value, &e), c.code) << c.entry << " " << c.value;
  }
  EXPECT_EQ(CommCheckIntValue(1, nullptr), -1);
}

TEST(CommValueCheckTest, SixtyFourBit) {
  CommEntry wide = Entry("t 1 l 0 100");
  EXPECT_EQ(CommCheckLongValue(100, &wide), 0);
  EXPECT_EQ(CommCheckLongValue(101, &wide), -2);
  EXPECT_EQ(CommCheckLongValue(-1, &wide), -2);
  CommEntry any = Entry("t 1 l - -");
  EXPECT_EQ(CommCheckLongValue(INT64_MIN, &any), 0);
  CommEntry mac = Entry("mac 1 m");
  EXPECT_EQ(CommCheckLongValue(0xFFFFFFFFFFFFLL, &mac), 0);
}

struct TextCase {
  const char* entry;
  // A std::string lets rows build long texts, such as 33 letters to exceed a maximum of 32.
  std::string text;
  int32_t code;
};

// For passwords a lower grade is stronger and depends on both length and mix: ten letters give 5,
// five letters with five digits 4, and seven letters with six digits 3. Nine characters with a
// symbol also reach 3. Kind 1 accepts a space, kind 2 refuses it. For cn2, 1 marks a mail address
// and 2 a phone number.
TEST(CommValueCheckTest, Texts) {
  // Some limits come from the kind, not the entry: cn7 wants nine characters although its line
  // allows 20, and cn6 refuses 288 bytes although its line allows 300. cn9 counts characters, so
  // three of three bytes each fit a maximum of 3. Key names matter too: 99999 is refused for port
  // but accepted for num. The literal after \xE5 is split because A and B would otherwise be read
  // as part of the hex escape.
  const TextCase cases[] = {
      // Password kind 1, 8 to 32.
      {"pw 1 cp1 8 32", "abc", -3},
      {"pw 1 cp1 8 32", "abc123", -3},
      {"pw 1 cp1 8 32", "abcdefghij", 5},
      {"pw 1 cp1 8 32", "abcde12345", 4},
      {"pw 1 cp1 8 32", "abcdefg123456", 3},
      {"pw 1 cp1 8 32", "abc!123de", 3},
      {"pw 1 cp1 8 32", "abcdefgh\x7f", -2},
      {"pw 1 cp1 8 32", "abcd efgh", 4},
      {"pw 1 cp1 8 32", "", -7},
      {"pw 1 cp1 8 32", std::string(33, 'a'), -4},
      // Password kind 2, 6 to 32.
      {"pw 1 cp2 6 32", "abc def", -2},
      {"pw 1 cp2 6 32", "abcdef", 5},
      {"pw 1 cp2 6 32", "abc123", 4},
      {"pw 1 cp2 6 32", "ab!123", 3},
      {"pw 1 cp2 6 32", "ab1", -3},
      // Names.
      {"n 1 cn1 0 9", "   ", -2},
      {"n 1 cn1 0 9", "", -2},
      {"n 1 cn1 0 9", " a ", 0},
      {"acct 1 cn2 1 64", "user@example.com", 1},
      {"acct 1 cn2 1 64", "13812345678", 2},
      {"acct 1 cn2 1 64", "abc", -6},
      {"acct 1 cn2 1 64", "a b@c.com", -2},
      {"n 1 cn3 0 9", "ab-12", 0},
      {"n 1 cn3 0 9", "ab_12", -2},
      {"n 1 cn4 0 9", "ab12", 0},
      {"n 1 cn4 0 9", "ab-12", -2},
      {"n 1 cn5 0 9", "  ", -8},
      {"n 1 cn5 0 9", "", -8},
      {"n 1 cn6 0 300", "Café 名前", 0},
      {"n 1 cn6 0 300", "smile \xF0\x9F\x98\x80", -2},
      {"n 1 cn6 0 300", "  ", -8},
      {"n 1 cn6 0 300", std::string(288, 'x'), -4},
      {"n 1 cn7 0 20", "A12345678", 0},
      {"n 1 cn7 0 20", "a12345678", 0},
      {"n 1 cn7 0 20", "A1234567", -3},
      {"n 1 cn7 0 20", "A123456789", -4},
      {"n 1 cn7 0 20", "B12345678", -2},
      {"n 1 cn7 0 20", "A1234567x", -2},
      {"phone 1 cn8 0 20", "13812345678", 2},
      {"phone 1 cn8 0 20", "010-8765432", 2},
      {"phone 1 cn8 0 20", "12ab", -2},
      {"n 1 cn9 1 3", "名前だ", 0},
      {"n 1 cn9 1 3", "名前だよ", -4},
      {"n 1 cn9 1 3", "\xE5" "AB", -2},
      // Digits, and the port rule for 5-digit texts.
      {"port 1 cd 1 6", "65535", 0},
      {"port 1 cd 1 6", "65536", -2},
      {"port 1 cd 1 6", "99999", -2},
      {"port 1 cd 1 6", "123456", 0},
      {"port 1 cd 1 6", "12a", -2},
      {"num 1 cd 1 6", "99999", 0},
      // Server address and domain.
      {"severAddressIP 1 p 1 64", "192.168.1.1", 0},
      {"severAddressIP 1 p 1 64", "fe80:0:0:0:1:2:3:4", 0},
      {"severAddressIP 1 p 1 64", "192.168.01.1", -2},
      {"severAddressIP 1 p 1 64", "fe80::1", -2},
      {"severAddressIP 1 p 1 64", "256.1.1.1", -2},
      {"severAddressDomain 1 p 1 64", "example.com.", 0},
      {"severAddressDomain 1 p 1 64", "a-b.example.com", 0},
      {"severAddressDomain 1 p 1 64", "localhost", -2},
      {"severAddressDomain 1 p 1 64", "-bad.com", -2},
      // Plain lengths.
      {"t 1 c 2 4", "a", -3},
      {"t 1 c 2 4", "abcde", -4},
      {"t 1 c 0 4", "", 0},
  };
  for (const TextCase& c : cases) {
    CommEntry e = Entry(c.entry);
    EXPECT_EQ(CommCheckCharValue(c.text.c_str(), &e), c.code) << c.entry << " [" << c.text << "]";
  }
  CommEntry e = Entry("t 1 c 0 4");
  // Null text is accepted where the minimum length is 0, just like empty text; a null entry gives
  // -1.
  EXPECT_EQ(CommCheckCharValue(nullptr, &e), 0);
  EXPECT_EQ(CommCheckCharValue("x", nullptr), -1);
}

TEST(CommValueCheckTest, ValidateWithMessages) {
  std::vector<char> comms = CommTableRows(
      "start comm 2 3 1 2\nlogin 3\nnet 2\nend comm\n"
      "start comm login\npassword 1 cp1 8 32\nretries 1 i 0 5\nexpiry 1 l 0 99\nend comm login\n"
      "start comm net\nstart group lan 3\nipaddr 3 ph1\nend group lan\nend comm net\n");
  // A message is chosen by names and code together, with the group name in between for a sub-key.
  // The 512 is passed again to LoadCommConfig below, so change both together.
  std::vector<char> messages = CommTableRows(
      "start propertyErrorMessage\n"
      "login password 3 1 Password Strength: Strong\n"
      "login password -3 1 The password is too short.\n"
      "login retries -2 1 Out of range.\n"
      "login expiry -2 1 Expiry out of range.\n"
      "net lan ipaddr -15 1 The IP address can not be 0.0.0.0.\n"
      "end propertyErrorMessage\n",
      512);
  CommConfig config;
  ASSERT_EQ(config.LoadCommConfig(comms.data(), messages.data(), 256, 512), 0);
  char text[COMM_MESSAGE_TEXT_SIZE] = "";
  EXPECT_EQ(CommValidateChar("abcdefg123456", "password", "login", text, &config), 3);
  EXPECT_STREQ(text, "Password Strength: Strong");
  EXPECT_EQ(CommValidateChar("abc", "password", "login", text, &config), -3);
  EXPECT_STREQ(text, "The password is too short.");
  // A code without a message row leaves the buffer alone. Callers reusing a buffer must clear it
  // or go by the code, or they may show an older message.
  strcpy(text, "untouched");
  EXPECT_EQ(CommValidateChar("abcdefgh", "password", "login", text, &config), 5);
  EXPECT_STREQ(text, "untouched");  // no row for 5
  EXPECT_EQ(CommValidateChar("abc", "nokey", "login", text, &config), -1);
  EXPECT_EQ(CommValidateChar("abc", "password", "login", nullptr, &config), -3);

  EXPECT_EQ(CommValidateInt(6, "retries", "login", text, &config), -2);
  EXPECT_STREQ(text, "Out of range.");
  EXPECT_EQ(CommValidateInt(5, "retries", "login", text, &config), 0);
  EXPECT_EQ(CommValidateGroupInt(0, "ipaddr", "lan", "net", text, &config), -15);
  EXPECT_STREQ(text, "The IP address can not be 0.0.0.0.");
  EXPECT_EQ(CommValidateGroupInt(0, "ipaddr", "wan", "net", text, &config), -1);
  EXPECT_EQ(CommValidateGroupChar("x", "ipaddr", "lan", "net", text, &config), -4);
  EXPECT_EQ(CommValidateLong(100, "expiry", "login", text, &config), -2);
  EXPECT_STREQ(text, "Expiry out of range.");
  EXPECT_EQ(CommValidateLong(99, "expiry", "login", text, &config), 0);
  EXPECT_EQ(CommValidateGroupLong(1, "ipaddr", "lan", "net", text, &config), -2);
  EXPECT_EQ(CommValidateInt(1, "retries", "login", text, nullptr), -1);
}

}  // namespace
