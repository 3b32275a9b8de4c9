// Bounded text copies of the engine context: a caller's or a reply's text
// is copied into a fixed field cut to fit, never past the field, and never
// in the middle of a UTF-8 character (a cut text stays valid UTF-8).
#pragma once
#include <stddef.h>
#include <stdint.h>

// Copies text into out (size bytes, terminator included). 0 when it fit
// whole, 1 when it was cut, -1 for a null out or size 0 (nothing written).
// A null text copies as the empty text.
int32_t IPCCopyText(char* out, size_t size, const char* text);
// Bytes of text that fit in limit bytes without cutting a character
// (at most strnlen(text, limit)).
size_t IPCTextFitLength(const char* text, size_t limit);
