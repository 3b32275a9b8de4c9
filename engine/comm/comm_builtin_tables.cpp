// Lookups over the generated table of built-in comm and message texts.
#include "engine/comm/comm_builtin_tables.h"

#include <string.h>

#include "engine/comm/comm_config.h"
#include "vms-libs/util/qzwlog.h"

// Finds a protocol module's built-in texts by exact, case-sensitive name and hands them out or
// loads them into a CommConfig. The text getters and the loader go through this linear search, so
// an unknown or null module fails in one place, and their width outputs are written only on
// success.
const CommBuiltinTable* CommFindBuiltinTable(const char* module) {
  if (!module) return nullptr;
  for (int32_t i = 0; i < kCommBuiltinTableCount; i++)
    if (strcmp(kCommBuiltinTables[i].module, module) == 0) return &kCommBuiltinTables[i];
  return nullptr;
}

const char* CommGetBuiltinCommText(const char* module, int32_t* lineWidth) {
  const CommBuiltinTable* t = CommFindBuiltinTable(module);
  if (!t) return nullptr;
  if (lineWidth) *lineWidth = t->commLineWidth;
  return t->commText;
}

const char* CommGetBuiltinMessageText(const char* module, int32_t languageIndex, int32_t* lineWidth) {
  const CommBuiltinTable* t = CommFindBuiltinTable(module);
  if (!t || !t->messageTexts || languageIndex < 0 || languageIndex >= COMM_LANGUAGE_COUNT) return nullptr;
  if (lineWidth) *lineWidth = t->messageLineWidth;
  return t->messageTexts[languageIndex];
}

int32_t CommLoadBuiltinConfig(const char* module, int32_t languageIndex, CommConfig* config) {
  const CommBuiltinTable* t = CommFindBuiltinTable(module);
  if (!t || !config) return -1;
  // A null text is no failure here: with languageIndex 23, outside 0 to 22, the comms still load
  // without messages and the result is that of the comm table.
  const char* messages = CommGetBuiltinMessageText(module, languageIndex, nullptr);
  int32_t r = config->LoadCommConfig(t->commText, messages, t->commLineWidth, t->messageLineWidth);
  if (r != 0) QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Built-in tables of module %s refused\n", module);
  return r;
}
