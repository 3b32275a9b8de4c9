// Code-page conversions and UTF-8 checks.
//
// On this platform the "ANSI" code page and the code page of the file
// interfaces are both UTF-8; "wide" texts are UTF-16 (uint16_t units).
// Invalid UTF-8 and lone surrogates become U+FFFD on conversion.
// Each conversion returns the size of its result including the terminator
// (bytes, or UTF-16 units for wide results), or 0 for a null argument or a
// result that does not fit in outSize; nothing is written past outSize.
#pragma once
#include <stddef.h>
#include <stdint.h>

int32_t AnsiToWide(const char* text, uint16_t* out, size_t outSize);
int32_t AnsiToUtf8(const char* text, char* out, size_t outSize);
// Converts over the buffer itself, which holds `size` bytes.
int32_t AnsiToUtf8InPlace(char* text, size_t size);
int32_t FileApiTextToUtf8(const char* text, char* out, size_t outSize);
int32_t WideToAnsi(const uint16_t* text, char* out, size_t outSize);
int32_t WideToUtf8(const uint16_t* text, char* out, size_t outSize);
int32_t Utf8ToAnsi(const char* text, char* out, size_t outSize);
int32_t Utf8ToAnsiInPlace(char* text, size_t size);
int32_t Utf8ToWide(const char* text, uint16_t* out, size_t outSize);

// 1 and *count characters when every lead byte (forms of up to 6 bytes) is
// followed by its continuation bytes (a form cut short by the end of the
// text still counts); else 0.
int32_t CountUtf8Chars(const char* text, int32_t* count);
// Decodes by lead byte only, stopping at the terminator; an empty text gives
// one value 0. The count of values, or -1 for null arguments or more values
// than outCount.
int32_t Utf8ToCodePoints(const char* text, uint32_t* out, size_t outCount);
