#include "engine/context/ipc_error_message_stash.h"

#include "engine/context/engine_messages.h"

int32_t IPCERRORMESSAGESTASH::DefaultTextNumber(int32_t code) {
  switch (code) {
    case 0:
      return ENGINE_TEXT_SUCCESS;
    case -2:
      return ENGINE_TEXT_TIMEOUT;
    case -3:
      return ENGINE_TEXT_BUSY;
    case -13:
      return ENGINE_TEXT_CANCELED;
    case -15:
      return ENGINE_TEXT_NO_INTERNET;
    case -16:
      return ENGINE_TEXT_CERTIFICATE;
    default:
      // A code without a text of its own is a failure; the lock-out text
      // (708) would tell the user to wait for minutes that nobody counts.
      return ENGINE_TEXT_FAILED;
  }
}

int32_t IPCERRORMESSAGESTASH::GetDefaultText(char* text, int32_t code) {
  if (text == nullptr) return -1;
  GetEngineMessage(text, DefaultTextNumber(code));
  return 0;
}

int32_t IPCERRORMESSAGESTASH::GetMissingText(char* text, int32_t* code) {
  if (code != nullptr) *code = -1;
  if (text != nullptr) GetEngineMessage(text, ENGINE_TEXT_FAILED);
  return 0;
}
