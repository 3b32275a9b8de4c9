// The ten out queues of the engine context and their place in its queue
// table: locked, lossy queues of 256 records (a full queue overwrites its
// oldest record), with a payload limit of 512 bytes for albumout, alertout
// and downloaderout and 64 bytes for the others.
#pragma once
#include <stdint.h>

#include "vms-libs/util/record_queue.h"

enum IPCOutQueueNumber {
  IPC_OUTQ_APPOUT = 0,
  IPC_OUTQ_COMMOUT = 1,
  IPC_OUTQ_ALBUMOUT = 2,
  IPC_OUTQ_INTERNAL_APPOUT = 3,
  IPC_OUTQ_INTERNAL_COMMOUT = 4,
  IPC_OUTQ_INTERNAL_ALBUMOUT = 5,
  IPC_OUTQ_INTERNAL_PUSHOUT = 6,
  IPC_OUTQ_ALERTOUT = 7,
  IPC_OUTQ_INTERNAL_ALERTOUT = 8,
  IPC_OUTQ_DOWNLOADEROUT = 9,
  IPC_OUTQ_COUNT = 10
};

constexpr int32_t kIPCOutQueueCapacity = 256;

// The ten queues, allocated together.
struct IPCOutQueues {
  RecordQueue queues[IPC_OUTQ_COUNT];
};

// "appout" ... "downloaderout"; null outside 0..9.
const char* IPCOutQueueName(int32_t number);
// 64 or 512; -1 outside 0..9.
int32_t IPCOutQueuePayloadLimit(int32_t number);

// Allocates the block, sets up each queue and enters it in the table at its
// number. A queue whose set-up fails is logged and its entry stays empty.
// Null (logged) when the block cannot be allocated or table is null.
IPCOutQueues* IPCOutQueuesCreate(RecordQueueTable* table);
// Clears the table entries that hold the block's queues, destroys the
// queues and frees the block; other entries of the table are left alone.
int32_t IPCOutQueuesDestroy(IPCOutQueues* block, RecordQueueTable* table);

// appout, or internal-appout when the caller waits for the result.
RecordQueue* IPCOutQueueGetApp(int32_t waiting, RecordQueueTable* table);
// commout, or internal-commout when the caller waits.
RecordQueue* IPCOutQueueGetComm(int32_t waiting, RecordQueueTable* table);
