// Value checks of request values against their schema entries.
#include "engine/comm/comm_value_check.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <regex>

#include "engine/comm/comm_config.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_charset.h"
#include "vms-libs/util/util_validate.h"

namespace {

// Judges a value against one schema entry and answers with a code that is zero, positive for a
// kind of accepted text, or negative for a refusal. The CommValidate functions find the entry in
// the config through ValidateKey or ValidateGroup, run the matching CommCheck function on it, and
// fetch the message for the code. Integers are judged by entry type, with addresses going on to
// CheckAddress; text is measured first and then goes to CheckBySubtype. Apart from patterns built
// once, the only state is the loopback setting, which CheckAddress reads on each host check.
const size_t kUnicodeMaxBytes = 287;

// No device takes a loopback address as its own; only a deployment whose
// devices all live on this machine (the tests' stand-ins) allows one.
std::atomic<int> loopbackHostsAllowed{0};

// Tests for 127 alone, so the setting opens 127.x.x.x and leaves the other refused ranges, such as
// 0.x.x.x, as they are.
bool IsLoopbackAllowed(uint32_t first) { return first == 127 && loopbackHostsAllowed.load() != 0; }

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// True for the empty text as well, since no byte contradicts it; a caller that treats empty text
// differently has to test for it first.
bool AllSpaces(const char* text) {
  for (const char* p = text; *p; p++)
    if (*p != ' ') return false;
  return true;
}

// Bytes are read as unsigned, so the bytes of a multi-byte UTF-8 character arrive as 128 to 255
// and fail the ASCII sets passed in here. The empty text passes.
bool AllBytes(const char* text, bool (*accept)(unsigned char)) {
  for (const unsigned char* p = (const unsigned char*)text; *p; p++)
    if (!accept(*p)) return false;
  return true;
}

// The value-check codes of the utility strength levels (weak 0 .. strong 2).
int32_t StrengthCode(const char* text, int32_t mode) {
  // All three strength codes are positive, so even a weak password is accepted here; the caller
  // decides what to do with the grade.
  switch (GetPasswordStrength(text, mode)) {
    case 0: return COMM_CHECK_WEAK;
    case 1: return COMM_CHECK_MEDIUM;
    case 2: return COMM_CHECK_STRONG;
    default: return COMM_CHECK_VALID;  // the empty text has no strength
  }
}

// Each pattern is matched against the whole text.
const std::regex& Ipv4Pattern() {
  static const std::regex re(
      "(([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\\.){3}"
      "([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])",
      std::regex::ECMAScript);
  return re;
}
const std::regex& Ipv6Pattern() {
  // Takes only the full form of eight groups; a shortened address such as ::1 does not match.
  static const std::regex re("([0-9a-fA-F]{1,4}\\:){7}[0-9a-fA-F]{1,4}", std::regex::ECMAScript);
  return re;
}
const std::regex& DomainPattern() {
  // Needs at least two labels of 1 to 63 characters, none starting with a hyphen, and allows one
  // closing dot: "a.example" and "a.example." match, "localhost" does not.
  static const std::regex re("[a-zA-Z0-9][-a-zA-Z0-9]{0,62}(\\.[a-zA-Z0-9][-a-zA-Z0-9]{0,62})+\\.?",
                             std::regex::ECMAScript);
  return re;
}

int32_t CheckUnicodeName(const char* text, const CommEntry* entry) {
  size_t bytes = strlen(text);
  // This limit is in bytes and applies whatever llMax says. It also bounds the array below: a code
  // point takes at least one byte, so 287 bytes give at most 287 points.
  if (bytes > kUnicodeMaxBytes) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value unicode check too long [%s] >= [%d]\n", entry->acName,
           (int)kUnicodeMaxBytes + 1);
    return COMM_CHECK_TOO_LONG;
  }
  uint32_t points[kUnicodeMaxBytes + 1];
  int32_t n = Utf8ToCodePoints(text, points, kUnicodeMaxBytes + 1);
  if (n < 0) return COMM_CHECK_INVALID;
  // Everything above U+D7FF is refused, which leaves out characters beyond the basic plane, such
  // as emoji, and also U+E000 to U+FFFF.
  for (int32_t i = 0; i < n; i++)
    if (points[i] > 0xD7FF) return COMM_CHECK_INVALID;
  // The first test keeps empty text valid, because AllSpaces would report it as all spaces.
  if (*text && AllSpaces(text)) return COMM_CHECK_ALL_SPACES;
  return COMM_CHECK_VALID;
}

// Runs after the upper length limit and before the lower one, so a refusal from here wins over
// "too short". A subtype without a case of its own has no rule on its content and passes.
int32_t CheckBySubtype(const char* text, int64_t len, const CommEntry* entry) {
  const char* name = entry->acName;
  switch (entry->iSubtype) {
    case COMM_SUBTYPE_PASSWORD1:
      if (!AllBytes(text, [](unsigned char c) { return c >= 32 && c <= 126; })) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char password type1 invalid, [%s] %c~%c\n", name, ' ', '~');
        return COMM_CHECK_INVALID;
      }
      // Length 0 is let through on purpose: empty text gets here only when llMin is 0, and
      // StrengthCode then reports it as valid. One to seven characters are refused whatever llMin
      // is.
      if (len >= 1 && len <= 7) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char password type1 too short, [%s] 0~8 \n", name);
        return COMM_CHECK_TOO_SHORT;
      }
      return StrengthCode(text, 12);
    case COMM_SUBTYPE_PASSWORD2:
      // Starts at 33 where the first password type starts at 32, so a space is refused. There is
      // no fixed minimum here; a short password is left to the llMin test in CommCheckCharValue.
      if (!AllBytes(text, [](unsigned char c) { return c >= 33 && c <= 126; })) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char password type2 invalid, [%s] %c~%c\n", name, '!', '~');
        return COMM_CHECK_INVALID;
      }
      return StrengthCode(text, 10);
    case COMM_SUBTYPE_NAME1:
      if (AllSpaces(text)) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char name type1 every char is space, [%s]\n", name);
        return COMM_CHECK_INVALID;
      }
      return COMM_CHECK_VALID;
    case COMM_SUBTYPE_NAME2:
      // This set only filters out foreign characters; the text must then also be an e-mail address
      // or a mobile number. Those two give different positive codes, so the caller learns which
      // kind of account name it has.
      if (!AllBytes(text, [](unsigned char c) {
            return IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '@' || c == '_';
          })) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char name type2 invalid, [%s], 0-9/a-z/A-Z\n", name);
        return COMM_CHECK_INVALID;
      }
      if (IsValidEmail(text)) return COMM_CHECK_EMAIL;
      if (IsValidMobileNumber(text)) return COMM_CHECK_PHONE;
      return COMM_CHECK_NOT_ACCOUNT;
    case COMM_SUBTYPE_NAME3:
      if (!AllBytes(text, [](unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '-'; })) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char name type3 invalid, [%s], 0-9/a-z/A-Z\n", name);
        return COMM_CHECK_INVALID;
      }
      return COMM_CHECK_VALID;
    case COMM_SUBTYPE_NAME4:
      if (!AllBytes(text, [](unsigned char c) { return IsLetter(c) || IsDigit(c); })) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char name type4 invalid, [%s], 0-9/a-z/A-Z\n", name);
        return COMM_CHECK_INVALID;
      }
      return COMM_CHECK_VALID;
    case COMM_SUBTYPE_NAME5:
      return AllSpaces(text) ? COMM_CHECK_ALL_SPACES : COMM_CHECK_VALID;
    case COMM_SUBTYPE_NAME6:
      return CheckUnicodeName(text, entry);
    case COMM_SUBTYPE_NAME7: {
      // The form is one letter A, in either case, and eight digits: "A12345678" passes, "A1234567"
      // is too short and "B12345678" is invalid. The length is settled first, so text[0] and text
      // + 1 are within the string.
      size_t n = strlen(text);
      if (n < 9) return COMM_CHECK_TOO_SHORT;
      if (n > 9) return COMM_CHECK_TOO_LONG;
      if (text[0] != 'A' && text[0] != 'a') return COMM_CHECK_INVALID;
      return AllBytes(text + 1, [](unsigned char c) { return IsDigit(c); }) ? COMM_CHECK_VALID : COMM_CHECK_INVALID;
    }
    case COMM_SUBTYPE_NAME8:
      return (IsValidMobileNumber(text) || IsValidLandline(text)) ? COMM_CHECK_PHONE : COMM_CHECK_INVALID;
    case COMM_SUBTYPE_DIGITS:
      if (!AllBytes(text, [](unsigned char c) { return IsDigit(c); })) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char str digital invalid, [%s], 0~9\n", name);
        return COMM_CHECK_INVALID;
      }
      if (strcmp(name, "port") == 0 && strlen(text) == 5 && atol(text) > 65535) return COMM_CHECK_INVALID;
      return COMM_CHECK_VALID;
    case COMM_SUBTYPE_SERVER_ADDRESS:
      if (std::regex_match(text, Ipv4Pattern()) || std::regex_match(text, Ipv6Pattern())) return COMM_CHECK_VALID;
      return COMM_CHECK_INVALID;
    case COMM_SUBTYPE_SERVER_DOMAIN:
      return std::regex_match(text, DomainPattern()) ? COMM_CHECK_VALID : COMM_CHECK_INVALID;
    default:
      return COMM_CHECK_VALID;
  }
}

int32_t CheckAddress(uint32_t address, int32_t subtype) {
  uint32_t first = address >> 24;
  bool multicast = first >= 224 && first <= 239;
  bool reserved = first >= 240;
  switch (subtype) {
    case COMM_SUBTYPE_HOST:
      if (multicast) return COMM_CHECK_MULTICAST;
      if (reserved) return COMM_CHECK_RESERVED;
      if ((first != 0 && first != 127) || IsLoopbackAllowed(first)) return COMM_CHECK_VALID;
      return address == 0 ? COMM_CHECK_ZERO : COMM_CHECK_INVALID;
    case COMM_SUBTYPE_HOST_OR_ZERO:
      if (address == 0) return COMM_CHECK_VALID;
      if (multicast) return COMM_CHECK_MULTICAST;
      if (reserved) return COMM_CHECK_RESERVED;
      if ((first == 0 || first == 127) && !IsLoopbackAllowed(first)) return COMM_CHECK_INVALID;
      return COMM_CHECK_VALID;
    case COMM_SUBTYPE_NETMASK: {
      if (address == 0) return COMM_CHECK_ZERO;
      // The ones must run contiguously from the top bit: ~mask + 1 is a power of two.
      uint32_t inverted = ~address;
      return (inverted & (inverted + 1)) == 0 ? COMM_CHECK_VALID : COMM_CHECK_INVALID;
    }
    default:
      return COMM_CHECK_VALID;
  }
}

}  // namespace

void CommSetLoopbackHostsAllowed(int32_t allowed) { loopbackHostsAllowed.store(allowed != 0 ? 1 : 0); }

int32_t CommCheckIntValue(int32_t value, const CommEntry* entry) {
  if (!entry) return COMM_CHECK_NOT_FOUND;
  switch (entry->iType) {
    case QZWCOMM_ENTRY_TYPE_I: {
      // The entry keeps 64-bit limits, which are narrowed here, so the limits of an integer entry
      // have to fit in 32 bits. Both ends are included.
      int32_t lo = (int32_t)entry->llMin, hi = (int32_t)entry->llMax;
      if (value < lo || value > hi) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value int [%s] not in %d~%d\n", entry->acName, lo, hi);
        return COMM_CHECK_INVALID;
      }
      return COMM_CHECK_VALID;
    }
    case QZWCOMM_ENTRY_TYPE_B:
      // The cast turns negative values into large ones, so one comparison refuses both -1 and 2.
      if ((uint32_t)value > 1) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value bool [%s] not 0/1\n", entry->acName);
        return COMM_CHECK_INVALID;
      }
      return COMM_CHECK_VALID;
    case QZWCOMM_ENTRY_TYPE_E:
      // For an enumeration llMax is a count and not the last value: with llMax 4 the indexes 0 to
      // 3 pass.
      if (value < 0 || value >= entry->llMax) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value bool [%s] >= %d\n", entry->acName, (int)entry->llMax);
        return COMM_CHECK_INVALID;
      }
      return COMM_CHECK_VALID;
    case QZWCOMM_ENTRY_TYPE_P:
      return CheckAddress((uint32_t)value, entry->iSubtype);
    default:
      return COMM_CHECK_VALID;
  }
}

int32_t CommCheckCharValue(const char* text, const CommEntry* entry) {
  if (!entry) return COMM_CHECK_NOT_FOUND;
  if (!text) text = "";
  int64_t len = (int64_t)strlen(text);
  // This subtype is limited in characters, not bytes: three two-byte characters count as 3 against
  // llMin and llMax, not 6. Text that cannot be counted is refused.
  if (entry->iSubtype == COMM_SUBTYPE_NAME9) {
    int32_t count = 0;
    if (!CountUtf8Chars(text, &count)) return COMM_CHECK_INVALID;
    len = count;
  }
  // With llMin 0 empty text is allowed to go on, and its subtype has the last word.
  if (len == 0 && entry->llMin != 0) return COMM_CHECK_EMPTY;
  if (len > entry->llMax) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char too long, [%s][length:%d] > %d\n", entry->acName, (int)len,
           (int)entry->llMax);
    return COMM_CHECK_TOO_LONG;
  }
  int32_t result = CheckBySubtype(text, len, entry);
  // Only an accepted text is measured against the minimum, so the more specific refusal is kept. A
  // password graded strong but shorter than llMin ends as too short, and its grade is dropped.
  if (result >= 0 && len < entry->llMin) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value char too short, [%s] < %d\n", entry->acName, (int)entry->llMin);
    return COMM_CHECK_TOO_SHORT;
  }
  return result;
}

int32_t CommCheckLongValue(int64_t value, const CommEntry* entry) {
  if (!entry) return COMM_CHECK_NOT_FOUND;
  if (entry->iType == QZWCOMM_ENTRY_TYPE_M) return COMM_CHECK_VALID;
  if (value < entry->llMin || value > entry->llMax) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "Set value int [%s] not in %lld~%lld\n", entry->acName, (long long)entry->llMin,
           (long long)entry->llMax);
    return COMM_CHECK_INVALID;
  }
  return COMM_CHECK_VALID;
}

namespace {

// A validation of a key entry: the check's code, and its message in textOut
// when it fails.
template <typename Check>
int32_t ValidateKey(Check check, const char* key, const char* comm, char* textOut, const CommConfig* config) {
  // A null config is handled like an unknown name: the result is "not found" and textOut is left
  // untouched.
  const CommEntry* entry = config ? config->FindEntry(key, comm) : nullptr;
  if (!entry) return COMM_CHECK_NOT_FOUND;
  int32_t code = check(entry);
  // Positive codes get a text as well, so a graded password fills textOut although it was
  // accepted; callers must judge by the code and not by whether there is a message.
  if (code != 0 && textOut) config->GetPropertyErrorMessage(code, key, comm, textOut);
  return code;
}

// The same for a subkey entry.
template <typename Check>
int32_t ValidateGroup(Check check, const char* subkey, const char* group, const char* comm, char* textOut,
                      const CommConfig* config) {
  const CommEntry* entry = config ? config->FindGroupEntry(subkey, group, comm) : nullptr;
  if (!entry) return COMM_CHECK_NOT_FOUND;
  int32_t code = check(entry);
  if (code != 0 && textOut) config->GetGroupPropertyErrorMessage(code, subkey, group, comm, textOut);
  return code;
}

}  // namespace

int32_t CommValidateInt(int32_t value, const char* key, const char* comm, char* textOut, const CommConfig* config) {
  return ValidateKey([value](const CommEntry* e) { return CommCheckIntValue(value, e); }, key, comm, textOut,
                     config);
}

int32_t CommValidateGroupInt(int32_t value, const char* subkey, const char* group, const char* comm, char* textOut,
                             const CommConfig* config) {
  return ValidateGroup([value](const CommEntry* e) { return CommCheckIntValue(value, e); }, subkey, group, comm,
                       textOut, config);
}

int32_t CommValidateChar(const char* text, const char* key, const char* comm, char* textOut,
                         const CommConfig* config) {
  // The lambda keeps only the pointer, which is enough because the check runs before this call
  // returns. Null text is checked as empty text.
  return ValidateKey([text](const CommEntry* e) { return CommCheckCharValue(text, e); }, key, comm, textOut, config);
}

int32_t CommValidateGroupChar(const char* text, const char* subkey, const char* group, const char* comm,
                              char* textOut, const CommConfig* config) {
  return ValidateGroup([text](const CommEntry* e) { return CommCheckCharValue(text, e); }, subkey, group, comm,
                       textOut, config);
}

int32_t CommValidateLong(int64_t value, const char* key, const char* comm, char* textOut, const CommConfig* config) {
  return ValidateKey([value](const CommEntry* e) { return CommCheckLongValue(value, e); }, key, comm, textOut,
                     config);
}

int32_t CommValidateGroupLong(int64_t value, const char* subkey, const char* group, const char* comm, char* textOut,
                              const CommConfig* config) {
  return ValidateGroup([value](const CommEntry* e) { return CommCheckLongValue(value, e); }, subkey, group, comm,
                       textOut, config);
}
