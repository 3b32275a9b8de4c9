// The one bounded text copy of the libraries above the platform layer.
//
// Texts from devices, clouds, files and callers are copied into fixed
// fields and caller buffers of a known size. A copy never writes past the
// size, always terminates, and a text that does not fit is cut at the end of
// its last whole UTF-8 character, so a cut name or message stays valid
// UTF-8 and never ends in half a character. Bytes that are not UTF-8 are cut
// where the size ends.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The copy was cut to fit (what was written is still terminated).
enum { UTIL_TEXT_CUT = 1 };

// Copies text into out (size bytes, terminator included). 0 when the whole
// text fit, UTIL_TEXT_CUT when it was cut, UTIL_ERR_FAILED for a null out or
// a size of 0 (nothing written). A null text copies as the empty text.
int32_t UtilCopyText(char* out, size_t size, const char* text);

// The same for the first length bytes of text, which need not be terminated
// (a column value, a fixed field of another record); a NUL among them ends
// the text there. out may overlap text.
int32_t UtilCopyTextN(char* out, size_t size, const char* text, size_t length);

// For a text that is of no use cut (a file name, a host, a token): copies
// the whole text, or, when it does not fit, leaves out empty and gives
// UTIL_ERR_NO_FIT. UTIL_ERR_FAILED for a null out or a size of 0.
int32_t UtilCopyWholeText(char* out, size_t size, const char* text);

// How many bytes of text fit in limit bytes without cutting a character: the
// whole text when it is shorter than limit. Reads at most limit + 1 bytes.
size_t UtilTextFitLength(const char* text, size_t limit);
