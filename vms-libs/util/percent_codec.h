// URL percent-encoding of request values.
#pragma once
#include <stddef.h>
#include <stdint.h>

// ASCII letters, digits and '-', '.', '_', '~' are copied; every other byte
// becomes '%' and two lower-case hex digits; NUL. out needs 3 * strlen + 1.
// -1 when text or out is null, else 0.
int32_t UrlEncode(const char* text, char* out);
// The same bytes kept, the others as '%' and two upper-case hex digits, into
// out of size bytes with its NUL. -1 for null arguments or an encoding that
// does not fit whole (out then "" when it has a byte), else 0.
int32_t UrlEncodeUpper(const char* text, char* out, size_t size);
// '%' and two characters become one byte (a hex digit of either case adds its
// value, any other character 0), '+' becomes a blank, the rest is copied;
// a '%' with fewer than two characters left is copied as it stands. NUL.
// out needs strlen + 1. -1 for null arguments, else 0.
int32_t UrlDecode(const char* text, char* out);

// In place: '.', '/', ASCII letters and digits are kept, every other byte
// becomes '%' and two upper-case hex digits. The result holds at most 2047
// characters and the buffer must hold it; an input whose encoding is longer
// is cut before the first character that does not fit and -1 is returned.
// -1 for null, else 0.
int32_t UrlEncodeInPlace(char* text);
// In place: '%' and two hex digits become that byte, all else is copied ('+'
// stays, as does a '%' not followed by two hex digits). -1 for null, else 0.
int32_t UrlDecodeInPlace(char* text);
