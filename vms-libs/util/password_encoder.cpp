/*
 * Turns a password into printable text by XORing it byte by byte with a process-wide key and using
 * each result, modulo the alphabet length, as an index into a fixed alphabet. The key sits in one
 * static buffer guarded by a mutex, which starts with the default key, so encoding needs no set-up
 * call. Setting a key validates it before the lock is taken.
 */
#include "vms-libs/util/password_encoder.h"

#include <string.h>

#include <mutex>

#include "vms-libs/util/util_result.h"

namespace {

// 255 characters over 58 letters and digits (0, O, I and l left out).
const char kAlphabet[] =
    "uVmAPtgh7zmmNYjmGAnJDigE9hmnKaqMeTikzjpY2yjVqNWoScdNGu64foUxEngvpcKYAsUFE5vS6tGYeZF3HQXkpcZKTkm2aC"
    "AJ6wHVEaNWmB9SrBrj4KNhaUvX978JM3WXa12LXQt89XHnneEZoFyw4YKMsuxbG8F22NfUixVjtJDM1NYDkGB4beQPo9priDK"
    "uDx5evy7aumbbxoUX6dhQSMFnFGmYK9ekoBNArtUXDXRHkErRK4CPshiAC4Q";
static_assert(sizeof(kAlphabet) == PASSWORD_ENCODER_ALPHABET_LEN + 1, "alphabet length");

constexpr unsigned char kFiller = 0x25;

std::mutex g_keyLock;
char g_key[PASSWORD_ENCODER_KEY_MAX + 1] = PASSWORD_ENCODER_DEFAULT_KEY;

bool IsKeyAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

int32_t EncodePasswordText(const char* password, char* out) {
  if (password == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  char key[PASSWORD_ENCODER_KEY_MAX + 1];
  {
    // A private copy taken under the lock keeps one output from mixing two keys when another
    // thread replaces the key midway.
    std::lock_guard<std::mutex> hold(g_keyLock);
    memcpy(key, g_key, sizeof key);
  }
  const size_t plen = strlen(password);
  const size_t klen = strlen(key);
  // An 8-byte password with a 15-byte key gives 15 characters: positions 8 to 14 pair the filler
  // with key bytes.
  const size_t n = plen > klen ? plen : klen;
  for (size_t i = 0; i < n; i++) {
    unsigned char p = i < plen ? static_cast<unsigned char>(password[i]) : kFiller;
    unsigned char k = i < klen ? static_cast<unsigned char>(key[i]) : kFiller;
    // Bytes taken unsigned, so bytes of 0x80 and above stay inside the alphabet.
    out[i] = kAlphabet[(p ^ k) % PASSWORD_ENCODER_ALPHABET_LEN];
  }
  out[n] = '\0';
  return 0;
}

int32_t PasswordEncoderSetKey(const char* key) {
  if (key == nullptr) key = PASSWORD_ENCODER_DEFAULT_KEY;
  // The scan stops after 16 bytes, so any longer text yields 16 and is refused below.
  size_t len = strnlen(key, PASSWORD_ENCODER_KEY_MAX + 1);
  if (len < 1 || len > PASSWORD_ENCODER_KEY_MAX) return UTIL_ERR_FAILED;
  for (size_t i = 0; i < len; i++)
    if (!IsKeyAlnum(static_cast<unsigned char>(key[i]))) return UTIL_ERR_FAILED;
  std::lock_guard<std::mutex> hold(g_keyLock);
  memcpy(g_key, key, len + 1);
  return 0;
}

int32_t PasswordEncoderGetKey(char* out, int32_t size) {
  if (out == nullptr) return UTIL_ERR_FAILED;
  std::lock_guard<std::mutex> hold(g_keyLock);
  size_t len = strlen(g_key);
  // The sign is tested first, since a negative size cast to size_t would pass as a huge one.
  if (size < 0 || static_cast<size_t>(size) < len + 1) return UTIL_ERR_FAILED;
  memcpy(out, g_key, len + 1);
  return 0;
}

const char* PasswordEncoderAlphabet(void) { return kAlphabet; }

uint8_t PasswordEncoderFiller(void) { return kFiller; }
