#include "engine/context/ipc_event_flinger.h"

#include "engine/context/ipc_out_queues.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int32_t kWatched[] = {IPC_OUTQ_APPOUT, IPC_OUTQ_COMMOUT, IPC_OUTQ_ALBUMOUT, IPC_OUTQ_ALERTOUT,
                            IPC_OUTQ_DOWNLOADEROUT};

}  // namespace

IPCEVENTFLINGER::IPCEVENTFLINGER() {
  name = "IPCEventFlinger";
  for (int32_t n : kWatched) AddQueue(n);
}

IPCEVENTFLINGER::~IPCEVENTFLINGER() {
  // The thread calls this object's hooks: end it while they exist.
  StopAndJoin();
}

int32_t IPCEVENTFLINGER::SetName(const char* text) {
  if (text != nullptr) name = text;
  return 0;
}

int32_t IPCEVENTFLINGER::SetDrainCallback(IPCEventDrainCallback drainCallback, void* /*ignored*/,
                                          IPCEventIdleCheckCallback idleCheck, void* userPointer) {
  // The user pointer first: a callback seen by the thread finds its user.
  userPtr.store(userPointer);
  idleCheckCb.store(idleCheck);
  drainCb.store(drainCallback);
  return 0;
}

int32_t IPCEVENTFLINGER::SetMessageCallbacks(IPCEventMessageCallback perMessage,
                                             IPCEventThreadExitCallback threadExit, void* userPointer) {
  userPtr.store(userPointer);
  threadExitCb.store(threadExit);
  perMessageCb.store(perMessage);
  return 0;
}

int32_t IPCEVENTFLINGER::IsIdle() {
  IPCEventIdleCheckCallback idleCheck = idleCheckCb.load();
  if (idleCheck != nullptr) return idleCheck(userPtr.load()) ? 1 : 0;
  return QZEventFlinger::IsIdle();
}

int32_t IPCEVENTFLINGER::Execute() {
  IPCEventDrainCallback drain = drainCb.load();
  if (drain != nullptr) {
    drain(queueTable, userPtr.load());
  } else {
    DrainQueues();
  }
  return 0;
}

int32_t IPCEVENTFLINGER::DrainQueues() {
  int32_t delivered = 0;
  if (queueTable == nullptr) return 0;
  for (int32_t n : kWatched) {
    RecordQueue* queue = RecordQueueTableGet(n, queueTable);
    if (queue == nullptr) continue;  // a queue that was never made is empty
    // Zeroed before every take: a queue carries only iLength text bytes, so
    // a shorter message must not show the tail of a longer one before it.
    QZMessageClear(&buffer);
    if (RecordQueueTake(&buffer, queue) != 0) continue;
    ++delivered;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCEventFlinger::  Get message from Queue<%d>:%d, %d, %d\n", n,
           buffer.iID, buffer.iParam0, buffer.iParam1);
    IPCEventMessageCallback perMessage = perMessageCb.load();
    if (perMessage != nullptr) perMessage(n, &buffer, userPtr.load());
  }
  return delivered;
}

int32_t IPCEVENTFLINGER::OnThreadEnter() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCEventFlinger::  (%s) thread enter\n", name);
  return 0;
}

int32_t IPCEVENTFLINGER::OnThreadExit() {
  IPCEventThreadExitCallback threadExit = threadExitCb.load();
  if (threadExit != nullptr) threadExit(userPtr.load());
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCEventFlinger::  (%s) thread exit\n", name);
  return 0;
}
