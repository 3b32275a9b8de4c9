// Input validators.
#include "vms-libs/util/util_validate.h"

#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

bool IsValidateDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Characters from `allowed` (plus letters and digits) and dots that are not
// first, last or doubled.
bool DottedPart(const char* s, size_t len, const char* allowed) {
  // The length is tested first because len - 1 would wrap around for an empty part.
  if (len == 0 || s[0] == '.' || s[len - 1] == '.') return false;
  for (size_t i = 0; i < len; i++) {
    char c = s[i];
    if (c == '.') {
      // Reading s[i + 1] stays inside the part, since the last character was already found not to
      // be a dot.
      if (s[i + 1] == '.') return false;
      continue;
    }
    // strchr would also match a NUL, at the end of allowed; the callers' lengths come from strlen
    // and strchr, so none occurs within len.
    if (!IsLetter(c) && !IsValidateDigit(c) && !strchr(allowed, c)) return false;
  }
  return true;
}

}  // namespace

int32_t IsValidEmail(const char* text) {
  if (!text) return 0;
  // Splits at the first '@'. A second one lands in the domain, where neither the letter loop nor
  // DottedPart accepts it.
  const char* at = strchr(text, '@');
  if (!at) return 0;
  size_t nameLen = (size_t)(at - text);
  const char* domain = at + 1;
  size_t domainLen = strlen(domain);
  // The whole text must be the address: no cut-off tail, no second '@'.
  if (nameLen == 0 || nameLen > 63 || domainLen == 0 || domainLen > 63) return 0;
  if (!DottedPart(text, nameLen, "-_")) return 0;
  const char* lastDot = strrchr(domain, '.');
  if (!lastDot) return 0;
  size_t tld = strlen(lastDot + 1);
  if (tld < 2 || tld > 4) return 0;
  for (const char* p = lastDot + 1; *p; p++)
    if (!IsLetter(*p)) return 0;
  return DottedPart(domain, (size_t)(lastDot - domain), "-") ? 1 : 0;
}

int32_t IsValidLandline(const char* text) {
  if (!text) return 0;
  size_t len = strlen(text);
  // The limit counts the dash too, so a number with a dash has at most 19 digits.
  if (len > 20) return 0;
  int dashes = 0;
  for (size_t i = 0; i < len; i++) {
    if (text[i] == '-') {
      if (++dashes > 1 || i == 0 || i == len - 1) return 0;
    } else if (!IsValidateDigit(text[i])) {
      return 0;
    }
  }
  return 1;
}

int32_t IsValidMobileNumber(const char* text) {
  // The length test comes before the loop, which can then read positions 1 to 10 without looking
  // for the end.
  if (!text || strlen(text) != 11 || text[0] != '1') return 0;
  for (int i = 1; i < 11; i++)
    if (!IsValidateDigit(text[i])) return 0;
  return 1;
}

int32_t IsValidBankAccount(const char* text) {
  if (!text) return 0;
  size_t len = strlen(text);
  if (len > 40) return 0;
  for (size_t i = 0; i < len; i++)
    if (!IsValidateDigit(text[i])) return 0;
  return 1;
}

int32_t IsValidTaxpayerId(const char* text) {
  if (!text) return 0;
  size_t len = strlen(text);
  if (len != 15 && len != 18 && len != 20) return 0;
  for (size_t i = 0; i < len; i++) {
    char c = text[i];
    if (IsValidateDigit(c)) continue;
    if (c < 'A' || c > 'Z' || strchr("IOSVZ", c)) return 0;
  }
  return 1;
}

// With mode 10 the result is 0 to 2 from the classes alone. With mode 6, "abcdef" gives 0 and
// "abcdefg" 1, while "abc123" gives 1 and "abc1234" 2; three classes give 2 at whatever length.
int32_t GetPasswordStrength(const char* text, int32_t mode) {
  if (!text || !*text) return UTIL_ERR_FAILED;
  bool letters = false, digits = false, others = false;
  for (const char* p = text; *p; p++) {
    if (IsLetter(*p)) letters = true;
    else if (IsValidateDigit(*p)) digits = true;
    else others = true;
  }
  int classes = (int)letters + (int)digits + (int)others;
  if (mode == 10) return classes - 1;
  // A negative mode counts as 0; cast directly to size_t it would become a huge limit that no text
  // exceeds.
  bool longer = strlen(text) > (size_t)(mode < 0 ? 0 : mode);
  if (classes == 1) return longer ? 1 : 0;
  if (classes == 2) return longer ? 2 : 1;
  return 2;
}

int32_t MapEmailDomain(const char*, char*, size_t) { return UTIL_ERR_FAILED; }
