/*
 * Allocates the engine's out queues as one block and publishes each in a shared queue table under
 * its fixed number, where the getters then look it up. The block owns the queues and the table
 * only points at them, so the block must outlive their use through the table. Destroying it first
 * removes those pointers, then frees the memory.
 */
#include "engine/context/ipc_out_queues.h"

#include <new>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Indexed by queue number, so the order must match IPCOutQueueNumber.
const char* const kNames[IPC_OUTQ_COUNT] = {
    "appout",           "commout",          "albumout",          "internal-appout",
    "internal-commout", "internal-albumout", "internal-pushout", "alertout",
    "internal-alertout", "downloaderout"};

}  // namespace

const char* IPCOutQueueName(int32_t number) {
  if (number < 0 || number >= IPC_OUTQ_COUNT) return nullptr;
  return kNames[number];
}

int32_t IPCOutQueuePayloadLimit(int32_t number) {
  if (number < 0 || number >= IPC_OUTQ_COUNT) return -1;
  switch (number) {
    case IPC_OUTQ_ALBUMOUT:
    case IPC_OUTQ_ALERTOUT:
    case IPC_OUTQ_DOWNLOADEROUT:
      return 512;
    default:
      return 64;
  }
}

IPCOutQueues* IPCOutQueuesCreate(RecordQueueTable* table) {
  IPCOutQueues* block = table ? new (std::nothrow) IPCOutQueues() : nullptr;
  if (!block) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to create out queues\n");
    return nullptr;
  }
  // One queue's failure does not stop the others: the block is still returned, so a getter may
  // find an empty entry.
  for (int32_t i = 0; i < IPC_OUTQ_COUNT; ++i) {
    RecordQueue* queue = &block->queues[i];
    if (RecordQueueInit(1, 1, kIPCOutQueueCapacity, IPCOutQueuePayloadLimit(i), queue) != 0 ||
        RecordQueueTableSet(queue, i, table) != i) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to init %s queue\n", kNames[i]);
      // Clears the entry only if it holds this queue, so another queue's entry is kept.
      if (RecordQueueTableGet(i, table) == queue) table->queues[i] = nullptr;
    }
  }
  return block;
}

int32_t IPCOutQueuesDestroy(IPCOutQueues* block, RecordQueueTable* table) {
  if (!block) return IPC_ERR;
  for (int32_t i = 0; i < IPC_OUTQ_COUNT; ++i) {
    RecordQueue* queue = &block->queues[i];
    // The table does not own its queues: forget ours so no reader keeps a
    // pointer into the freed block.
    if (table) {
      // Searches the whole table, so a queue also entered under another number is forgotten too.
      for (int32_t k = 0; k < RECORD_QUEUE_TABLE_SIZE; ++k) {
        if (table->queues[k] == queue) table->queues[k] = nullptr;
      }
    }
    RecordQueueDestroy(queue);
  }
  delete block;
  return 0;
}

RecordQueue* IPCOutQueueGetApp(int32_t waiting, RecordQueueTable* table) {
  if (!table) return nullptr;
  // A waiting caller gets the internal queue, which keeps its records apart from those of callers
  // that do not wait.
  return RecordQueueTableGet(waiting ? IPC_OUTQ_INTERNAL_APPOUT : IPC_OUTQ_APPOUT, table);
}

RecordQueue* IPCOutQueueGetComm(int32_t waiting, RecordQueueTable* table) {
  if (!table) return nullptr;
  return RecordQueueTableGet(waiting ? IPC_OUTQ_INTERNAL_COMMOUT : IPC_OUTQ_COMMOUT, table);
}
