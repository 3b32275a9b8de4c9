#include "vms-libs/util/record_queue.h"

#include <stdlib.h>
#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

const int32_t kHeader = (int32_t)sizeof(RecordQueueHeader);

inline int32_t NextSlot(const RecordQueue* q, int32_t o) { return (o + q->slotSize) % q->ringBytes; }
inline RecordQueueHeader* At(const RecordQueue* q, int32_t o) {
  return (RecordQueueHeader*)(q->ring + o);
}

// lockIt 0 is for callers that already hold the queue (RecordQueueLock).
// A locked queue has its mutex from Init to Destroy (Init refuses a queue
// whose mutex cannot be made), so the lock cannot fail here.
inline void Lock(RecordQueue* q, int32_t lockIt = 1) {
  if (lockIt && q->locked) (void)UtilMutexLock(&q->mutex);
}
inline void Unlock(RecordQueue* q, int32_t lockIt = 1) {
  if (lockIt && q->locked) UtilMutexUnlock(&q->mutex);
}

// Moves head over consumed slots until an unconsumed one or the tail.
void AdvanceHead(RecordQueue* q) {
  while (q->head != q->tail && At(q, q->head)->iConsumed) q->head = NextSlot(q, q->head);
}

void CopyOut(const RecordQueue* q, int32_t o, void* dst) {
  if (!dst) return;
  const RecordQueueHeader* h = At(q, o);
  int32_t len = h->iLength > 0 ? h->iLength : 0;
  memcpy(dst, h, (size_t)(kHeader + len));
}

bool FullLocked(const RecordQueue* q) { return !q->ring || NextSlot(q, q->tail) == q->head; }

// Marks every unconsumed record from `from` up to (not including) `to` taken
// and hands each to the drop callback.
void DropRange(RecordQueue* q, int32_t from, int32_t to) {
  for (int32_t p = from; p != to; p = NextSlot(q, p)) {
    RecordQueueHeader* h = At(q, p);
    if (h->iConsumed) continue;
    h->iConsumed = 1;
    if (q->dropCallback) q->dropCallback(h);
  }
}

// Marks the record at o taken. In strict mode everything unconsumed that is
// older goes first, through the drop callback: a strict queue delivers in
// order, so taking one record means nothing older is wanted any more.
void ConsumeAt(RecordQueue* q, int32_t o) {
  At(q, o)->iConsumed = 1;
  if (!q->lossy) DropRange(q, q->head, o);
  AdvanceHead(q);
}

bool Matches(const RecordQueueHeader* h, const RecordQueueHeader* key, int32_t flags) {
  if (h->iConsumed) return false;
  if ((flags & RECORD_QUEUE_MATCH_ID) && h->iID != key->iID) return false;
  if ((flags & RECORD_QUEUE_MATCH_SUBID) && h->iSubID != key->iSubID) return false;
  if ((flags & RECORD_QUEUE_MATCH_PARAM0) && h->iParam0 != key->iParam0) return false;
  return true;
}

// First matching slot from head, or -1. The queue is held by the caller.
int32_t FindMatch(const RecordQueue* q, const RecordQueueHeader* key, int32_t flags) {
  for (int32_t p = q->head; p != q->tail; p = NextSlot(q, p))
    if (Matches(At(q, p), key, flags)) return p;
  return -1;
}

}  // namespace

int32_t RecordQueueInit(int32_t locked, int32_t lossy, int32_t capacity, int32_t maxPayload,
                        RecordQueue* queue) {
  if (!queue) return UTIL_ERR_FAILED;
  memset(queue, 0, sizeof(*queue));
  if (capacity < 0 || maxPayload < 0 || (lossy && !locked)) return UTIL_ERR_FAILED;
  // The ring size must fit the int32 offsets.
  int64_t slot = (((int64_t)maxPayload + 7) & ~(int64_t)7) + kHeader;
  int64_t bytes = slot * ((int64_t)capacity + 1);
  if (bytes + 8 > INT32_MAX) return UTIL_ERR_FAILED;
  queue->locked = locked ? 1 : 0;
  queue->lossy = lossy ? 1 : 0;
  queue->capacity = capacity;
  queue->maxPayload = maxPayload;
  if (queue->locked && !UtilMutexCreate(&queue->mutex)) {
    memset(queue, 0, sizeof(*queue));
    return UTIL_ERR_FAILED;
  }
  queue->slotSize = (int32_t)slot;
  queue->ringBytes = (int32_t)bytes;
  queue->ringMemory = malloc((size_t)bytes + 8);
  if (!queue->ringMemory) {
    if (queue->locked) UtilMutexDestroy(&queue->mutex);
    memset(queue, 0, sizeof(*queue));
    return UTIL_ERR_FAILED;
  }
  uintptr_t a = ((uintptr_t)queue->ringMemory + 7) & ~(uintptr_t)7;
  queue->ring = (uint8_t*)a;
  return 0;
}

int32_t RecordQueueFlush(RecordQueue* queue) {
  if (!queue) return UTIL_ERR_FAILED;
  Lock(queue);
  if (queue->ring) DropRange(queue, queue->head, queue->tail);
  queue->head = 0;
  queue->tail = 0;
  Unlock(queue);
  return 0;
}

int32_t RecordQueueDestroy(RecordQueue* queue) {
  if (!queue) return UTIL_ERR_FAILED;
  RecordQueueFlush(queue);
  Lock(queue);
  free(queue->ringMemory);
  queue->ring = nullptr;
  queue->ringMemory = nullptr;
  queue->lossy = 0;
  queue->capacity = 0;
  queue->maxPayload = 0;
  queue->slotSize = 0;
  queue->ringBytes = 0;
  queue->dropCallback = nullptr;
  if (queue->locked) {
    queue->locked = 0;
    UtilMutexUnlock(&queue->mutex);
    UtilMutexDestroy(&queue->mutex);
  }
  return 0;
}

int32_t RecordQueueSetDropCallback(RecordQueueDropCallback callback, RecordQueue* queue) {
  if (!queue) return UTIL_ERR_FAILED;
  Lock(queue);
  queue->dropCallback = callback;
  Unlock(queue);
  return 0;
}

int32_t RecordQueueSetNotify(NotifyEvent* notify1, NotifyEvent* notify2, RecordQueue* queue) {
  if (!queue) return UTIL_ERR_FAILED;
  Lock(queue);
  queue->notify1 = notify1;
  queue->notify2 = notify2;
  Unlock(queue);
  return 0;
}

int32_t RecordQueueAddNotify(NotifyEvent* event, RecordQueue* queue) {
  if (!queue || !event) return UTIL_ERR_FAILED;
  Lock(queue);
  int32_t rc = 0;
  if (queue->notify1 == event || queue->notify2 == event) {
  } else if (!queue->notify1) {
    queue->notify1 = event;
  } else if (!queue->notify2) {
    queue->notify2 = event;
  } else {
    rc = UTIL_ERR_FAILED;
  }
  Unlock(queue);
  return rc;
}

int32_t RecordQueueRemoveNotify(NotifyEvent* event, RecordQueue* queue) {
  if (!queue || !event) return UTIL_ERR_FAILED;
  Lock(queue);
  if (queue->notify1 == event) queue->notify1 = nullptr;
  if (queue->notify2 == event) queue->notify2 = nullptr;
  Unlock(queue);
  return 0;
}

int32_t RecordQueueSend(const void* record, RecordQueue* queue) {
  if (!queue || !record) return UTIL_ERR_FAILED;
  const RecordQueueHeader* in = (const RecordQueueHeader*)record;
  // A negative length is refused rather than queued as a header-only record.
  if (in->iLength < 0) return UTIL_ERR_FAILED;
  Lock(queue);
  int32_t rc = 0;
  if (!queue->lossy && FullLocked(queue)) {
    rc = UTIL_ERR_FULL;
  } else if (in->iLength > queue->maxPayload) {
    Unlock(queue);
    return UTIL_ERR_FAILED;  // nothing queued, nobody woken
  } else {
    RecordQueueHeader* slot = At(queue, queue->tail);
    memcpy(slot, in, (size_t)kHeader);
    slot->iConsumed = 0;
    if (in->iLength > 0) memcpy(slot + 1, in + 1, (size_t)in->iLength);
    queue->tail = NextSlot(queue, queue->tail);
    if (queue->tail == queue->head) {
      // Lossy and full: the oldest record makes room.
      queue->head = NextSlot(queue, queue->head);
      AdvanceHead(queue);
    }
  }
  NotifyEvent* n1 = queue->notify1;
  NotifyEvent* n2 = queue->notify2;
  Unlock(queue);
  if (n1) NotifyEventSignal(n1);
  if (n2) NotifyEventSignal(n2);
  return rc;
}

int32_t RecordQueuePost(int32_t iID, int32_t iSubID, int32_t iParam0, int32_t iParam1,
                        int64_t llParam, RecordQueue* queue) {
  RecordQueueHeader h;
  h.iID = iID;
  h.iSubID = iSubID;
  h.iLength = 0;
  h.iConsumed = 0;
  h.iParam0 = iParam0;
  h.iParam1 = iParam1;
  h.llParam = llParam;
  return RecordQueueSend(&h, queue);
}

int32_t RecordQueueReceiveFirst(void* dst, int32_t consume, RecordQueue* queue) {
  if (!queue || !queue->ring) return UTIL_ERR_FAILED;
  Lock(queue);
  int32_t rc = UTIL_ERR_EMPTY;
  if (queue->head != queue->tail) {
    CopyOut(queue, queue->head, dst);
    if (consume) {
      At(queue, queue->head)->iConsumed = 1;
      AdvanceHead(queue);
    }
    rc = 0;
  }
  Unlock(queue);
  return rc;
}

int32_t RecordQueueTake(void* dst, RecordQueue* queue) { return RecordQueueReceiveFirst(dst, 1, queue); }

int32_t RecordQueueReceiveMatch(const RecordQueueHeader* key, int32_t flags, void* dst,
                                int32_t consume, int32_t lockIt, RecordQueue* queue) {
  if (!queue || !queue->ring) return UTIL_ERR_FAILED;
  if (!key && (flags & 7)) return UTIL_ERR_FAILED;
  Lock(queue, lockIt);
  int32_t rc = UTIL_ERR_EMPTY;
  int32_t p = FindMatch(queue, key, flags & 7);
  if (p >= 0) {
    CopyOut(queue, p, dst);
    if (consume) ConsumeAt(queue, p);
    rc = 0;
  }
  Unlock(queue, lockIt);
  return rc;
}

int32_t RecordQueueReceiveById(int32_t iID, void* dst, int32_t consume, RecordQueue* queue) {
  RecordQueueHeader key = {};
  key.iID = iID;
  return RecordQueueReceiveMatch(&key, RECORD_QUEUE_MATCH_ID, dst, consume, 1, queue);
}

int32_t RecordQueueReceiveBySubId(int32_t iSubID, void* dst, int32_t consume, RecordQueue* queue) {
  RecordQueueHeader key = {};
  key.iSubID = iSubID;
  return RecordQueueReceiveMatch(&key, RECORD_QUEUE_MATCH_SUBID, dst, consume, 1, queue);
}

int32_t RecordQueueReceiveByParam(int32_t iParam0, void* dst, int32_t consume, RecordQueue* queue) {
  RecordQueueHeader key = {};
  key.iParam0 = iParam0;
  return RecordQueueReceiveMatch(&key, RECORD_QUEUE_MATCH_PARAM0, dst, consume, 1, queue);
}

int32_t RecordQueueReceiveNth(void* dst, int32_t n, int32_t consume, RecordQueue* queue) {
  if (!queue || !queue->ring) return UTIL_ERR_FAILED;
  if (n < 0) n = 0;
  Lock(queue);
  int32_t rc = UTIL_ERR_EMPTY;
  int32_t passed = 0;
  for (int32_t p = queue->head; p != queue->tail; p = NextSlot(queue, p)) {
    RecordQueueHeader* h = At(queue, p);
    if (h->iConsumed) continue;
    if (passed++ < n) continue;
    CopyOut(queue, p, dst);
    if (consume) {
      h->iConsumed = 1;
      AdvanceHead(queue);  // moves only when this was the first record
    }
    rc = 0;
    break;
  }
  Unlock(queue);
  return rc;
}

int32_t RecordQueueIsEmpty(int32_t lockIt, RecordQueue* queue) {
  if (!queue) return 1;
  Lock(queue, lockIt);
  int32_t r = queue->head == queue->tail ? 1 : 0;
  Unlock(queue, lockIt);
  return r;
}

int32_t RecordQueueIsFull(int32_t lockIt, RecordQueue* queue) {
  if (!queue) return 1;
  Lock(queue, lockIt);
  int32_t r = FullLocked(queue) ? 1 : 0;
  Unlock(queue, lockIt);
  return r;
}

int32_t RecordQueueCount(RecordQueue* queue) {
  if (!queue || !queue->ring) return 0;
  Lock(queue);
  int32_t d = queue->tail - queue->head;
  if (d < 0) d += queue->ringBytes;
  Unlock(queue);
  return d / queue->slotSize;
}

int32_t RecordQueueLock(RecordQueue* queue) {
  if (!queue || !queue->locked) return UTIL_ERR_FAILED;
  return UtilMutexLock(&queue->mutex) == 0 ? UTIL_OK : UTIL_ERR_FAILED;
}

int32_t RecordQueueUnlock(RecordQueue* queue) {
  if (!queue || !queue->locked) return UTIL_ERR_FAILED;
  UtilMutexUnlock(&queue->mutex);
  return 0;
}

int32_t RecordQueueIterBegin(RecordQueue* queue, RecordQueueIterator* iterator) {
  if (!iterator) return UTIL_ERR_FAILED;
  iterator->queue = nullptr;
  iterator->position = 0;
  if (!queue || !queue->locked) return UTIL_ERR_FAILED;
  if (UtilMutexLock(&queue->mutex) != 0) return UTIL_ERR_FAILED;
  iterator->queue = queue;
  iterator->position = queue->head;
  return 0;
}

int32_t RecordQueueIterHasMore(RecordQueueIterator* iterator) {
  if (!iterator || !iterator->queue) return 0;
  return iterator->position != iterator->queue->tail ? 1 : 0;
}

int32_t RecordQueueIterRead(void* dst, RecordQueueIterator* iterator) {
  if (!iterator || !iterator->queue || !iterator->queue->ring) return UTIL_ERR_FAILED;
  RecordQueue* q = iterator->queue;
  if (iterator->position == q->tail) return UTIL_ERR_EMPTY;
  CopyOut(q, iterator->position, dst);
  return 0;
}

int32_t RecordQueueIterTake(RecordQueueIterator* iterator) {
  if (!iterator || !iterator->queue || !iterator->queue->ring) return UTIL_ERR_FAILED;
  RecordQueue* q = iterator->queue;
  if (iterator->position == q->tail) return UTIL_ERR_EMPTY;
  int32_t p = FindMatch(q, At(q, iterator->position), RECORD_QUEUE_MATCH_ID);
  if (p < 0) return UTIL_ERR_EMPTY;
  ConsumeAt(q, p);
  return 0;
}

int32_t RecordQueueIterNext(RecordQueueIterator* iterator) {
  if (!iterator || !iterator->queue || !iterator->queue->ring) return 0;
  RecordQueue* q = iterator->queue;
  if (iterator->position == q->tail) return 0;
  do {
    iterator->position = NextSlot(q, iterator->position);
  } while (iterator->position != q->tail && At(q, iterator->position)->iConsumed);
  return 0;
}

int32_t RecordQueueIterEnd(RecordQueueIterator* iterator) {
  if (!iterator || !iterator->queue) return 0;
  RecordQueue* q = iterator->queue;
  if (!q->locked) return UTIL_ERR_FAILED;
  UtilMutexUnlock(&q->mutex);
  iterator->queue = nullptr;
  return 0;
}

RecordQueue* RecordQueueTableGet(int32_t index, RecordQueueTable* table) {
  if (!table || index < 0 || index >= RECORD_QUEUE_TABLE_SIZE) return nullptr;
  return table->queues[index];
}

int32_t RecordQueueTableAdd(RecordQueue* queue, RecordQueueTable* table) {
  if (!table || !queue) return UTIL_ERR_FAILED;
  for (int32_t i = 0; i < RECORD_QUEUE_TABLE_SIZE; i++) {
    if (!table->queues[i]) {
      table->queues[i] = queue;
      return i;
    }
  }
  return UTIL_ERR_FAILED;
}

int32_t RecordQueueTableSet(RecordQueue* queue, int32_t index, RecordQueueTable* table) {
  if (!table || !queue || index < 0 || index >= RECORD_QUEUE_TABLE_SIZE) return UTIL_ERR_FAILED;
  if (table->queues[index]) return UTIL_ERR_FAILED;
  table->queues[index] = queue;
  return index;
}

int32_t RecordQueueTableSend(const void* record, int32_t index, RecordQueueTable* table) {
  if (!table || index < 0 || index >= RECORD_QUEUE_TABLE_SIZE) return UTIL_ERR_FAILED;
  RecordQueue* q = table->queues[index];
  if (!q) return UTIL_ERR_NO_ENTRY;
  return RecordQueueSend(record, q);
}

int32_t RecordQueueTableReceive(void* dst, int32_t consume, int32_t index, RecordQueueTable* table) {
  if (!table || index < 0 || index >= RECORD_QUEUE_TABLE_SIZE) return UTIL_ERR_FAILED;
  RecordQueue* q = table->queues[index];
  if (!q) return UTIL_ERR_NO_ENTRY;
  return RecordQueueReceiveFirst(dst, consume, q);
}

int32_t RecordQueueTableTake(void* dst, int32_t index, RecordQueueTable* table) {
  return RecordQueueTableReceive(dst, 1, index, table);
}
