/*
 * Turns each text into a queue record whose header carries the stash number, error code and value.
 * Init must succeed before Stash accepts anything; until then Fetch can only answer through the
 * subclass's two text hooks. Stash and Fetch share the queue, and Stash's number is the key Fetch
 * looks up.
 */
#include "vms-libs/runtime/qz_error_message_stash.h"

#include <string.h>

#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Passed to the queue as one record, so the text has to follow the header directly.
struct StashedMessage {
  RecordQueueHeader header;
  char text[QZ_STASH_TEXT_MAX];
};

}  // namespace

QZERRORMESSAGESTASH::QZERRORMESSAGESTASH() : maxTextLength(0), queue(), queueMade(0) {}

QZERRORMESSAGESTASH::~QZERRORMESSAGESTASH() {
  if (queueMade) RecordQueueDestroy(&queue);
}

int32_t QZERRORMESSAGESTASH::Init(int32_t capacity, int32_t maxText) {
  // The upper bound keeps every payload within StashedMessage::text, which Fetch receives into.
  if (capacity < 1 || maxText < 0 || maxText > QZ_STASH_TEXT_MAX) return RT_ERROR;
  // A repeated Init drops the old queue and all its entries, even if making the new one then
  // fails.
  if (queueMade) {
    RecordQueueDestroy(&queue);
    queueMade = 0;
  }
  maxTextLength = maxText;
  memset(&queue, 0, sizeof(queue));
  if (RecordQueueInit(1, 1, capacity, maxText, &queue) != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "Failed to init stash.\n");
    maxTextLength = 0;
    return RT_ERROR;
  }
  queueMade = 1;
  return 0;
}

int32_t QZERRORMESSAGESTASH::Stash(int32_t code, int32_t value, const char* text) {
  if (text == nullptr || !queueMade) return RT_ERROR;
  size_t length = strlen(text) + 1;
  // The terminator counts: "abc" needs 4, so a limit of 3 refuses it, and a limit of 0 refuses
  // even "".
  if (length > static_cast<size_t>(maxTextLength)) return RT_ERROR;
  SequenceIdGenerator* ids = QZStashIdGenerator();
  if (ids == nullptr) return RT_ERROR;
  StashedMessage message;
  memset(&message.header, 0, sizeof(message.header));
  message.header.iID = static_cast<int32_t>(ids->Next());
  message.header.iLength = static_cast<int32_t>(length);
  message.header.iParam0 = code;
  message.header.iParam1 = value;
  memcpy(message.text, text, length);
  if (RecordQueueSend(&message, &queue) != 0) return RT_ERROR;
  return message.header.iID;
}

int32_t QZERRORMESSAGESTASH::Fetch(int32_t* code, int32_t* value, char* text, int32_t number) {
  // Gives the subclass hooks a buffer to write to when the caller wants no text.
  char scratch[QZ_STASH_TEXT_MAX];
  char* out = text != nullptr ? text : scratch;
  if (number < 0) {
    if (code != nullptr) *code = 0;
    if (value != nullptr) *value = 0;
    return GetDefaultText(out, number);
  }
  StashedMessage message;
  if (queueMade && RecordQueueReceiveById(number, &message, 0, &queue) == 0) {
    if (code != nullptr) *code = message.header.iParam0;
    if (value != nullptr) *value = message.header.iParam1;
    if (text != nullptr) {
      int32_t length = message.header.iLength;
      if (length < 1) {
        text[0] = '\0';
      } else {
        memcpy(text, message.text, static_cast<size_t>(length));
        // Ends the text within the copied bytes whatever the record held: length 4 puts the
        // terminator at index 3.
        text[length - 1] = '\0';
      }
    }
    return 0;
  }
  // Stays -1 if the hook sets no code.
  int32_t missingCode = -1;
  GetMissingText(out, &missingCode);
  if (code != nullptr) *code = missingCode;
  if (value != nullptr) *value = 0;
  return RT_REFUSED;
}
