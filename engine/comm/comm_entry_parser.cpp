// Parser of one entry line of a comm table: name, optional display name,
// flag, type letters with their modifiers, the type's parameters and an
// optional array count.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text.h"
#include "vms-libs/util/util_text_copy.h"

namespace {


// Splits one table line at blanks and consumes the tokens left to right, so what a token means
// depends on how many the earlier steps took. ParseEntryLine resets the entry and hands a zeroed
// text block to ParseEntryFields, which reads name, optional display name and flag before
// TypeAndParameters picks the parameter readers by type letter. Numbers and codes go straight into
// the entry, while display and value names collect in the block. The config's store then swaps
// that block for a shared one, even when the line failed.
std::vector<std::string> SplitTokens(const char* line) {
  std::vector<std::string> tokens;
  const char* p = line;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') p++;
    if (p > start) tokens.emplace_back(start, (size_t)(p - start));
  }
  return tokens;
}

// Only these exact tokens count as a flag, so a display name spelled 1, 2 or 3 would be read as
// the flag.
bool IsFlagToken(const std::string& t) { return t == "1" || t == "2" || t == "3"; }

// Reads the tokens of one line in order; Has()/Take() keep the position.
class Tokens {
 public:
  explicit Tokens(const char* line) : tokens_(SplitTokens(line)) {}
  bool Has() const { return pos_ < tokens_.size(); }
  size_t Left() const { return tokens_.size() - pos_; }
  // Call only after Has(): the position is not checked here. The pointer lives as long as this
  // object, whose token list does not change after construction.
  const char* Take() { return tokens_[pos_++].c_str(); }
  const std::string& Peek() const { return tokens_[pos_]; }

 private:
  std::vector<std::string> tokens_;
  size_t pos_ = 0;
};

// A 32-bit bound: "-" is the type's extreme.
int64_t Bound32(const char* token, bool upper) {
  if (strcmp(token, "-") == 0) return upper ? INT32_MAX : INT32_MIN;
  return ParseIntText(token);
}

int64_t Bound64(const char* token, bool upper) {
  if (strcmp(token, "-") == 0) return upper ? INT64_MAX : INT64_MIN;
  return ParseIntText(token);
}

// The minimum comes first, so "- -" without wide gives INT32_MIN and INT32_MAX. When the maximum
// is missing, llMin is already stored and stays.
int32_t ReadBounds(Tokens* tokens, CommEntry* entry, const char* line, bool wide) {
  if (!tokens->Has()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, wide ? "Extract entry long min error, [%s]\n" : "Extract entry char min error, [%s]\n", line);
    return -1;
  }
  const char* t = tokens->Take();
  entry->llMin = wide ? Bound64(t, false) : Bound32(t, false);
  if (!tokens->Has()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, wide ? "Extract entry long max error, [%s]\n" : "Extract entry char max error, [%s]\n", line);
    return -1;
  }
  t = tokens->Take();
  entry->llMax = wide ? Bound64(t, true) : Bound32(t, true);
  return 0;
}

// Takes i, o, p and n as pairs with the letter after them, and d alone. For "ijp2", i and j set
// COMM_IN_JSON_TEXT, then p and 2 give COMM_SUBTYPE_PASSWORD1 + 1. As p, n and d share iSubtype,
// the last valid one wins.
void TextModifiers(const char* letters, CommEntry* entry, const char* line) {
  for (const char* p = letters; *p; p++) {
    char next = p[1];
    switch (*p) {
      case 'i':
        if (next == 'j') entry->iInFormat = COMM_IN_JSON_TEXT;
        if (next == 'u') entry->iInFormat = COMM_IN_UNESCAPED;
        break;
      case 'o':
        if (next == 'j') entry->iOutFormat = COMM_OUT_EMBEDDED_JSON;
        if (next == 'e') entry->iOutFormat = COMM_OUT_PASSWORD_ENCODED;
        break;
      case 'p':
        // A digit out of range is logged but does not fail the line: iSubtype keeps its value and
        // the letter is still skipped.
        if (next >= '1' && next <= '4') entry->iSubtype = COMM_SUBTYPE_PASSWORD1 + (next - '1');
        else QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry type char subtype password error, [%s]\n", line);
        break;
      case 'n':
        if (next >= '1' && next <= '9') entry->iSubtype = COMM_SUBTYPE_NAME1 + (next - '1');
        else QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry type char subtype name error, [%s]\n", line);
        break;
      case 'd':
        entry->iSubtype = COMM_SUBTYPE_DIGITS;
        continue;
      default:
        continue;
    }
    // i, o, p and n consume the letter after them.
    if (!next) break;
    // The check above keeps a pair cut short by the end of the token from stepping over the
    // terminator.
    p++;
  }
}

// Reads count enum names into the rows of names (those past the last row
// are read and dropped); 0, or -1 when the line ends first.
template <size_t Rows, size_t Size>
int32_t ReadNames(Tokens* tokens, int32_t count, char (&names)[Rows][Size], const char* line) {
  // Runs to count, not Rows, so that surplus names are consumed and not mistaken for the tokens
  // that follow.
  for (int32_t i = 0; i < count; i++) {
    if (!tokens->Has()) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry enum value[%d] error, [%s]\n", i, line);
      return -1;
    }
    const char* t = tokens->Take();
    if ((size_t)i < Rows) UtilCopyText(names[i], Size, t);
  }
  return 0;
}

// The number of tokens left after the first n names decides whether a second list follows. With n
// = 3, "a b c" fills both lists, "a b c 4" does too and leaves 4 as the array count, and "A B C a
// b c" gives display names, then value names. Two left over already mean a second list, so "A B C
// a b" fails for want of a third.
int32_t EnumParameters(Tokens* tokens, CommEntry* entry, CommEntryText* text, const char* line) {
  if (!tokens->Has()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry enum max error, [%s]\n", line);
    return -1;
  }
  int32_t n = ParseIntText(tokens->Take());
  if (n < 0) n = 0;
  int32_t held = n < COMM_MAX_VALUE_NAMES ? n : COMM_MAX_VALUE_NAMES;
  // Capped at the rows that exist: a count of 20 gives 14 here, though all 20 names are still
  // read.
  entry->llMax = held;
  if (ReadNames(tokens, n, text->aacValueDisplayName, line) != 0) return -1;
  if (tokens->Left() < 2) {
    // The tokens just read are the value names themselves.
    for (int32_t i = 0; i < held; i++)
      UtilCopyText(text->aacValueName[i], COMM_VALUE_NAME_SIZE, text->aacValueDisplayName[i]);
    return 0;
  }
  // Display names first, then the value names: two at least, then 2 to n-1.
  int32_t names = n > 2 ? n : 2;
  return ReadNames(tokens, names, text->aacValueName, line);
}

int32_t TypeAndParameters(Tokens* tokens, CommEntry* entry, CommEntryText* text, int32_t commIdx,
                          const CommConfig* config, const char* line) {
  if (!tokens->Has()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry type error, [%s]\n", line);
    return -1;
  }
  const char* letters = tokens->Take();
  const char* mods = letters + 1;
  switch (letters[0]) {
    case 'c':
      entry->iType = QZWCOMM_ENTRY_TYPE_C;
      TextModifiers(mods, entry, line);
      return ReadBounds(tokens, entry, line, false);
    case 'b':
      entry->iType = QZWCOMM_ENTRY_TYPE_B;
      for (const char* p = mods; *p; p++) {
        if (p[0] == 'i' && p[1] == 'b') entry->iInFormat = COMM_IN_JSON_BOOL;
        else if (p[0] == 'o' && p[1] == 'b') entry->iOutFormat = COMM_OUT_JSON_BOOL;
        else continue;
        p++;
      }
      // The names are optional, but the next token is always taken as one, so an array count can
      // only follow both: "b 4" stores 4 as the first name and then fails.
      if (!tokens->Has()) return 0;
      UtilCopyText(text->aacValueName[0], COMM_VALUE_NAME_SIZE, tokens->Take());
      if (!tokens->Has()) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry bool value1(true) error, [%s]\n", line);
        return -1;
      }
      UtilCopyText(text->aacValueName[1], COMM_VALUE_NAME_SIZE, tokens->Take());
      return 0;
    case 'e':
      entry->iType = QZWCOMM_ENTRY_TYPE_E;
      return EnumParameters(tokens, entry, text, line);
    case 'i':
      entry->iType = QZWCOMM_ENTRY_TYPE_I;
      entry->iSubtype = COMM_SUBTYPE_DIGITS;
      if (strncmp(letters, "ioi", 3) == 0) entry->iOutFormat = COMM_OUT_JSON_NUMBER;
      return ReadBounds(tokens, entry, line, false);
    case 'p':
      entry->iType = QZWCOMM_ENTRY_TYPE_P;
      for (const char* p = mods; *p; p++) {
        if (p[0] == 'h' && p[1] == '1') entry->iSubtype = COMM_SUBTYPE_HOST;
        else if (p[0] == 'h' && p[1] == '2') entry->iSubtype = COMM_SUBTYPE_HOST_OR_ZERO;
        else if (p[0] == 'm') entry->iSubtype = COMM_SUBTYPE_NETMASK;
        // h takes the letter after it even when that is neither 1 nor 2; m stands alone.
        if (p[0] == 'h' && p[1]) p++;
      }
      // These two names override the subtype set by the letters and require two bounds, which
      // other p entries do not read. The caller must therefore fill acName first.
      if (strcmp(entry->acName, "severAddressIP") == 0) {
        entry->iSubtype = COMM_SUBTYPE_SERVER_ADDRESS;
        return ReadBounds(tokens, entry, line, false);
      }
      if (strcmp(entry->acName, "severAddressDomain") == 0) {
        entry->iSubtype = COMM_SUBTYPE_SERVER_DOMAIN;
        return ReadBounds(tokens, entry, line, false);
      }
      return 0;
    case 'm':
      entry->iType = QZWCOMM_ENTRY_TYPE_M;
      return 0;
    case 'l':
      entry->iType = QZWCOMM_ENTRY_TYPE_L;
      if (strncmp(letters, "lol", 3) == 0) entry->iOutFormat = COMM_OUT_DECIMAL_TEXT;
      return ReadBounds(tokens, entry, line, true);
    case 't':
      entry->iType = QZWCOMM_ENTRY_TYPE_T;
      entry->iTableGroup = -1;
      if (!tokens->Has()) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry type error, [%s]\n", line);
        return -1;
      }
      entry->iTableGroup = config->GetGroupIdx(tokens->Take(), commIdx);
      return 0;
    default:
      // Not a type letter: a text entry without parameters.
      entry->iType = QZWCOMM_ENTRY_TYPE_C;
      return 0;
  }
}

// ParseEntryLine up to its texts, which go to text.
int32_t ParseEntryFields(const char* line, int32_t commIdx, CommEntry* entry, CommEntryText* text,
                         const CommConfig* config) {
  Tokens tokens(line);
  if (!tokens.Has()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry key error, [%s]\n", line);
    return -1;
  }
  UtilCopyText(entry->acName, COMM_NAME_SIZE, tokens.Take());
  if (!tokens.Has()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry flag error, [%s]\n", line);
    return -1;
  }
  if (!IsFlagToken(tokens.Peek())) {
    UtilCopyText(text->acDisplayName, COMM_DISPLAY_NAME_SIZE, tokens.Take());
    if (!tokens.Has()) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract entry flag error, [%s]\n", line);
      return -1;
    }
  }
  entry->iFlag = ParseIntText(tokens.Take());
  if (TypeAndParameters(&tokens, entry, text, commIdx, config, line) != 0) return -1;
  // Takes one token of whatever the type left unread; further tokens are ignored.
  if (tokens.Has()) entry->iArrayCount = ParseIntText(tokens.Take());
  // Display names default to the value names.
  if (entry->iType == QZWCOMM_ENTRY_TYPE_E) {
    // Matters when the second list is longer than the first: "e 1 A a b" reads display name A and
    // value names a and b, so row 1 gets b as its display name.
    for (int32_t i = 0; i < COMM_MAX_VALUE_NAMES; i++) {
      if (!text->aacValueDisplayName[i][0])
        UtilCopyText(text->aacValueDisplayName[i], COMM_VALUE_DISPLAY_NAME_SIZE, text->aacValueName[i]);
    }
  }
  return 0;
}

}  // namespace

// Null arguments return -1 with the entry untouched; after any other failure the entry holds what
// was read up to that point.
int32_t ParseEntryLine(const char* line, int32_t commIdx, CommEntry* entry, CommConfig* config) {
  if (!line || !entry || !config) return -1;
  *entry = CommEntry();
  // Zeroed whole: the store compares blocks byte for byte.
  CommEntryText text;
  memset(&text, 0, sizeof(text));
  const int32_t result = ParseEntryFields(line, commIdx, entry, &text, config);
  // What was read is kept on an error too.
  const CommEntryText* kept = config->EntryTexts()->Keep(text);
  // The pointers must lead into the kept block, since text ends with this call. They stay valid
  // only until the store is cleared.
  entry->aacValueName = kept->aacValueName;
  entry->aacValueDisplayName = kept->aacValueDisplayName;
  entry->acDisplayName = kept->acDisplayName;
  return result;
}
