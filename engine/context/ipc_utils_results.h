// IPCUtils: waiting for result messages by id, and the mappings of result
// codes from one layer onto the engine's codes.
//
// Waits poll the queue every 1 ms (or sleep on a bell the queue rings,
// WaitForResultOn) and are bounded on the monotonic clock
// (platform/plat_clock.h), so tests step time-outs with the manual clock.
#pragma once
#include <stdint.h>

#include "vms-libs/util/record_queue.h"

struct QZMESSAGE;

// The bound of a wait whose caller gives a negative limit ("until it
// comes"): the executor ends every task long before, so reaching it means
// the result was lost.
#define IPC_WAIT_LONGEST_MS 600000

namespace IPCUtils {

// Takes (consumes) the message with iID == requestId into message (544
// bytes; zeroed first). 0 when taken; -1 when the queue fails otherwise than
// "not there" ("IPCUtils::  Wait for result failed: %d\n"); -2 when limitMs
// has passed ("IPCUtils::  Wait for result timeout\n"). limitMs 0 makes one
// attempt and gives up silently; a negative limit waits IPC_WAIT_LONGEST_MS.
int32_t WaitForResult(uint32_t requestId, int32_t limitMs, QZMESSAGE* message, RecordQueue* queue);

// WaitForResult that sleeps on bell, a notify target of queue, instead of
// polling: it wakes when a message comes. With the manual clock it looks
// every 1 ms, so tests still step its time-out; with more waiters on one
// bell than the one a message wakes, the others look again within
// recheckMs (kBellRecheckMs by default). A null bell polls as WaitForResult.
constexpr int32_t kBellRecheckMs = 50;
int32_t WaitForResultOn(uint32_t requestId, int32_t limitMs, QZMESSAGE* message, RecordQueue* queue,
                        NotifyEvent* bell, int32_t recheckMs = kBellRecheckMs);

// WaitForResult, then the message's iParam0 mapped: -6 gives -16, -5 -15,
// -2 stays, other non-zero -1, 0 stays; a mapped 0 with a non-zero iParam1
// is -10 (the device or cloud answered an error of its own). valueOut (may
// be null) receives iParam1, 0 when the wait failed (its code returned).
int32_t WaitForTaskResult(int32_t* valueOut, uint32_t requestId, int32_t limitMs, QZMESSAGE* message,
                          RecordQueue* queue);
// WaitForTaskResult that sleeps on bell (WaitForResultOn) instead of
// polling; a null bell polls.
int32_t WaitForTaskResultOn(int32_t* valueOut, uint32_t requestId, int32_t limitMs, QZMESSAGE* message,
                            RecordQueue* queue, NotifyEvent* bell, int32_t recheckMs = kBellRecheckMs);

// Takes the results of several requests at once. Each pass takes, for
// every non-zero id of requestIds, its message into its own 544-byte slot
// of messages (or, with messages null, into one scratch message) and sets
// the id to 0 when it was there; queue errors other than "not there" are
// logged. Returns 0 when a pass finds no id left (count 0 or less too).
// With wait 0 one pass is made and -2 returned when any id was still set
// when the pass looked at it (the array tells which results came); with
// any other wait the passes go on 1 ms apart until every id is 0, for at
// most IPC_WAIT_LONGEST_MS on the monotonic clock (then -2, the ids still
// waited for left set). -1 for a null id array or queue.
int32_t WaitForResults(uint32_t* requestIds, int32_t count, QZMESSAGE* messages, RecordQueue* queue,
                       int32_t wait);

// Result of posting a task: 0 and -3 stay, anything else -1.
int32_t MapPostResult(int32_t result);
// Comm result: -6 gives -16, -5 -15, -2 and -1 stay, other non-zero -1.
int32_t MapCommError(int32_t result);
// Downloader result: -11 -28, -10 -27, -9 -15, -8 -25, -7 -24, -5 -19,
// -4 -17, -3 and -2 give -3, 0 stays, anything else -1.
// -28, -27, -25 and -24 name no engine result of their own: they reach the
// shell as they are and show the generic failure text.
int32_t MapDownloadError(int32_t result);

}  // namespace IPCUtils
