/*
 * Checks how CommMaskSecrets copies log text with the values of secret names replaced by three
 * asterisks. The cases cover JSON members, query and path parameters, and header lines, along with
 * text that must come through unchanged. Mask() runs one input through a roomy buffer and returns
 * the result as a string, while the last test calls the function directly for small buffers and
 * bad arguments.
 */
#include <gtest/gtest.h>

#include "engine/comm/comm_log_mask.h"

#include <string>

namespace {

// The returned count leaves out the terminator, so cutting the buffer to it gives just the masked
// text. A negative result fails the test and yields an empty string.
std::string Mask(const std::string& in, int size = 4096) {
  std::string out((size_t)size, '\0');
  int n = CommMaskSecrets(in.c_str(), &out[0], size);
  EXPECT_GE(n, 0);
  out.resize((size_t)(n < 0 ? 0 : n));
  return out;
}

// Quotes belong to the form and stay around the asterisks, while a bare number such as 123456 gets
// none. A secret word standing as a value, as in "name":"token", hides nothing.
TEST(CommLogMaskTest, SecretValuesAreMaskedInEveryForm) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {R"({"username":"ann","password":"s3cr\"et","n":1})", R"({"username":"ann","password":"***","n":1})"},
      {R"({"token": "abc", "csrfToken":"q"})", R"({"token": "***", "csrfToken":"***"})"},
      {R"({"login_pwd":123456,"x":[1]})", R"({"login_pwd":***,"x":[1]})"},
      {R"({"a":{"stok":"zz"}})", R"({"a":{"stok":"***"}})"},
      // The same names as the value log lines (CommIsSecretName).
      {R"({"sessionId":"s1","salt":"x","sign":"y"})", R"({"sessionId":"***","salt":"***","sign":"***"})"},
      {"/feedback/?token=abc&lang=en", "/feedback/?token=***&lang=en"},
      {"/stok=0123abcd/ds", "/stok=***/ds"},
      {"/app/security?timespan=1700000000000&signature=deadbeef", "/app/security?timespan=1700000000000&signature=***"},
      {"Cookie: SESSION=abc; x=y\r\nSourceType: vms_pc_client\r\n", "Cookie: ***\r\nSourceType: vms_pc_client\r\n"},
      {"X-Authorization: Timestamp=9, AccessKey=k\r\n", "X-Authorization: ***\r\n"},
      {R"({"name":"token","value":"keep"})", R"({"name":"token","value":"keep"})"},
      {"plain text without secrets", "plain text without secrets"},
      {R"({"ciphertext":"Q2lw","reset_pwd_email":"a"})", R"({"ciphertext":"***","reset_pwd_email":"***"})"},
      // A request or reply carried as text inside another goes out whole.
      {R"({"method":"forward","content":"%7b%22password%22%3a%22s3cret%22%7d","channel":"2"})",
       R"({"method":"forward","content":"***","channel":"2"})"},
      {R"({"param":"{\"login\":{\"password\":\"s3cret\"}}","timeout":15000})",
       R"({"param":"***","timeout":15000})"},
      {R"({"errorCode":0,"result":"{\"root\":{\"passwd\":\"x\"}}"})", R"({"errorCode":0,"result":"***"})"},
      // Carried objects are walked by their names; other uses of the words stay.
      {R"({"result":{"name":"n","token":"t"},"params":{"a":1},"content_type":"x"})",
       R"({"result":{"name":"n","token":"***"},"params":{"a":1},"content_type":"x"})"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.want, Mask(k.in)) << k.in;
}

TEST(CommLogMaskTest, BoundsAndBadArguments) {
  char out[8];
  // Eight bytes hold seven characters and the terminator; longer output is cut, not refused.
  EXPECT_EQ(7, CommMaskSecrets("abcdefghij", out, sizeof(out)));
  EXPECT_STREQ("abcdefg", out);
  EXPECT_EQ(-1, CommMaskSecrets(nullptr, out, sizeof(out)));
  EXPECT_EQ(-1, CommMaskSecrets("x", nullptr, 4));
  EXPECT_EQ(-1, CommMaskSecrets("x", out, 0));
  // A value without its closing quote is masked to the end of the input, and no quote is added.
  EXPECT_EQ(R"({"password":"***)", Mask(R"({"password":"unterminated)"));
}

}  // namespace
