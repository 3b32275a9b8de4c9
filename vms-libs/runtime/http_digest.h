// HTTP Digest access authentication (RFC 2617) for QZ_HTTPCLIENT: answers a
// 401 challenge with an Authorization value. The password is first put
// through the engine's keyed password encoder (password_encoder.h), which is
// what the devices store.
//
// The challenge is read as a list of auth-params (name=value or
// name="quoted value", names without case); algorithms MD5 and MD5-sess;
// qop "auth" (also picked from a list such as "auth,auth-int") or none
// (RFC 2069). Client nonces come from OpenSSL's RAND_bytes. Nothing here
// logs a password, a hash or a nonce.
#pragma once
#include <stdint.h>

// Text references into a challenge text that the parser cut in place; null
// when the challenge lacks the field.
struct DigestChallenge {
  const char* realm;
  const char* qop;
  const char* nonce;
  const char* algorithm;
  const char* opaque;
};

#define DIGEST_USER_MAX 32      // user names and encoded passwords
#define DIGEST_HEX_SIZE 33      // 32 hex digits and NUL
#define DIGEST_CNONCE_LENGTH 16

// text must start with "WWW-Authenticate: Digest " (any case). Cuts the
// text in place (NULs at value ends, quotes and escapes removed). 0, or -1
// when the text is not a Digest challenge.
int ParseDigestChallenge(char* text, DigestChallenge* outChallenge);

// H(A1) as 32 lower-case hex digits; "MD5-sess" (any case) hashes it again
// with nonce and cnonce. 0, -1 on failure.
int DigestCalcHA1(const char* algorithm, const char* user, const char* realm,
                  const char* password, const char* nonce, const char* cnonce, char* outHex);
// The request-digest; with qop empty or null the RFC 2069 form. entityHashHex
// is used for qop "auth-int" only. 0, -1 on failure.
int DigestCalcResponse(const char* ha1Hex, const char* nonce, const char* nonceCount,
                       const char* cnonce, const char* qop, const char* methodWord,
                       const char* uri, const char* entityHashHex, char* outHex);

// The whole Authorization value ("Digest username=..., ..."). Finds the
// first Digest challenge among the WWW-Authenticate lines of the response
// head in responseText. No WWW-Authenticate line: 0 with out untouched.
// -1 when the challenge is not usable (no Digest scheme, no realm or nonce,
// only qop auth-int, another algorithm, user or encoded password over 32
// characters, or out too small).
int BuildDigestAuthorization(const char* methodWord, char* out, int outSize,
                             const char* responseText, const char* user, const char* password,
                             const char* uri);
// The short form: username, realm, nonce, uri and response only, with the
// password as given (not encoded). Same results.
int BuildDigestFields(const char* methodWord, char* out, int outSize, const char* responseText,
                      const char* user, const char* password, const char* uri);

// The keyed password encoder's algorithm with the key and alphabet given
// (the encoder's filler byte). out holds max(strlen(password), strlen(key))
// + 1 bytes. 0, -1 for a null argument.
int ScramblePassword(const char* password, const char* key, const char* alphabet, char* out);

// Sixteen characters, a lower-case letter at even and a digit at odd
// positions, from RAND_bytes, and a NUL. 0, -1 when no random bytes.
int DigestMakeCnonce(char* out17);
