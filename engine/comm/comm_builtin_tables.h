// The comm and message tables built into the program, one set per protocol
// module. Their texts live in engine/comm/tables/ (<module>.comm.txt, the
// module's English messages <module>.msg.txt and, where a translation exists,
// <module>.msg.<locale>.txt) and are compiled in as fixed-width rows ending
// at the row "EOF", ready for CommConfig::LoadCommConfig. A language without
// its own text uses the English one.
#pragma once
#include <stdint.h>

#include "engine/comm/comm_language.h"

class CommConfig;

struct CommBuiltinTable {
  const char* module;                // "device", "cloud", ...
  const char* commText;              // rows of commLineWidth bytes
  int32_t commLineWidth;
  const char* const* messageTexts;   // COMM_LANGUAGE_COUNT texts, or null
  int32_t messageLineWidth;
};

// Generated at build time; the last record is a null sentinel.
extern const CommBuiltinTable kCommBuiltinTables[];
extern const int32_t kCommBuiltinTableCount;

const CommBuiltinTable* CommFindBuiltinTable(const char* module);
// Null when the module is not built in; lineWidth (may be null) gets the width.
const char* CommGetBuiltinCommText(const char* module, int32_t* lineWidth);
// The module's message text in a language (0 to 22); null when the module has
// no message tables or the index is out of range.
const char* CommGetBuiltinMessageText(const char* module, int32_t languageIndex, int32_t* lineWidth);
// Loads a built-in module with its messages in a language into config: the
// result of CommConfig::LoadCommConfig, or -1 when the module is unknown.
int32_t CommLoadBuiltinConfig(const char* module, int32_t languageIndex, CommConfig* config);
