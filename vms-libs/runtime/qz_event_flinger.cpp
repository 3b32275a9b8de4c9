#include "vms-libs/runtime/qz_event_flinger.h"

#include <string.h>

#include "vms-libs/util/qzwlog.h"

QZEventFlinger::QZEventFlinger() { pollThread.closed = 1; }

QZEventFlinger::~QZEventFlinger() {
  stopRequested.store(1, std::memory_order_release);
  if (pollStarted) {
    UtilThreadJoin(&pollThread);
    pollStarted = 0;
  }
  // The base's thread calls this object's hooks: end it while they exist.
  StopAndJoin();
}

int32_t QZEventFlinger::AddQueue(int32_t queueNumber) {
  if (queueCount >= kMaxQueues) return -1;
  if (queueNumber < 0 || queueNumber >= RECORD_QUEUE_TABLE_SIZE) return -1;
  queueNumbers[queueCount++] = queueNumber;
  // Watched after the registration: its messages wake the thread too.
  NotifyEvent* wake = executorWake.load(std::memory_order_acquire);
  RecordQueue* queue = (wake != nullptr && queueTable != nullptr) ? RecordQueueTableGet(queueNumber, queueTable) : nullptr;
  if (queue != nullptr) RecordQueueAddNotify(wake, queue);
  return queueCount;
}

int32_t QZEventFlinger::SetQueueTable(RecordQueueTable* table) {
  queueTable = table;
  NotifyEvent* wake = executorWake.load(std::memory_order_acquire);
  if (wake != nullptr && table != nullptr) NotifyOnMessages(wake);
  return 0;
}

// A flinger in wait mode is woken only when the executor thread is: with
// nothing else to step that thread waits for work, and a message on a
// watched queue has to end that wait.
int32_t QZEventFlinger::OnRegistered(NotifyEvent* wake) {
  QZTASKEXECUTOR::OnRegistered(wake);
  if (queueTable == nullptr) return 0;  // SetQueueTable adds the event
  return NotifyOnMessages(wake);        // on -1 the registration is taken back, and the event with it
}

int32_t QZEventFlinger::OnUnregistered(NotifyEvent* wake) {
  if (queueTable != nullptr) StopNotify(wake);
  return QZTASKEXECUTOR::OnUnregistered(wake);
}

int32_t QZEventFlinger::NotifyOnMessages(NotifyEvent* event) {
  if (!queueTable || !event) return -1;
  int32_t result = 0;
  for (int32_t i = 0; i < queueCount; ++i) {
    RecordQueue* queue = RecordQueueTableGet(queueNumbers[i], queueTable);
    if (queue && RecordQueueAddNotify(event, queue) != 0) result = -1;
  }
  return result;
}

int32_t QZEventFlinger::StopNotify(NotifyEvent* event) {
  if (!queueTable || !event) return -1;
  for (int32_t i = 0; i < queueCount; ++i) {
    RecordQueue* queue = RecordQueueTableGet(queueNumbers[i], queueTable);
    if (queue) RecordQueueRemoveNotify(event, queue);
  }
  return 0;
}

int32_t QZEventFlinger::SetMessageCallbacks(QZEventFlingerMessageCallback message,
                                            QZEventFlingerThreadCallback enter,
                                            QZEventFlingerThreadCallback exit, void* userPointer) {
  onMessage = message;
  onThreadEnter = enter;
  onThreadExit = exit;
  user = userPointer;
  return 0;
}

int32_t QZEventFlinger::SetDrainCallbacks(QZEventFlingerDrainCallback drainCallback,
                                          QZEventFlingerThreadCallback enter,
                                          QZEventFlingerThreadCallback exit, void* userPointer) {
  drain = drainCallback;
  onThreadEnter = enter;
  onThreadExit = exit;
  user = userPointer;
  return 0;
}

int32_t QZEventFlinger::Start() {
  if (pollStarted) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "(%s) Failed to start thread\n", name);
    return -1;
  }
  stopRequested.store(0, std::memory_order_release);
  if (UtilThreadStart(&QZEventFlinger::PollThreadMain, this, 0, &pollThread) != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "(%s) Failed to start thread\n", name);
    return -1;
  }
  pollStarted = 1;
  return 0;
}

int32_t QZEventFlinger::Stop() {
  stopRequested.store(1, std::memory_order_release);
  if (IsThreadStarted()) QZTASKEXECUTOR::Stop();
  return 0;
}

int32_t QZEventFlinger::Join() {
  if (pollStarted) {
    UtilThreadJoin(&pollThread);
    pollStarted = 0;
  }
  QZTASKEXECUTOR::Join();
  return 0;
}

RecordQueue* QZEventFlinger::WatchedQueue(int32_t index) {
  if (!queueTable) return nullptr;
  RecordQueue* queue = RecordQueueTableGet(queueNumbers[index], queueTable);
  // A record of a larger queue would not fit the receive buffer.
  if (!queue || queue->maxPayload > kRecordBytes - 32) return nullptr;
  return queue;
}

int32_t QZEventFlinger::IsIdle() {
  for (int32_t i = 0; i < queueCount; ++i) {
    RecordQueue* queue = WatchedQueue(i);
    if (queue && !RecordQueueIsEmpty(1, queue)) return 0;
  }
  return 1;
}

int32_t QZEventFlinger::Execute() {
  if (drain) {
    drain(queueTable, user);
  } else {
    DrainQueues();
  }
  return 0;
}

int32_t QZEventFlinger::DrainQueues() {
  int32_t delivered = 0;
  for (int32_t i = 0; i < queueCount; ++i) {
    RecordQueue* queue = WatchedQueue(i);
    if (!queue) continue;
    // A failed take writes nothing, so empty polls leave the buffer alone.
    if (RecordQueueTake(record, queue) != 0) continue;
    ++delivered;
    if (onMessage) {
      onMessage(queueNumbers[i], reinterpret_cast<const RecordQueueHeader*>(record), user);
    }
    // Receivers see only iLength payload bytes: clear this record so a
    // shorter one after it shows no stale bytes.
    memset(record, 0, sizeof(record));
  }
  return delivered;
}

int32_t QZEventFlinger::OnThreadEnter() {
  QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_INFO, "QZEventFlinger::  (%s) thread enter\n", name);
  return 0;
}

int32_t QZEventFlinger::OnThreadExit() {
  if (onThreadExit) onThreadExit(user);
  QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_INFO, "QZEventFlinger::  (%s) thread exit\n", name);
  return 0;
}

int64_t QZEventFlinger::PollThreadMain(void* argument) {
  QZEventFlinger* self = static_cast<QZEventFlinger*>(argument);
  UtilThreadSetName("QZEventFlinger");
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "(%s) thread enter\n", self->name);
  if (self->onThreadEnter) self->onThreadEnter(self->user);
  for (;;) {
    self->Execute();
    if (self->stopRequested.load(std::memory_order_acquire)) break;
    SleepMs(1);
  }
  if (self->onThreadExit) self->onThreadExit(self->user);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "(%s) thread exit\n", self->name);
  return 0;
}
