// Event flinger base: hands result messages from watched queues of a queue
// table to a callback, one message per queue per pass, or hands the whole
// table to a drain callback that empties the queues itself.
//
// Driven either by its own polling thread (Start: a pass, then 1 ms pause)
// or, as a wait-mode executor, by the base's thread (StartOnBaseThread),
// woken by an executor thread while a watched queue holds a message.
// A queue number whose table entry is empty counts as an empty queue.
// Callbacks run on the flinger's thread and must not block for long. The
// queue list and the callbacks are set before the start.
#pragma once
#include <stdint.h>

#include <atomic>

#include "vms-libs/runtime/qz_task_executor.h"
#include "vms-libs/util/record_queue.h"
#include "vms-libs/util/util_thread.h"

// record: a header and its payload in a 544-byte buffer.
typedef int32_t (*QZEventFlingerMessageCallback)(int32_t queueNumber,
                                                 const RecordQueueHeader* record, void* user);
typedef int32_t (*QZEventFlingerThreadCallback)(void* user);
typedef int32_t (*QZEventFlingerDrainCallback)(RecordQueueTable* table, void* user);

class QZEventFlinger : public QZTASKEXECUTOR {
 public:
  static constexpr int32_t kMaxQueues = 64;
  static constexpr int32_t kRecordBytes = 32 + 512;

  QZEventFlinger();
  ~QZEventFlinger() override;

  // The new queue count, or -1 when 64 are registered or the number is not a
  // table index.
  int32_t AddQueue(int32_t queueNumber);
  int32_t SetQueueTable(RecordQueueTable* table);
  // Makes event (the wake event of the executor thread this flinger is
  // registered with) a notify target of every watched queue in the table,
  // so a message ends that thread's wait for work; 0, or -1 when a queue has
  // no free notify entry. StopNotify takes the event out again. Registering
  // with an executor thread does this itself (OnRegistered), also for a
  // table or queue set after it; call it for a queue of the table made later.
  int32_t NotifyOnMessages(NotifyEvent* event);
  int32_t StopNotify(NotifyEvent* event);
  int32_t OnRegistered(NotifyEvent* executorWake) override;
  int32_t OnUnregistered(NotifyEvent* executorWake) override;
  int32_t SetMessageCallbacks(QZEventFlingerMessageCallback onMessage,
                              QZEventFlingerThreadCallback onThreadEnter,
                              QZEventFlingerThreadCallback onThreadExit, void* user);
  int32_t SetDrainCallbacks(QZEventFlingerDrainCallback drain,
                            QZEventFlingerThreadCallback onThreadEnter,
                            QZEventFlingerThreadCallback onThreadExit, void* user);

  // Starts the polling thread; 0, or -1.
  int32_t Start() override;
  // Runs the flinger on the base's thread instead, through the hooks.
  int32_t StartOnBaseThread() { return QZTASKEXECUTOR::Start(); }
  // Ends whichever thread runs the flinger after its current pass.
  int32_t Stop() override;
  int32_t Join() override;
  int32_t IsRunning() const { return pollStarted; }

  // 0 when a watched queue holds a message; 1 otherwise.
  int32_t IsIdle() override;
  int32_t Execute() override;
  // One message from each watched queue to onMessage; returns how many.
  int32_t DrainQueues();
  int32_t OnTick() override { return 0; }
  int32_t OnThreadEnter() override;
  int32_t OnThreadExit() override;
  const char* GetName() override { return "event flinger"; }

 protected:
  UtilThread pollThread{};
  const char* name = "QZEventFlinger";
  std::atomic<int32_t> stopRequested{0};
  RecordQueueTable* queueTable = nullptr;
  int32_t queueNumbers[kMaxQueues] = {};
  int32_t queueCount = 0;
  void* user = nullptr;
  QZEventFlingerThreadCallback onThreadEnter = nullptr;
  QZEventFlingerMessageCallback onMessage = nullptr;
  QZEventFlingerThreadCallback onThreadExit = nullptr;
  QZEventFlingerDrainCallback drain = nullptr;

 private:
  static int64_t PollThreadMain(void* argument);
  // A queue that a 544-byte buffer can receive from, or null.
  RecordQueue* WatchedQueue(int32_t index);
  int32_t pollStarted = 0;
  alignas(8) unsigned char record[kRecordBytes] = {};
};
