// Fuzz target: the validators of entered and received texts (e-mail,
// telephone, account and taxpayer numbers, password strength, the e-mail
// domain map), on the whole input as a text and on each of its lines, with
// the properties their headers promise checked on every answer.
// orvex-fuzz-libs: orvex_util
// orvex-fuzz-options: -max_len=512
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/util_validate.h"

namespace {

bool AllDigits(const char* t) {
  for (; *t != '\0'; ++t) {
    if (!isdigit(static_cast<unsigned char>(*t))) return false;
  }
  return true;
}

void Check(const std::string& text) {
  const char* t = text.c_str();
  const size_t n = text.size();
  int32_t email = IsValidEmail(t);
  if (email != 0 && email != 1) abort();
  if (email == 1 && (strchr(t, '@') == nullptr || n > 63 + 1 + 63)) abort();
  int32_t landline = IsValidLandline(t);
  if (landline != 0 && landline != 1) abort();
  if (landline == 1 && n > 21) abort();
  int32_t mobile = IsValidMobileNumber(t);
  if (mobile == 1 && (n != 11 || t[0] != '1' || !AllDigits(t))) abort();
  int32_t bank = IsValidBankAccount(t);
  if (bank == 1 && (n > 40 || !AllDigits(t))) abort();
  int32_t tax = IsValidTaxpayerId(t);
  if (tax == 1 && n != 15 && n != 18 && n != 20) abort();
  for (int32_t mode : {0, 6, 8, 10, 16, -1}) {
    int32_t strength = GetPasswordStrength(t, mode);
    if (n == 0 && strength != -1) abort();
  }
  char out[128];
  MapEmailDomain(t, out, sizeof(out));
  MapEmailDomain(t, out, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(fuzz::Text(bytes));
  fuzz::Input in(data, size);
  while (!in.Empty()) Check(fuzz::Text(in.Until('\n')));
  return 0;
}
