/*
 * Clears, fills and sends result messages, checking text lengths before anything is copied or
 * queued.
 */
#include "engine/context/qz_message.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "vms-libs/runtime/qz_error_message_stash.h"

void QZMessageClear(QZMESSAGE* message) {
  if (message) memset(static_cast<void*>(message), 0, sizeof(QZMESSAGE));
}

int32_t QZMessageSetText(const char* text, QZMESSAGE* message) {
  if (!text || !message) return IPC_ERR;
  // 511 bytes is the longest text that fits, copied as 512 with its terminator. At 512 no
  // terminator was found within the field, so the text is refused.
  size_t length = strnlen(text, QZMESSAGE::kTextBytes);
  if (length >= static_cast<size_t>(QZMESSAGE::kTextBytes)) return -3;
  memcpy(message->acText, text, length + 1);
  message->iLength = static_cast<int32_t>(length);
  return 0;
}

int32_t QZMessageSend(const QZMESSAGE* message, RecordQueue* queue) {
  if (!message || !queue) return IPC_ERR;
  if (message->iLength < 0 || message->iLength > QZMESSAGE::kTextBytes) return IPC_ERR;
  return RecordQueueSend(message, queue);
}

int32_t QZMESSAGE::SetResult(QZERRORMESSAGESTASH* stash, int32_t code, int32_t subCode, const char* resultText) {
  iParam0 = code;
  // A null text is stashed as an empty one; without a stash the number is -1.
  iParam1 = stash != nullptr ? stash->Stash(code, subCode, resultText != nullptr ? resultText : "") : -1;
  llParam = subCode;
  return iParam1;
}
