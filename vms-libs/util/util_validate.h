// Validators behind the engine's input checks: 1 valid, 0 invalid.
#pragma once
#include <stddef.h>
#include <stdint.h>

// name@domain: name (at most 63) of letters, digits, '-', '_' and '.';
// domain (at most 63) of letters, digits, '-' and '.' ending in '.' and 2 to
// 4 letters; no '.' first, last or doubled in either part; nothing else.
int32_t IsValidEmail(const char* text);
// At most 20 digits with at most one inner '-' (the empty text is valid).
int32_t IsValidLandline(const char* text);
// Exactly 11 digits, the first '1'.
int32_t IsValidMobileNumber(const char* text);
// At most 40 digits (the empty text is valid).
int32_t IsValidBankAccount(const char* text);
// 15, 18 or 20 digits or capital letters other than I, O, S, V and Z.
int32_t IsValidTaxpayerId(const char* text);
// -1 for an empty text; else a strength from the character classes present
// (letters, digits, others) and, unless mode is 10, the length against mode.
int32_t GetPasswordStrength(const char* text, int32_t mode);
// Replaces an e-mail domain by its partner domain; there are no pairs, so -1.
int32_t MapEmailDomain(const char* text, char* out, size_t outSize);
