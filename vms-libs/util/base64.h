// Base64 in the standard and the URL-safe alphabet (RFC 4648 sections 4, 5).
//
// Plain functions over caller buffers: no state, no lock, any thread. The
// caller sizes the output: an encoder writes 4 characters per 3 bytes (the
// last group rounded up) plus a NUL; a decoder writes at most 3 bytes per 4
// characters plus a NUL.
#pragma once
#include <stdint.h>

// Standard alphabet with '=' padding. Returns the text length (NUL not
// counted); -1 for a null argument or a negative length.
int32_t Base64Encode(const void* data, int32_t length, char* out);
// URL-safe alphabet; '=' padding only when pad is non-zero.
int32_t Base64UrlEncode(const void* data, int32_t length, int32_t pad, char* out);
// The shared encoder over any 64-character alphabet.
int32_t Base64EncodeWith(const void* data, int32_t length, char* out, int32_t pad,
                         const char* alphabet);

// Decodes length characters. Returns the number of bytes produced and puts a
// NUL after them; -1 for a null argument, a character outside the alphabet,
// misplaced padding or a lone last character (nothing is promised in out
// then). A last group without padding (URL-safe texts) is decoded as if
// padded.
int32_t Base64Decode(const char* text, int32_t length, void* out);
int32_t Base64UrlDecode(const char* text, int32_t length, void* out);
int32_t Base64DecodeWith(const char* text, int32_t length, int32_t urlSafe, void* out);
