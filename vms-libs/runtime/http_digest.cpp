/*
 * Turns the Digest challenge in a response head into credentials and sends the current request
 * again with them. The challenge line is copied into a work buffer, cut into fields there and
 * checked; then a client nonce is drawn and the response hash computed over user, realm, password,
 * method and uri. The two builders share that path and differ in password encoding and in the
 * fields they write. The parsed fields point into the work buffer, so it must outlive them. A
 * builder's 0 can also mean that there was no challenge, in which case out is left untouched.
 */
#include "vms-libs/runtime/http_digest.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include <openssl/rand.h>

#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/http_client_internal.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/md5.h"
#include "vms-libs/util/password_encoder.h"

namespace {

// FindChallenge writes this prefix and ParseDigestChallenge demands it, so both must use the same
// text, final blank included.
const char kPrefix[] = "WWW-Authenticate: Digest ";
const size_t kPrefixLen = sizeof(kPrefix) - 1;  // 25

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Hashes by the string's size, not up to a NUL, since the MD5-sess input starts with raw digest
// bytes that may be zero.
int Md5HexOf(const std::string& s, char* outHex) {
  return Md5Hex(s.data(), static_cast<int32_t>(s.size()), outHex) == 0 ? 0 : NET_ERROR;
}

// The qop to answer with: "auth" when offered, "" when none is offered,
// null when only values we cannot answer are (auth-int needs the body hash).
const char* ChooseQop(const char* offered) {
  if (offered == nullptr || offered[0] == '\0') return "";
  const char* p = offered;
  while (*p != '\0') {
    while (*p == ',' || IsSpace(*p)) ++p;
    size_t n = strcspn(p, ", \t");
    // The token's whole length is compared, so "auth-int" does not pass as "auth". For
    // "auth-int,auth" the first token has n = 8 and is stepped over, the second has n = 4 and
    // matches.
    if (n == 4 && strncasecmp(p, "auth", 4) == 0) return "auth";
    p += n;
  }
  return nullptr;
}

// Appends s to out as the inside of a quoted-string.
void AppendQuoted(std::string* out, const char* s) {
  // Puts back the escapes that ParseDigestChallenge removed: a"b becomes a\"b, so a quote in a
  // value cannot end the field early.
  for (; *s != '\0'; ++s) {
    if (*s == '"' || *s == '\\') out->push_back('\\');
    out->push_back(*s);
  }
}

bool HasControl(const char* s) {
  for (; *s != '\0'; ++s) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters. A tab does count as one.
    if (static_cast<unsigned char>(*s) < 0x20) return true;
  }
  return false;
}

// Finds the first Digest challenge among the WWW-Authenticate lines of the
// head and writes it, normalised, as "WWW-Authenticate: Digest <params>".
// 1 found, 0 no WWW-Authenticate line, -1 lines but no Digest challenge.
int FindChallenge(const char* text, char* out, size_t outSize) {
  // The search stops at the blank line, so text in the body is not taken for a header.
  const char* headEnd = strstr(text, "\r\n\r\n");
  if (headEnd == nullptr) headEnd = text + strlen(text);
  int sawHeader = 0;
  const char* line = text;
  while (line < headEnd) {
    const char* eol = strstr(line, "\r\n");
    if (eol == nullptr || eol > headEnd) eol = headEnd;
    static const char kName[] = "WWW-Authenticate:";
    size_t nameLen = sizeof(kName) - 1;
    if (static_cast<size_t>(eol - line) > nameLen && strncasecmp(line, kName, nameLen) == 0) {
      sawHeader = 1;
      const char* v = line + nameLen;
      while (v < eol && IsSpace(*v)) ++v;
      // The blank after the word is required, so a longer scheme name that starts with "Digest"
      // does not match. Digest must be the first scheme on its line; a line with another scheme is
      // passed over and the search goes on.
      if (eol - v > 7 && strncasecmp(v, "Digest", 6) == 0 && IsSpace(v[6])) {
        v += 7;
        snprintf(out, outSize, "%s%.*s", kPrefix, static_cast<int>(eol - v), v);
        return 1;
      }
    }
    line = eol + 2;
  }
  return sawHeader ? NET_ERROR : 0;
}

// The pointers in ch lead into the work text, while qop is one of ChooseQop's literals.
struct DigestParts {
  DigestChallenge ch;
  const char* qop;  // chosen
  int sess;
};

// Parses and checks the challenge in responseText. 1 usable, 0 none, -1 not usable.
int LoadChallenge(const char* responseText, char* work, size_t workSize, DigestParts* parts) {
  int found = FindChallenge(responseText, work, workSize);
  if (found <= 0) return found;
  if (ParseDigestChallenge(work, &parts->ch) != 0) return NET_ERROR;
  // An empty realm is accepted, an empty nonce is not.
  if (parts->ch.realm == nullptr || parts->ch.nonce == nullptr || parts->ch.nonce[0] == '\0') {
    return NET_ERROR;
  }
  // A line break (or any control character) in a parameter would be echoed
  // into the Authorization line: such a challenge is refused, not mended.
  const char* values[] = {parts->ch.realm, parts->ch.nonce, parts->ch.qop, parts->ch.algorithm,
                          parts->ch.opaque};
  for (const char* v : values) {
    if (v != nullptr && HasControl(v)) return NET_ERROR;
  }
  const char* alg = parts->ch.algorithm;
  // A missing or empty algorithm means MD5.
  if (alg == nullptr || alg[0] == '\0' || strcasecmp(alg, "MD5") == 0) {
    parts->sess = 0;
  } else if (strcasecmp(alg, "MD5-sess") == 0) {
    parts->sess = 1;
  } else {
    return NET_ERROR;  // an algorithm we cannot compute
  }
  // An empty string from ChooseQop is usable and selects the older form without qop; only null
  // refuses the challenge.
  parts->qop = ChooseQop(parts->ch.qop);
  return parts->qop != nullptr ? 1 : NET_ERROR;
}

}  // namespace

int ParseDigestChallenge(char* text, DigestChallenge* out) {
  if (text == nullptr || out == nullptr) return NET_ERROR;
  if (strncasecmp(text, kPrefix, kPrefixLen) != 0) return NET_ERROR;
  // Fields the challenge lacks stay null, which callers test for.
  memset(out, 0, sizeof(*out));
  char* p = text + kPrefixLen;
  while (*p != '\0') {
    while (*p == ',' || IsSpace(*p)) ++p;
    if (*p == '\0') break;
    char* name = p;
    while (*p != '\0' && *p != '=' && *p != ',' && !IsSpace(*p)) ++p;
    size_t nameLen = static_cast<size_t>(p - name);
    while (IsSpace(*p)) ++p;
    if (*p != '=') {
      // A bare token: not an auth-param; skip to the next comma.
      while (*p != '\0' && *p != ',') ++p;
      continue;
    }
    ++p;
    while (IsSpace(*p)) ++p;
    char* value = p;
    if (*p == '"') {
      ++p;
      value = p;
      char* w = p;
      while (*p != '\0' && *p != '"') {
        // w falls behind p by one for each backslash dropped, so the value is unescaped within its
        // own space.
        if (*p == '\\' && p[1] != '\0') ++p;
        *w++ = *p++;
      }
      // The closing quote must be passed before the NUL is written: without escapes w stands on
      // that very quote, and a NUL there would end the parse after the first quoted value.
      if (*p == '"') ++p;
      *w = '\0';
    } else {
      while (*p != '\0' && *p != ',' && !IsSpace(*p)) ++p;
      // The NUL replaces the separator, so p has to step over it or the loop would stop here.
      if (*p != '\0') *p++ = '\0';
    }
    const char** slot = nullptr;
    // name is not NUL-terminated, hence the length test beside each comparison.
    if (nameLen == 5 && strncasecmp(name, "realm", 5) == 0) slot = &out->realm;
    else if (nameLen == 3 && strncasecmp(name, "qop", 3) == 0) slot = &out->qop;
    else if (nameLen == 5 && strncasecmp(name, "nonce", 5) == 0) slot = &out->nonce;
    else if (nameLen == 9 && strncasecmp(name, "algorithm", 9) == 0) slot = &out->algorithm;
    else if (nameLen == 6 && strncasecmp(name, "opaque", 6) == 0) slot = &out->opaque;
    // The first value of a repeated parameter wins; unknown names are parsed and dropped.
    if (slot != nullptr && *slot == nullptr) *slot = value;
  }
  return 0;
}

int DigestCalcHA1(const char* algorithm, const char* user, const char* realm,
                  const char* password, const char* nonce, const char* cnonce, char* outHex) {
  if (user == nullptr || realm == nullptr || password == nullptr || outHex == nullptr) return NET_ERROR;
  std::string a1 = std::string(user) + ":" + realm + ":" + password;
  if (algorithm != nullptr && strcasecmp(algorithm, "MD5-sess") == 0) {
    unsigned char raw[16];
    if (Md5Digest(a1.data(), static_cast<int32_t>(a1.size()), raw) != 0) return NET_ERROR;
    // The session form hashes the 16 raw digest bytes, not their hex text. The explicit length
    // keeps zero bytes in.
    std::string s(reinterpret_cast<char*>(raw), 16);
    s += std::string(":") + (nonce != nullptr ? nonce : "") + ":" + (cnonce != nullptr ? cnonce : "");
    return Md5HexOf(s, outHex);
  }
  return Md5HexOf(a1, outHex);
}

int DigestCalcResponse(const char* ha1Hex, const char* nonce, const char* nonceCount,
                       const char* cnonce, const char* qop, const char* methodWord,
                       const char* uri, const char* entityHashHex, char* outHex) {
  if (ha1Hex == nullptr || nonce == nullptr || methodWord == nullptr || uri == nullptr ||
      outHex == nullptr) {
    return NET_ERROR;
  }
  std::string a2 = std::string(methodWord) + ":" + uri;
  if (qop != nullptr && strncasecmp(qop, "auth-int", 8) == 0) {
    a2 += std::string(":") + (entityHashHex != nullptr ? entityHashHex : "");
  }
  char ha2[DIGEST_HEX_SIZE];
  if (Md5HexOf(a2, ha2) != 0) return NET_ERROR;
  // Without qop the hashed text is HA1:nonce:HA2; with it, HA1:nonce:nc:cnonce:qop:HA2.
  std::string r = std::string(ha1Hex) + ":" + nonce + ":";
  if (qop != nullptr && qop[0] != '\0') {
    r += std::string(nonceCount != nullptr ? nonceCount : "") + ":" +
         (cnonce != nullptr ? cnonce : "") + ":" + qop + ":";
  }
  r += ha2;
  return Md5HexOf(r, outHex);
}

int ScramblePassword(const char* password, const char* key, const char* alphabet, char* out) {
  if (password == nullptr || key == nullptr || alphabet == nullptr || out == nullptr) return NET_ERROR;
  size_t alen = strlen(alphabet);
  if (alen == 0) return NET_ERROR;
  size_t plen = strlen(password);
  size_t klen = strlen(key);
  // The output is as long as the longer input, the shorter being padded with the filler. A
  // 4-character password with an 8-character key gives 8 characters, the last four from filler and
  // key.
  size_t n = plen > klen ? plen : klen;
  unsigned char filler = PasswordEncoderFiller();
  for (size_t i = 0; i < n; ++i) {
    unsigned char p = i < plen ? static_cast<unsigned char>(password[i]) : filler;
    unsigned char k = i < klen ? static_cast<unsigned char>(key[i]) : filler;
    // The XOR of two bytes is folded into the alphabet: 'a' (97) and '1' (49) give 80, which in an
    // alphabet of 62 picks index 18.
    out[i] = alphabet[(p ^ k) % alen];
  }
  out[n] = '\0';
  return 0;
}

int DigestMakeCnonce(char* out) {
  if (out == nullptr) return NET_ERROR;
  int filled = 0;
  // A rejected byte leaves filled where it is, so the next byte tries the same position, and a new
  // block is drawn if 32 bytes were not enough.
  while (filled < DIGEST_CNONCE_LENGTH) {
    unsigned char r[32];
    if (RAND_bytes(r, sizeof(r)) != 1) return NET_ERROR;
    for (unsigned char b : r) {
      if (filled == DIGEST_CNONCE_LENGTH) break;
      // Rejection keeps every letter and digit equally likely.
      if (filled % 2 == 0) {
        // 234 is 9 * 26 and 250 is 25 * 10, the largest multiples that fit in a byte. For b = 100
        // a letter position gets 'w' (100 % 26 = 22) and a digit position '0'.
        if (b < 234) out[filled++] = static_cast<char>('a' + b % 26);
      } else {
        if (b < 250) out[filled++] = static_cast<char>('0' + b % 10);
      }
    }
  }
  out[DIGEST_CNONCE_LENGTH] = '\0';
  return 0;
}

namespace {

// The same text is hashed and sent as nc, and the two must agree. It can stay at one because each
// answer draws a new cnonce.
const char kNonceCount[] = "00000001";

// A computed answer to a challenge; parts points into work.
struct DigestAnswer {
  // Holds the prefix, up to QZ_HTTP_VALUE_SIZE characters of parameters and the NUL. Since parts
  // points in here, a copied DigestAnswer would still refer to the original's text.
  char work[QZ_HTTP_VALUE_SIZE + sizeof(kPrefix)];
  DigestParts parts;
  char cnonce[DIGEST_CNONCE_LENGTH + 1];
  char response[DIGEST_HEX_SIZE];
};

// Checks the arguments, reads the challenge in responseText and computes the
// response, the password put through the password encoder when encode is
// set. 1 done, 0 no WWW-Authenticate line, -1 not usable.
int AnswerChallenge(const char* methodWord, const char* out, int outSize, const char* responseText,
                    const char* user, const char* password, const char* uri, bool encode,
                    DigestAnswer* a) {
  if (methodWord == nullptr || out == nullptr || outSize <= 0 || responseText == nullptr ||
      user == nullptr || password == nullptr || uri == nullptr) {
    return NET_ERROR;
  }
  // Runs before the user and password checks, so a response without a challenge gives 0 even when
  // those are unusable.
  int loaded = LoadChallenge(responseText, a->work, sizeof(a->work), &a->parts);
  if (loaded <= 0) return loaded;
  // user and uri are echoed into the header, so control characters are refused there; the password
  // only enters the hash.
  if (strlen(user) > DIGEST_USER_MAX || strlen(password) > DIGEST_USER_MAX || HasControl(user) ||
      HasControl(uri)) {
    return NET_ERROR;
  }
  char encoded[DIGEST_USER_MAX + 1];
  if (encode) {
    char key[PASSWORD_ENCODER_KEY_MAX + 1];
    if (PasswordEncoderGetKey(key, sizeof(key)) != 0) return NET_ERROR;
    // Writes as many characters as the longer of password and key, plus a NUL, so encoded relies
    // on the key, too, staying within DIGEST_USER_MAX.
    if (ScramblePassword(password, key, PasswordEncoderAlphabet(), encoded) != 0) return NET_ERROR;
    password = encoded;
  }
  // Must come before DigestCalcHA1, which mixes the cnonce in for MD5-sess.
  if (DigestMakeCnonce(a->cnonce) != 0) return NET_ERROR;
  const DigestParts& p = a->parts;
  char ha1[DIGEST_HEX_SIZE];
  if (DigestCalcHA1(p.sess ? "MD5-sess" : "MD5", user, p.ch.realm, password, p.ch.nonce,
                    a->cnonce, ha1) != 0 ||
      DigestCalcResponse(ha1, p.ch.nonce, kNonceCount, a->cnonce, p.qop, methodWord, uri, nullptr,
                         a->response) != 0) {
    return NET_ERROR;
  }
  return 1;
}

// username, realm, nonce, uri and response, as the short form has them.
std::string CommonFields(const DigestAnswer& a, const char* user, const char* uri) {
  std::string v = "username=\"";
  AppendQuoted(&v, user);
  v += "\", realm=\"";
  AppendQuoted(&v, a.parts.ch.realm);
  v += "\", nonce=\"";
  AppendQuoted(&v, a.parts.ch.nonce);
  v += "\", uri=\"";
  AppendQuoted(&v, uri);
  v += std::string("\", response=\"") + a.response + "\"";
  return v;
}

// A cut value would be a wrong answer: refuse instead.
int CopyOut(const std::string& v, char* out, int outSize) {
  // The NUL counts: a value of 200 characters needs outSize of at least 201. On refusal out is not
  // written.
  if (v.size() + 1 > static_cast<size_t>(outSize)) return NET_ERROR;
  memcpy(out, v.c_str(), v.size() + 1);
  return 0;
}

}  // namespace

int BuildDigestAuthorization(const char* methodWord, char* out, int outSize,
                             const char* responseText, const char* user, const char* password,
                             const char* uri) {
  DigestAnswer a;
  int r = AnswerChallenge(methodWord, out, outSize, responseText, user, password, uri, true, &a);
  if (r <= 0) return r;
  std::string v = "Digest " + CommonFields(a, user, uri);
  // A present but empty opaque is sent back as well; only a missing one is left out.
  if (a.parts.ch.opaque != nullptr) {
    v += ", opaque=\"";
    AppendQuoted(&v, a.parts.ch.opaque);
    v += "\"";
  }
  // These fields go together and appear only when a qop was chosen. qop and nc are written without
  // quotes.
  if (a.parts.qop[0] != '\0') {
    v += std::string(", qop=") + a.parts.qop + ", nc=" + kNonceCount + ", cnonce=\"" + a.cnonce + "\"";
  }
  return CopyOut(v, out, outSize);
}

int BuildDigestFields(const char* methodWord, char* out, int outSize, const char* responseText,
                      const char* user, const char* password, const char* uri) {
  // Same path as BuildDigestAuthorization but with encode false, so the password is hashed as
  // given, and out gets no scheme word.
  DigestAnswer a;
  int r = AnswerChallenge(methodWord, out, outSize, responseText, user, password, uri, false, &a);
  if (r <= 0) return r;
  return CopyOut(CommonFields(a, user, uri), out, outSize);
}

int QZ_HTTPCLIENT::ResendWithDigest(const char* user, const char* password) {
  const char* word = qzhttp::MethodWord(method);
  if (word[0] == '\0') return NET_ERROR;
  char auth[QZ_HTTP_VALUE_SIZE];
  // Preset to empty because the builder returns 0 without writing when there is no
  // WWW-Authenticate line; the test below tells that from success.
  auth[0] = '\0';
  if (BuildDigestAuthorization(word, auth, sizeof(auth), responseBuffer, user, password, path) != 0 ||
      auth[0] == '\0') {
    return NET_ERROR;
  }
  SetHeader(QZ_HTTP_HDR_AUTHORIZATION, auth);
  // The 401 must have been read to its end, else the answer goes on a new connection.
  if (!CanReuseConnection()) transport->Close();
  digestTried = 1;
  // Cleared only now: CanReuseConnection above compares fill - headLength with the expected body
  // length, and the challenge was read from responseBuffer.
  headLength = 0;
  fill = 0;
  SetRecvState(HTTP_RECV_IDLE);
  // Does nothing while the transport is still open, so a kept connection is used again.
  if (EnsureOpen() != 0) return NET_ERROR;
  return ResendCurrent() == 0 ? 0 : NET_ERROR;
}
