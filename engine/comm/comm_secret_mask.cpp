// Secret names for log lines.
#include "engine/comm/comm_secret_mask.h"

#include <ctype.h>
#include <string.h>

namespace {

// Parts of names that mark a secret. "key" covers accessKey, secretKey,
// signKey; "sign" covers sign, signature.
const char* const kSecretParts[] = {"token", "password", "passwd", "pwd",    "secret", "key",   "sign",
                                    "stok",  "cookie",   "csrf",   "salt",   "session", "auth", "cipher"};

// Only the text is lowered, so part must already be lower case. The bound i + n <= length keeps
// reads inside the span: "AccessKey" with "key" matches at index 6.
bool ContainsNoCase(const char* text, size_t length, const char* part) {
  size_t n = strlen(part);
  if (n > length) return false;
  for (size_t i = 0; i + n <= length; ++i) {
    size_t j = 0;
    while (j < n && tolower((unsigned char)text[i + j]) == part[j]) ++j;
    if (j == n) return true;
  }
  return false;
}

}  // namespace

int32_t CommIsSecretNameSpan(const char* name, size_t length) {
  if (name == nullptr) return 0;
  // Matching parts errs towards masking: "keyword" counts as a secret because it contains "key".
  for (const char* part : kSecretParts) {
    if (ContainsNoCase(name, length, part)) return 1;
  }
  return 0;
}

int32_t CommIsSecretName(const char* name) {
  if (name == nullptr) return 0;
  return CommIsSecretNameSpan(name, strlen(name));
}

int32_t CommIsCarrierName(const char* name, size_t length) {
  if (name == nullptr) return 0;
  static const char* const kCarriers[] = {"content", "param", "requestData", "result"};
  for (const char* c : kCarriers) {
    // The length is compared first, so an unterminated name is not read past its end. Case matters
    // and "contents" does not match.
    if (strlen(c) == length && strncmp(name, c, length) == 0) return 1;
  }
  return 0;
}

const char* CommLoggableValue(const char* name, const char* value) {
  // The null test must come before strlen; a value without a name is returned unmasked.
  if (CommIsSecretName(name) || (name != nullptr && CommIsCarrierName(name, strlen(name)))) return COMM_SECRET_MARK;
  return value != nullptr ? value : "";
}
