// Fuzz target: HTTP Digest challenges from a server. The input is a
// response head (or the parameters of one challenge); the challenge parser
// cuts it in place, and the Authorization builders answer it into an
// output of the size the input picks. An answer goes into a request header,
// so it must never hold a line break, which would start a header of the
// server's choosing.
// orvex-fuzz-libs: orvex_runtime
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/runtime/http_digest.h"

namespace {

// A field the parser returns points into the text and ends inside it.
void CheckField(const char* field, const std::vector<char>& text) {
  if (field == nullptr) return;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (field < begin || field >= end || memchr(field, '\0', static_cast<size_t>(end - field)) == nullptr) abort();
}

void CheckAnswer(int r, const std::vector<char>& out) {
  if (r != 0 || out[0] == '\0') return;
  size_t n = strnlen(out.data(), out.size());
  if (n == out.size()) abort();  // not terminated inside the output
  if (memchr(out.data(), '\r', n) != nullptr || memchr(out.data(), '\n', n) != nullptr) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::Input in(data, size);
  const int outSize = 1 + static_cast<int>(in.Below(256)) * 4;
  const bool sess = in.Flag();
  std::string body = fuzz::Text(in.Rest());

  // The parser on one challenge's parameters.
  std::string line = std::string("WWW-Authenticate: Digest ") + body;
  std::vector<char> text(line.c_str(), line.c_str() + line.size() + 1);
  DigestChallenge ch;
  if (ParseDigestChallenge(text.data(), &ch) == 0) {
    for (const char* f : {ch.realm, ch.qop, ch.nonce, ch.algorithm, ch.opaque}) CheckField(f, text);
    if (ch.realm != nullptr && ch.nonce != nullptr) {
      char ha1[DIGEST_HEX_SIZE];
      char response[DIGEST_HEX_SIZE];
      if (DigestCalcHA1(sess ? "MD5-sess" : ch.algorithm, "admin", ch.realm, "secret", ch.nonce, "0a1b2c3d4e5f6a7b",
                        ha1) == 0) {
        DigestCalcResponse(ha1, ch.nonce, "00000001", "0a1b2c3d4e5f6a7b", ch.qop, "GET", "/x", "", response);
      }
    }
  }

  // The builders on a whole head, as the client hands it over, and on the
  // bare challenge line.
  std::string head = "HTTP/1.1 401 Unauthorized\r\n" + body;
  for (const std::string* response : {&head, &line}) {
    std::vector<char> out(static_cast<size_t>(outSize));
    CheckAnswer(BuildDigestAuthorization("GET", out.data(), outSize, response->c_str(), "admin", "secret", "/cgi?a=1"),
                out);
    CheckAnswer(BuildDigestFields("POST", out.data(), outSize, response->c_str(), "admin", "secret", "/"), out);
  }
  return 0;
}
