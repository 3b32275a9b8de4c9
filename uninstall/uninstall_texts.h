// The uninstaller's texts.
//
// Two kinds, chosen differently, as the program always did:
// - resources (the string table and the dialogs' own texts and captions)
//   exist per resource language; one is picked for the interface language
//   with the system's fall-back: the exact language, then a resource of
//   the same primary language, then English;
// - the code's own tables (the confirmation and completion texts) match
//   the stored LANGID exactly; any other LANGID gets the English row.
// The dialogs' template texts, hidden or replaced before anyone reads
// them, stay English.
#pragma once
#include <stdint.h>

#include <string>

enum UninstallStringId {
  UNINSTALL_IDS_PROGRESS_TITLE = 135,
  UNINSTALL_IDS_DAMAGED = 136,
  UNINSTALL_IDS_PROGRESS_TITLE2 = 137,
  UNINSTALL_IDS_DAMAGED2 = 138,
  UNINSTALL_IDS_TOOL_RUNNING = 140,
};

enum UninstallDialogId {
  UNINSTALL_DLG_ENQUIRE = 129,
  UNINSTALL_DLG_PROGRESS = 130,
  UNINSTALL_DLG_MESSAGE = 11103,
};

// The resource language picked for langId among the languages dialog has
// (the string table goes with dialogs 129 and 130).
uint16_t UninstallResourceLanguage(int dialog, uint16_t langId);
// A string of the string table in the language picked for langId; "" for
// an id the table does not hold.
std::string UninstallLoadString(int id, uint16_t langId);

// OK and Cancel captions of the message dialog (dialog 11103).
struct UninstallMessageCaptions {
  const char* ok;
  const char* cancel;
};
UninstallMessageCaptions UninstallMessageCaptionsFor(uint16_t langId);

// The confirmation dialog's captions and sentence.
struct UninstallConfirmTexts {
  const char* uninstall;
  const char* cancel;
  const char* sentence;
};
UninstallConfirmTexts UninstallConfirmTextsFor(uint16_t langId);

// The completion sentence and the Close caption. When a removal step
// failed, the sentence says so instead of reporting success.
struct UninstallDoneTexts {
  const char* sentence;
  const char* close;
};
UninstallDoneTexts UninstallDoneTextsFor(uint16_t langId, bool failed);

// Template texts of the dialogs (English for every language for now).
const char* UninstallTemplateText(int dialog, int control);
