// Per-channel section names and the expansion of a field spec.
#include "engine/requests/ipc_request_sections.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "vms-libs/util/util_text.h"

namespace {

// Appends to the caller's text; a piece that does not fit marks the whole
// write failed, and the text goes back to what it was.
struct SpecText {
  char* out;
  size_t size;
  size_t start;
  size_t length;
  bool failed;
  SpecText(char* text, size_t textSize) : out(text), size(textSize), start(0), length(0), failed(false) {
    start = length = strnlen(text, textSize);
    if (start >= textSize) failed = true;  // not terminated: nothing can be appended
  }
  void Add(const char* piece, size_t n) {
    if (failed || n >= size - length) {
      failed = true;
      return;
    }
    memcpy(out + length, piece, n);
    length += n;
    out[length] = '\0';
  }
  void Word(const char* word) {
    Add(word, strlen(word));
    Add(" ", 1);
  }
  int32_t Finish() {
    if (failed && start < size) out[start] = '\0';
    return failed ? -1 : 0;
  }
};

bool IsBlankChar(char c) { return c == ' '; }

// Lookups that find nothing without a log line: most section words have no
// channel form and no section is a field, so a miss is the common answer.
bool HasName(const CommConfig* schema, CommNameKind kind, int32_t comm, const char* name) {
  const CommInfo* info = schema->GetComm(comm);
  if (info == nullptr) return false;
  if (schema->Names().Built()) return schema->Names().Find(kind, comm, -1, name) >= 0;
  if (kind == COMM_NAME_KEY) {
    for (int32_t k = 0; info->pKey != nullptr && k < info->iNumKey; k++) {
      if (strcmp(info->pKey[k].acName, name) == 0) return true;
    }
    return false;
  }
  for (int32_t g = 0; info->pGroup != nullptr && g < info->iNumGroup; g++) {
    if (strcmp(info->pGroup[g].acName, name) == 0) return true;
  }
  return false;
}

int32_t FindComm(const CommConfig* schema, const char* module) {
  if (schema == nullptr) return -1;
  if (schema->Names().Built()) return schema->Names().Find(COMM_NAME_COMM, -1, -1, module);
  for (int32_t c = 0; c < schema->GetCommCount(); c++) {
    const CommInfo* info = schema->GetComm(c);
    if (info != nullptr && strcmp(info->acName, module) == 0) return c;
  }
  return -1;
}

// What ReadToken leaves: true when only blanks remain (no word), false when
// a word remains that was too long to read.
bool OnlyBlanksLeft(const char* cursor) {
  while (IsBlankChar(*cursor)) cursor++;
  return *cursor == '\0';
}

// The next word is exactly "(" (looked at, not consumed).
bool NextIsOpen(const char* cursor) {
  char next[IPC_SPEC_WORD_SIZE];
  return FindToken(cursor, next, sizeof(next)) >= 0 && strcmp(next, "(") == 0;
}

// Expands the words of [cursor, stop) against one module (stop: the next
// "[", or null for the text's end); cursor is left where the module's part
// ends.
void ExpandModulePart(SpecText* t, const CommConfig* schema, const char* module, const char** cursor,
                      const char* stop, int32_t channel, int32_t forward) {
  const int32_t comm = FindComm(schema, module);
  char word[IPC_SPEC_WORD_SIZE];
  // A word that ends at or past the "[" belongs to the next module.
  auto read = [&](char* out) {
    const char* before = *cursor;
    if (ReadToken(cursor, out, IPC_SPEC_WORD_SIZE) != 0) {
      if (!OnlyBlanksLeft(*cursor) && (stop == nullptr || *cursor < stop)) t->failed = true;
      return false;
    }
    if (stop != nullptr && *cursor > stop) {
      *cursor = before;
      return false;
    }
    return true;
  };
  while (!t->failed && read(word)) {
    const bool opens = NextIsOpen(*cursor);
    if (comm >= 0 && HasName(schema, COMM_NAME_KEY, comm, word) && !opens) {
      t->Word(word);  // a field of the module
      continue;
    }
    char name[IPC_SECTION_NAME_SIZE];
    bool renamed = comm >= 0 && MakeChannelSectionName(name, word, channel, forward) == 0 &&
                   HasName(schema, COMM_NAME_GROUP, comm, name);
    t->Word(renamed ? name : word);
    if (!opens) continue;
    // The section's field list, as written, through its ")".
    while (!t->failed && read(word)) {
      t->Word(word);
      if (strcmp(word, ")") == 0) break;
    }
  }
}

}  // namespace

int32_t MakeChannelSectionName(char out[IPC_SECTION_NAME_SIZE], const char* name, int32_t channel, int32_t forward) {
  if (out == nullptr) return -1;
  out[0] = '\0';
  if (name == nullptr) return -1;
  // A name already in a channel form ("chn%d_" and at least one character)
  // gives its base.
  const char* base = name;
  if (strncmp(name, "chn", 3) == 0) {
    const char* p = name + 3;
    if (*p == '-' || *p == '+') p++;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') p++;
    if (p > digits && p[0] == '_' && p[1] != '\0') base = p + 1;
  }
  int n = forward == 0 && channel >= 2 ? snprintf(out, IPC_SECTION_NAME_SIZE, "chn%d_%s", channel, base)
                                       : snprintf(out, IPC_SECTION_NAME_SIZE, "%s", name);
  if (n < 0 || n >= IPC_SECTION_NAME_SIZE) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int32_t AppendNumberedNames(char* spec, size_t specSize, const int32_t* indexes, int32_t count, const char* base) {
  if (spec == nullptr || specSize == 0 || base == nullptr || count < 0 || (indexes == nullptr && count > 0)) {
    return -1;
  }
  SpecText t(spec, specSize);
  for (int32_t i = 0; i < count && !t.failed; i++) {
    char name[IPC_SECTION_NAME_SIZE];
    const int64_t channel = indexes[i] < 0 ? 1 : int64_t(indexes[i]) + 1;
    int n = snprintf(name, sizeof(name), "chn%lld_%s", static_cast<long long>(channel), base);
    if (n < 0 || n >= static_cast<int>(sizeof(name)) || channel > INT32_MAX) {
      t.failed = true;
      break;
    }
    t.Word(name);
  }
  return t.Finish();
}

int32_t ExpandMethodString(char* out, size_t outSize, const CommConfig* schema, const char* module, const char* spec,
                           int32_t channel, int32_t forward) {
  if (out == nullptr || outSize == 0) return -1;
  if (spec == nullptr || spec[0] == '\0') return 1;
  if (module != nullptr && strlen(module) >= IPC_SPEC_WORD_SIZE) return -1;
  SpecText t(out, outSize);
  const char* cursor = spec;
  char current[IPC_SPEC_WORD_SIZE];
  const char* bracket = strchr(spec, '[');
  if (module == nullptr || module[0] == '\0') {
    if (bracket == nullptr) {
      t.Add(spec, strlen(spec));  // no module to look sections up in
      return t.Finish();
    }
    // The words before the first "[" belong to no module: as written.
    ExpandModulePart(&t, nullptr, "", &cursor, bracket, channel, forward);
    module = nullptr;
  } else {
    snprintf(current, sizeof(current), "%s", module);
  }
  // One module's part after another; each "[" names the next module.
  for (;;) {
    if (module != nullptr) {
      ExpandModulePart(&t, schema, current, &cursor, bracket, channel, forward);
    }
    module = current;
    if (t.failed || bracket == nullptr) break;
    cursor = bracket + 1;
    if (ReadToken(&cursor, current, sizeof(current)) != 0) {
      if (!OnlyBlanksLeft(cursor)) t.failed = true;
      break;
    }
    t.Add("[", 1);
    t.Word(current);
    bracket = strchr(cursor, '[');
  }
  return t.Finish();
}
