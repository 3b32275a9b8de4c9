/*
 * Fetches answers from a record queue by request id and turns the result codes of other layers
 * into engine codes. The waits share one loop: take the message if it is there, stop when the
 * limit has passed, otherwise sleep and look again. WaitForTaskResultOn builds on that by mapping
 * the code inside the message, while the Map functions translate codes the caller already has. No
 * state is kept between calls: a wait works on the caller's queue, buffers and ids.
 */
#include "engine/context/ipc_utils_results.h"

#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_thread.h"

namespace IPCUtils {

int32_t WaitForResult(uint32_t requestId, int32_t limitMs, QZMESSAGE* message, RecordQueue* queue) {
  if (message == nullptr || queue == nullptr) return IPC_ERR;
  const int64_t limit = limitMs < 0 ? IPC_WAIT_LONGEST_MS : limitMs;
  const uint64_t start = PlatClockMonotonicMs();
  for (;;) {
    // Cleared before each look, because a taken record fills only the text bytes it carries and
    // the rest must read as zero.
    QZMessageClear(message);
    int32_t r = RecordQueueReceiveById(static_cast<int32_t>(requestId), message, 1, queue);
    if (r == 0) return 0;
    if (r != -3) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCUtils::  Wait for result failed: %d\n", r);
      return IPC_ERR;
    }
    if (limit == 0) return IPC_ERR_TIMEOUT;
    // The look comes before this check, so a message that arrives during the last sleep is still
    // taken.
    if (static_cast<int64_t>(PlatClockMonotonicMs() - start) >= limit) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCUtils::  Wait for result timeout\n");
      return IPC_ERR_TIMEOUT;
    }
    SleepMs(1);
  }
}

int32_t WaitForResultOn(uint32_t requestId, int32_t limitMs, QZMESSAGE* message, RecordQueue* queue,
                        NotifyEvent* bell, int32_t recheckMs) {
  if (bell == nullptr) return WaitForResult(requestId, limitMs, message, queue);
  if (message == nullptr || queue == nullptr) return -1;
  const int64_t limit = limitMs < 0 ? IPC_WAIT_LONGEST_MS : limitMs;
  const uint64_t start = PlatClockMonotonicMs();
  for (;;) {
    // The look and the wait under the bell's lock, which the queue's send
    // takes to ring it: a message sent after the look ends the wait.
    if (NotifyEventLock(bell) != 0) return WaitForResult(requestId, limitMs, message, queue);
    QZMessageClear(message);
    int32_t r = RecordQueueReceiveById(static_cast<int32_t>(requestId), message, 1, queue);
    // Read after the look and used twice: a pass that finds the limit reached does not sleep, and
    // the same value then decides the time-out below.
    int64_t waited = static_cast<int64_t>(PlatClockMonotonicMs() - start);
    if (r == -3 && limit != 0 && waited < limit) {
      int64_t left = limit - waited;
      int64_t most = recheckMs > 0 ? recheckMs : kBellRecheckMs;
      // With limit 120 and recheckMs 50 the sleeps are at most 50, 50 and 20 ms. left is at least
      // 1 here, and the smaller of the two fits int32_t.
      int32_t ms = PlatClockIsManual() != 0 ? 1 : static_cast<int32_t>(left < most ? left : most);
      NotifyEventTimedWait(ms, bell);
    }
    NotifyEventUnlock(bell);
    if (r == 0) return 0;
    if (r != -3) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCUtils::  Wait for result failed: %d\n", r);
      return -1;
    }
    if (limit == 0) return -2;
    if (waited >= limit) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCUtils::  Wait for result timeout\n");
      return -2;
    }
  }
}

int32_t WaitForTaskResult(int32_t* valueOut, uint32_t requestId, int32_t limitMs, QZMESSAGE* message,
                          RecordQueue* queue) {
  return WaitForTaskResultOn(valueOut, requestId, limitMs, message, queue, nullptr);
}

int32_t WaitForTaskResultOn(int32_t* valueOut, uint32_t requestId, int32_t limitMs, QZMESSAGE* message,
                            RecordQueue* queue, NotifyEvent* bell, int32_t recheckMs) {
  if (valueOut != nullptr) *valueOut = 0;
  int32_t r = WaitForResultOn(requestId, limitMs, message, queue, bell, recheckMs);
  if (r != 0) return r;
  // message cannot be null here, since the wait refuses null. The value is handed out whatever the
  // code is: iParam0 0 with iParam1 7 returns IPC_ERR_SERVER and leaves 7 in valueOut.
  if (valueOut != nullptr) *valueOut = message->iParam1;
  int32_t code = message->iParam0;
  switch (code) {
    case 0:
      return message->iParam1 != 0 ? IPC_ERR_SERVER : 0;
    case -6:
      return IPC_ERR_CERTIFICATE;
    case -5:
      return IPC_ERR_NETWORK;
    case -2:
      return IPC_ERR_TIMEOUT;
    default:
      return IPC_ERR;
  }
}

int32_t WaitForResults(uint32_t* requestIds, int32_t count, QZMESSAGE* messages, RecordQueue* queue,
                       int32_t wait) {
  if (count <= 0) return 0;
  if (requestIds == nullptr || queue == nullptr) return IPC_ERR;
  const uint64_t start = PlatClockMonotonicMs();
  QZMESSAGE scratch;
  for (;;) {
    // Set by any id found non-zero, even one taken in this same pass. With ids 5, 0, 7 and both
    // messages there, the first pass zeroes the ids and the second returns 0.
    bool pending = false;
    for (int32_t i = 0; i < count; ++i) {
      if (requestIds[i] == 0) continue;
      pending = true;
      QZMESSAGE* slot = messages != nullptr ? &messages[i] : &scratch;
      // Only slots of ids still waited for are cleared, so messages taken in earlier passes
      // survive.
      QZMessageClear(slot);
      int32_t r = RecordQueueReceiveById(static_cast<int32_t>(requestIds[i]), slot, 1, queue);
      if (r == 0) {
        requestIds[i] = 0;
      } else if (r != -3) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCUtils::  Wait for result failed: %d\n", r);
      }
    }
    if (!pending) return 0;
    if (wait == 0) return IPC_ERR_TIMEOUT;
    // A result that never comes (its task was dropped) must not hold the
    // caller for ever.
    if (PlatClockMonotonicMs() - start >= static_cast<uint64_t>(IPC_WAIT_LONGEST_MS)) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCUtils::  Wait for result timeout\n");
      return IPC_ERR_TIMEOUT;
    }
    SleepMs(1);
  }
}

int32_t MapPostResult(int32_t result) {
  if (result == 0 || result == -3) return result;
  return IPC_ERR;
}

int32_t MapCommError(int32_t result) {
  switch (result) {
    case 0:
    case -1:
    case -2:
      return result;
    case -5:
      return IPC_ERR_NETWORK;
    case -6:
      return IPC_ERR_CERTIFICATE;
    default:
      return IPC_ERR;
  }
}

int32_t MapDownloadError(int32_t result) {
  // Numbers differ by layer: -5 is IPC_ERR_OFFLINE here but IPC_ERR_NETWORK in MapCommError, so
  // the two mappings cannot stand in for each other.
  switch (result) {
    case 0:
      return 0;
    case -11:
      return -28;
    case -10:
      return -27;
    case -9:
      return IPC_ERR_NETWORK;
    case -8:
      return -25;
    case -7:
      return -24;
    case -5:
      return IPC_ERR_OFFLINE;
    case -4:
      return IPC_ERR_STORAGE;
    case -3:
    case -2:
      return IPC_ERR_BUSY;
    default:
      return IPC_ERR;
  }
}

}  // namespace IPCUtils
