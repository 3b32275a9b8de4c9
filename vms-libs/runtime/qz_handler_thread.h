// The handler thread "handler": runs queued task objects one at a time, in
// posting order, plus an optional periodic schedule task.
//
// A wait-mode executor: it sleeps while its queue is empty and the executor
// thread it is registered with wakes it when a message is queued or its
// 2000 ms tick period has passed. Register it before Start: its own sleep
// is 0, so unregistered it would loop without pause. A handler object's Run
// is called once on this thread and may block.
//
// A message is a header-only record: iID the key (the task's request id),
// iParam0 the delete-when-done flag, llParam the object.
#pragma once
#include <stdint.h>

#include <atomic>

#include "vms-libs/runtime/qz_task_executor.h"
#include "vms-libs/runtime/qz_thread_task.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/record_queue.h"
#include "vms-libs/util/util_mutex.h"

class QZHANDLERTHREAD : public QZTASKEXECUTOR {
 public:
  static constexpr int32_t kTickPeriodMs = 2000;

  QZHANDLERTHREAD();
  ~QZHANDLERTHREAD() override;

  // A locked, lossy queue of header-only records; 0, or -1 (queue stays null).
  [[nodiscard]] int32_t InitQueue(int32_t capacity);
  // Makes event (the wake event of the executor thread this handler is
  // registered with) the queue's notify target, so a post ends that
  // thread's wait for work; 0, or -1 without a queue. After InitQueue.
  int32_t SetPostNotify(NotifyEvent* event);
  // -1 without a queue; otherwise the base's Start.
  int32_t Start() override;
  // 0 queued; -1 null object, no queue or send failed; -2 stopped; -3 full
  // (a queued message is never overwritten). A refused object stays the
  // caller's. Posting does not wake the thread; it signals the post notify
  // event, if one is set.
  int32_t PostTask(QZTHREADTASK* task, int32_t deleteWhenDone);
  int32_t PostObject(QZTHREADTASK* object, int32_t key, int32_t deleteWhenDone);
  // Takes the oldest queued message with that key out and deletes its object
  // when owned; 0, or the queue's result (-3 not queued). A running object is
  // not affected.
  int32_t CancelTask(uint32_t requestId);
  // Runs (runThem) or drops every queued object: owned ones are deleted and
  // taken out, a dropped owned one gets its Cancel first. Then forgets the
  // schedule task (deleted when owned).
  int32_t ClearQueue(int32_t runThem);
  // Deletes the current schedule task when owned, then keeps the new one
  // (may be null). -1 when called from the schedule task's own Run.
  int32_t SetScheduleTask(QZTHREADTASK* task, int32_t owned);
  // Ends the loop; the objects still queued run once at exit.
  int32_t StopAfterQueue();

  int32_t IsIdle() override;
  int32_t OnThreadEnter() override;
  int32_t Execute() override;
  int32_t OnTick() override;
  int32_t OnThreadExit() override;
  const char* GetName() override { return "handler"; }

 protected:
  std::atomic<int32_t> runPendingOnExit{0};
  RecordQueue* queue = nullptr;
  QZTHREADTASK* scheduleTask = nullptr;
  int32_t scheduleTaskOwned = 0;
  // One record: the header plus the largest payload.
  alignas(8) unsigned char receiveBuffer[32 + 512] = {};

 private:
  UtilMutex postMutex{};      // makes the fullness test and the send one step
  UtilMutex scheduleMutex{};  // guards scheduleTask against a swap while it runs
};
