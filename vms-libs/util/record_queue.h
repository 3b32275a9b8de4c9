// Bounded queue of fixed records, and a table of queues by number.
//
// A record is a 32-byte RecordQueueHeader followed by iLength payload bytes;
// records are copied by value into one ring allocated at set-up, so nothing
// is allocated while sending or receiving. Strict queues refuse a send when
// full; lossy queues (locked only) drop their oldest record. A taken record
// keeps its slot, marked consumed, until the head passes it.
//
// Results: 0 done; -1 invalid (null queue, no ring, bad arguments, payload
// too long or negative, lock or iterator on an unlocked queue, table full,
// entry taken or index outside the table); -2 strict queue full; -3 nothing
// to receive; -5 table entry empty.
#pragma once
#include <stdint.h>

#include "vms-libs/util/util_mutex.h"

typedef struct RecordQueueHeader {
  int32_t iID;        // first match key; the request id in result messages
  int32_t iSubID;     // second match key
  int32_t iLength;    // payload bytes after the header, 0..maxPayload
  int32_t iConsumed;  // 0 while queued; set by the queue, a sender's value is ignored
  int32_t iParam0;    // third match key; the result code in result messages
  int32_t iParam1;
  int64_t llParam;
} RecordQueueHeader;

#ifdef __cplusplus
static_assert(sizeof(RecordQueueHeader) == 32, "records are copied as raw bytes");
#endif

// Receives a record (still in its slot) that leaves without being taken.
// Runs under the queue's lock: it must not call its own queue.
typedef void (*RecordQueueDropCallback)(RecordQueueHeader* record);

typedef struct RecordQueue {
  int32_t head;  // byte offset of the oldest slot in use
  int32_t tail;  // byte offset of the slot the next send writes
  int32_t locked;
  int32_t lossy;
  int32_t capacity;
  int32_t maxPayload;
  int32_t slotSize;  // maxPayload rounded up to 8, plus 32
  UtilMutex mutex;   // only when locked
  int32_t ringBytes;  // slotSize * (capacity + 1)
  void* ringMemory;
  uint8_t* ring;  // 8-aligned start of slot 0
  RecordQueueDropCallback dropCallback;
  NotifyEvent* notify1;  // both signalled after every send
  NotifyEvent* notify2;
} RecordQueue;

typedef struct RecordQueueIterator {
  RecordQueue* queue;
  int32_t position;
} RecordQueueIterator;

#define RECORD_QUEUE_TABLE_SIZE 64

// Queues by number; the table does not own them.
typedef struct RecordQueueTable {
  RecordQueue* queues[RECORD_QUEUE_TABLE_SIZE];
} RecordQueueTable;

// Set-up and teardown.
[[nodiscard]] int32_t RecordQueueInit(int32_t locked, int32_t lossy, int32_t capacity, int32_t maxPayload,
                        RecordQueue* queue);
int32_t RecordQueueDestroy(RecordQueue* queue);
int32_t RecordQueueFlush(RecordQueue* queue);
int32_t RecordQueueSetDropCallback(RecordQueueDropCallback callback, RecordQueue* queue);
int32_t RecordQueueSetNotify(NotifyEvent* notify1, NotifyEvent* notify2, RecordQueue* queue);
// Adds event in the first free notify entry, keeping the other; 0 (also when
// it is there already), -1 for a null queue or event or both entries taken.
int32_t RecordQueueAddNotify(NotifyEvent* event, RecordQueue* queue);
// Takes event out of whichever entry holds it; 0.
int32_t RecordQueueRemoveNotify(NotifyEvent* event, RecordQueue* queue);

// Sending. record is a header followed by its payload.
[[nodiscard]] int32_t RecordQueueSend(const void* record, RecordQueue* queue);
int32_t RecordQueuePost(int32_t iID, int32_t iSubID, int32_t iParam0, int32_t iParam1,
                        int64_t llParam, RecordQueue* queue);

// Receiving. dst (null: only look or consume) must hold 32 + maxPayload
// bytes; consume 0 leaves the record queued.
int32_t RecordQueueReceiveFirst(void* dst, int32_t consume, RecordQueue* queue);
int32_t RecordQueueTake(void* dst, RecordQueue* queue);
// flags: 1 iID, 2 iSubID, 4 iParam0. Consuming in strict mode drops, through
// the drop callback, every unconsumed record older than the one taken.
#define RECORD_QUEUE_MATCH_ID 1
#define RECORD_QUEUE_MATCH_SUBID 2
#define RECORD_QUEUE_MATCH_PARAM0 4
int32_t RecordQueueReceiveMatch(const RecordQueueHeader* key, int32_t flags, void* dst,
                                int32_t consume, int32_t lockIt, RecordQueue* queue);
int32_t RecordQueueReceiveById(int32_t iID, void* dst, int32_t consume, RecordQueue* queue);
int32_t RecordQueueReceiveBySubId(int32_t iSubID, void* dst, int32_t consume, RecordQueue* queue);
int32_t RecordQueueReceiveByParam(int32_t iParam0, void* dst, int32_t consume, RecordQueue* queue);
// The n-th unconsumed record, from 0; nothing is dropped.
int32_t RecordQueueReceiveNth(void* dst, int32_t n, int32_t consume, RecordQueue* queue);

// State. lockIt 1 takes a locked queue's mutex for the read; 0 is for a
// caller that holds it already.
int32_t RecordQueueIsEmpty(int32_t lockIt, RecordQueue* queue);
int32_t RecordQueueIsFull(int32_t lockIt, RecordQueue* queue);
// Slots in use, taken-but-not-passed ones included.
int32_t RecordQueueCount(RecordQueue* queue);
[[nodiscard]] int32_t RecordQueueLock(RecordQueue* queue);
int32_t RecordQueueUnlock(RecordQueue* queue);

// Iterator over a locked queue; holds the queue's mutex from Begin to End,
// in between only iterator calls may be made on that queue.
int32_t RecordQueueIterBegin(RecordQueue* queue, RecordQueueIterator* iterator);
int32_t RecordQueueIterHasMore(RecordQueueIterator* iterator);
int32_t RecordQueueIterRead(void* dst, RecordQueueIterator* iterator);
int32_t RecordQueueIterTake(RecordQueueIterator* iterator);
int32_t RecordQueueIterNext(RecordQueueIterator* iterator);
int32_t RecordQueueIterEnd(RecordQueueIterator* iterator);

// Queue table.
RecordQueue* RecordQueueTableGet(int32_t index, RecordQueueTable* table);
int32_t RecordQueueTableAdd(RecordQueue* queue, RecordQueueTable* table);
int32_t RecordQueueTableSet(RecordQueue* queue, int32_t index, RecordQueueTable* table);
[[nodiscard]] int32_t RecordQueueTableSend(const void* record, int32_t index, RecordQueueTable* table);
int32_t RecordQueueTableReceive(void* dst, int32_t consume, int32_t index, RecordQueueTable* table);
int32_t RecordQueueTableTake(void* dst, int32_t index, RecordQueueTable* table);
