// Keyed password encoder: the printable form in which a password is sent to
// a device. Each output character is alphabet[(p XOR k) mod 255] of the
// password byte p and the key byte k; the shorter text is extended with a
// filler byte. Not reversible in general.
//
// The key is a setting (default PASSWORD_ENCODER_DEFAULT_KEY); the alphabet
// and the filler are constants of the scheme.
#pragma once
#include <stdint.h>

#define PASSWORD_ENCODER_DEFAULT_KEY "jt7jNkTGANUPVd1"
#define PASSWORD_ENCODER_KEY_MAX 15      // longest key (and shortest output)
#define PASSWORD_ENCODER_ALPHABET_LEN 255

// Writes max(strlen(password), key length) characters and a NUL into out,
// which must hold max(strlen(password), 15) + 1. 0; -1 for a null argument.
int32_t EncodePasswordText(const char* password, char* out);

// Replaces the key: 1 to 15 ASCII letters or digits; null restores the
// default. 0, or -1 (key unchanged) for any other text.
int32_t PasswordEncoderSetKey(const char* key);
// Copies the current key with its NUL; -1 when size is too small.
int32_t PasswordEncoderGetKey(char* out, int32_t size);
// The 255-character alphabet (NUL-terminated) and the filler byte.
const char* PasswordEncoderAlphabet(void);
uint8_t PasswordEncoderFiller(void);
