// Lower-case hexadecimal text of byte blocks, and the small digit helpers.
//
// The caller sizes the output (2 * length + 1 for the encoders, length / 2
// (+1) for the decoders).
#pragma once
#include <stdint.h>

// Two lower-case digits per byte, then NUL; -1 when data or out is null, else 0.
int32_t HexEncode(const void* data, int32_t length, char* out);
// The same as HexEncode (kept for callers that use this name).
int32_t FormatHex(const void* data, int32_t length, char* out);
// length / 2 bytes from digit pairs (an odd last digit is ignored; a
// character that is not a hex digit counts as 0); no terminator.
// -1 when text or out is null, else 0.
int32_t HexDecode(const char* text, int32_t length, void* out);
// As HexDecode, then a NUL after the bytes.
int32_t HexDecodeString(const char* text, int32_t length, void* out);
// Decodes pairs while fewer than count digits were read and the text has not
// ended; -1 at the first character that is not a hex digit (a text that ends
// inside a pair included), else 0.
int32_t HexDecodeChecked(const char* text, int32_t count, void* out);
// The byte of the first two characters; a character that is not a hex digit
// adds 0.
uint8_t HexPairToByte(const char* text);
// '0'..'9' for 0..9, 'A'..'F' for 10..15, else 0xFF.
uint8_t HexDigitChar(int32_t value);
// 0..15 for '0'..'9', 'a'..'f', 'A'..'F', else -1.
int32_t HexDigitValue(int32_t character);
