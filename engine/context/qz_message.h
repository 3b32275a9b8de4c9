// The engine's result message: a record-queue header and a 512-byte text.
//
// iID the request id (for the communication core the comm id), iSubID 0,
// iLength the length of the text carried (0 without one), iParam0 the
// result code, iParam1 a value or the stash number of the result text,
// llParam a 64-bit payload or the sub-code. A queue carries only iLength
// text bytes, so a receiver zeroes its buffer before taking a message.
#pragma once
#include <stdint.h>

#include "vms-libs/util/record_queue.h"

class QZERRORMESSAGESTASH;

struct QZMESSAGE : RecordQueueHeader {
  static constexpr int32_t kTextBytes = 512;
  char acText[kTextBytes];

  // iParam0 = code, iParam1 = the number under which the stash keeps
  // resultText with code and subCode (-1 when it cannot: no stash, or a
  // text too long), llParam = subCode. Returns iParam1.
  int32_t SetResult(QZERRORMESSAGESTASH* stash, int32_t code, int32_t subCode, const char* resultText);
};

static_assert(sizeof(QZMESSAGE) == 544, "result messages are 544-byte records");

// Zero-fills the message; senders start from here.
void QZMessageClear(QZMESSAGE* message);
// Copies text with its terminator and sets iLength; at most 511 bytes fit.
// 0, -1 for null arguments, -3 when the text does not fit (message unchanged).
int32_t QZMessageSetText(const char* text, QZMESSAGE* message);
// RecordQueueSend of the header and its iLength text bytes.
int32_t QZMessageSend(const QZMESSAGE* message, RecordQueue* queue);
