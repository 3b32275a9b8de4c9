// The engine's error stash: the last 32 result texts (up to 512 bytes with
// the terminator) under stash numbers, and the texts for a plain code and
// for a number that is no longer stashed, from the engine message table in
// the current language.
//
// GetDefaultText is the stash's default-text slot (its DefaultErrorText),
// GetMissingText its missing-text slot (MissingErrorText).
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/qz_error_message_stash.h"

#define IPC_STASH_CAPACITY 32
#define IPC_STASH_TEXT_BYTES 512

class IPCERRORMESSAGESTASH : public QZERRORMESSAGESTASH {
 public:
  // The engine text of a plain code: 0 Success (537), -2 Timeout (540),
  // -3 busy (541), -13 Canceled (539), -15 no internet (542), -16
  // certificate (543); any other code the generic failure text (538).
  // text holds 512 bytes. 0.
  int32_t GetDefaultText(char* text, int32_t code) override;
  // Code -1 and text 538 ("Failed"). 0.
  int32_t GetMissingText(char* text, int32_t* code) override;

  // The engine text number GetDefaultText uses for a code.
  static int32_t DefaultTextNumber(int32_t code);
};
