// Text helpers: number and token parsing, JSON checks, version and size
// texts, byte helpers, case conversion and building.
//
// Character classes are ASCII. Every function that writes into a caller's
// buffer takes the buffer's size as its last argument and refuses (with -1)
// a result that does not fit, never writing past the end.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct cJSON;

// Parsing and tokens.
// 0 for null; "0x"/"0X" then hex digits (0 when any other character
// follows); else the decimal value (clamped to the int32 range).
int32_t ParseIntText(const char* text);
// Skips blanks, copies the next word into out and moves *cursor past the
// blanks and the word. -1 (cursor unchanged) for a null cursor, no word, or a
// word that does not fit with its NUL in outSize; else 0.
int32_t ReadToken(const char** cursor, char* out, size_t outSize);
int32_t ReadToken(char** cursor, char* out, size_t outSize);
// The same without moving: the offset of the word in text, or -1.
int32_t FindToken(const char* text, char* out, size_t outSize);
int32_t IsDigitString(const char* text);
int32_t IsNonEmptyText(const char* text);
// 1 when the first `length` bytes hold a whole JSON object: the first '}'
// that balances the '{' seen so far (at least one), not counting braces
// inside strings; else 0.
int32_t IsJsonObjectComplete(const char* text, int32_t length);
// 1 when item is non-null and not JSON null.
int32_t IsJsonItemPresent(const cJSON* item);
// Dotted decimal versions: -1 when a is earlier than b, else 1.
int32_t CompareVersionText(const char* a, const char* b);
// A byte count from a number with an optional unit G, M, K or B (either
// case, powers of 1024). -1 for null text or a value outside int64.
int64_t ParseSizeText(const char* text);
const void* MemFind(const void* buffer, size_t length, const void* pattern, size_t patternLength);
uint32_t ReadU32LE(const void* bytes);
int32_t Equal4Bytes(const void* a, const void* b);
// Prints the tag's bytes, lowest first, up to a zero byte, to standard output.
void PrintFourCC(uint32_t tag);
// Copies text up to the first '.'; -1 for null or when it does not fit.
int32_t CopyUntilDot(char* out, const char* text, size_t outSize);

// Case and building.
int32_t ToLowerInPlace(char* text);
int32_t ToUpperInPlace(char* text);
int32_t ToLowerCopy(const char* text, char* out, size_t outSize);
int32_t ToUpperCopy(const char* text, char* out, size_t outSize);
// out = text with every non-overlapping occurrence of pattern (non-empty)
// replaced, left to right.
int32_t ReplaceAll(const char* text, char* out, const char* pattern, const char* replacement, size_t outSize);
// Puts separator after each run of `every` characters (not after the last).
int32_t InsertSeparatorEvery(const char* text, const char* separator, int32_t every, char* out, size_t outSize);
// "%lldB", "%0.2fKB", "%0.2fMB" or "%0.2fGB".
int32_t FormatSizeText(int64_t bytes, char* out, size_t outSize);
