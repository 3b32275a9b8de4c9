#include "engine/context/ipc_error_message_stash.h"

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_result.h"

int32_t IPCERRORMESSAGESTASH::DefaultTextNumber(int32_t code) {
  switch (code) {
    case 0:
      return ENGINE_TEXT_SUCCESS;
    case IPC_ERR_TIMEOUT:
      return ENGINE_TEXT_TIMEOUT;
    case IPC_ERR_BUSY:
      return ENGINE_TEXT_BUSY;
    case IPC_ERR_CANCELLED:
      return ENGINE_TEXT_CANCELED;
    case IPC_ERR_NETWORK:
      return ENGINE_TEXT_NO_INTERNET;
    case IPC_ERR_CERTIFICATE:
      return ENGINE_TEXT_CERTIFICATE;
    default:
      // A code without a text of its own is a failure; the lock-out text
      // (708) would tell the user to wait for minutes that nobody counts.
      return ENGINE_TEXT_FAILED;
  }
}

int32_t IPCERRORMESSAGESTASH::GetDefaultText(char* text, int32_t code) {
  if (text == nullptr) return IPC_ERR;
  GetEngineMessage(text, DefaultTextNumber(code));
  return 0;
}

int32_t IPCERRORMESSAGESTASH::GetMissingText(char* text, int32_t* code) {
  if (code != nullptr) *code = -1;
  if (text != nullptr) GetEngineMessage(text, ENGINE_TEXT_FAILED);
  return 0;
}
