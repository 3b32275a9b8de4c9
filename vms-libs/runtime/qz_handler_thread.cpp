/*
 * Runs posted task objects one after another on the handler's own thread. PostTask and PostObject
 * store the object's address in a queue record; Execute takes one record per call, runs its object
 * and deletes it when owned, while OnTick runs the schedule task. InitQueue has to come before
 * SetPostNotify and Start. At the end OnThreadExit empties the queue through ClearQueue, running
 * or dropping what is left according to runPendingOnExit. postMutex serialises posts, and
 * scheduleMutex covers the schedule task.
 */
#include "vms-libs/runtime/qz_handler_thread.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "vms-libs/util/qzwlog.h"

namespace {

// The handler whose schedule task runs on this thread, if any.
thread_local const QZHANDLERTHREAD* tlsScheduleRunOwner = nullptr;

// Reverses the cast in PostObject: the address travels through the queue as a 64-bit integer.
QZTHREADTASK* ObjectOf(const RecordQueueHeader& message) {
  return reinterpret_cast<QZTHREADTASK*>(static_cast<intptr_t>(message.llParam));
}

}  // namespace

QZHANDLERTHREAD::QZHANDLERTHREAD() {
  tickPeriodMs.store(kTickPeriodMs, std::memory_order_relaxed);
  sleepMs.store(0, std::memory_order_relaxed);
  UtilMutexCreate(&postMutex);
  UtilMutexCreate(&scheduleMutex);
}

QZHANDLERTHREAD::~QZHANDLERTHREAD() {
  // The thread reads the queue: end it before the queue goes away.
  StopAndJoin();
  // Objects may still be queued here, for example when they came in too late for the thread; owned
  // ones get their Cancel and are deleted.
  ClearQueue(0);
  if (queue) {
    RecordQueueDestroy(queue);
    delete queue;
    queue = nullptr;
  }
  UtilMutexDestroy(&scheduleMutex);
  UtilMutexDestroy(&postMutex);
}

int32_t QZHANDLERTHREAD::InitQueue(int32_t capacity) {
  if (queue) {
    // A second set-up replaces the first; whatever was queued is dropped.
    ClearQueue(0);
    // ClearQueue has dropped the schedule task as well, so it must be set again after a second
    // set-up.
    RecordQueueDestroy(queue);
    delete queue;
    queue = nullptr;
  }
  RecordQueue* created = new RecordQueue();
  if (RecordQueueInit(1, 1, capacity, 0, created) != 0) {
    delete created;
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Failed to set queue params\n");
    return RT_ERROR;
  }
  // Assigned after the set-up has worked, so a failure leaves queue null and Start refuses.
  queue = created;
  return 0;
}

int32_t QZHANDLERTHREAD::SetPostNotify(NotifyEvent* event) {
  if (!queue) return RT_ERROR;
  return RecordQueueSetNotify(event, nullptr, queue);
}

int32_t QZHANDLERTHREAD::Start() {
  if (!queue) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Failed to start handler. Message queue not initialized\n");
    return RT_ERROR;
  }
  return QZTASKEXECUTOR::Start();
}

int32_t QZHANDLERTHREAD::PostTask(QZTHREADTASK* task, int32_t deleteWhenDone) {
  if (!task) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Failed to put into queue\n");
    return RT_ERROR;
  }
  // CancelTask casts the id in the same way, so large ids still match: 4294967295 is -1 on both
  // sides.
  return PostObject(task, static_cast<int32_t>(task->uiRequestID), deleteWhenDone);
}

int32_t QZHANDLERTHREAD::PostObject(QZTHREADTASK* object, int32_t key, int32_t deleteWhenDone) {
  if (!running.load(std::memory_order_acquire)) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Handler thread is stopped\n");
    return RT_STOPPED;
  }
  if (!object || !queue) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Failed to put into queue\n");
    return RT_ERROR;
  }
  // Only posts add records, so under this lock a queue that is not full
  // stays not full until the send: the lossy queue never overwrites.
  UtilMutexHold hold(&postMutex);
  if (RecordQueueIsFull(1, queue)) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Queue is full\n");
    return RT_REFUSED;
  }
  if (RecordQueuePost(key, 0, deleteWhenDone ? 1 : 0, 0,
                      static_cast<int64_t>(reinterpret_cast<intptr_t>(object)), queue) != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Failed to put into queue\n");
    return RT_ERROR;
  }
  return 0;
}

int32_t QZHANDLERTHREAD::CancelTask(uint32_t requestId) {
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "##Try to cancel the task[uiRequestID]:%d\n", static_cast<int32_t>(requestId));
  RecordQueueHeader message;
  memset(&message, 0, sizeof(message));
  int32_t result = queue ? RecordQueueReceiveById(static_cast<int32_t>(requestId), &message, 1, queue)
                         : -1;
  if (result != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "##Find and cancel tag error\n");
    return result;
  }
  // The record has left the queue, so Execute cannot reach the object any more. Its Cancel is not
  // called here, unlike in ClearQueue.
  if (message.iParam0) delete ObjectOf(message);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "##Find and cancel tag success\n");
  return 0;
}

int32_t QZHANDLERTHREAD::ClearQueue(int32_t runThem) {
  if (queue) {
    // Collect under the queue's lock, run and delete outside it, so an
    // object that posts to this handler while it runs cannot deadlock.
    std::vector<RecordQueueHeader> messages;
    RecordQueueIterator it;
    if (RecordQueueIterBegin(queue, &it) == 0) {
      while (RecordQueueIterHasMore(&it)) {
        RecordQueueHeader message;
        // The object of a consumed record has been handed out before and may be deleted, so its
        // address must not be used.
        if (RecordQueueIterRead(&message, &it) == 0 && !message.iConsumed) {
          messages.push_back(message);
          // Taken out before the object is deleted below, so that no later Execute or CancelTask
          // finds a dead address.
          if (message.iParam0) RecordQueueIterTake(&it);
        }
        RecordQueueIterNext(&it);
      }
      RecordQueueIterEnd(&it);
    }
    for (const RecordQueueHeader& message : messages) {
      QZTHREADTASK* object = ObjectOf(message);
      if (runThem) {
        object->Run();
      } else if (message.iParam0) {
        object->Cancel();  // dropped without running: let it report that
      }
      if (message.iParam0) delete object;
    }
  }
  // Locked after the objects have run, so one whose Run calls SetScheduleTask on this handler does
  // not block on this thread's own lock.
  UtilMutexHold hold(&scheduleMutex);
  if (scheduleTaskOwned) delete scheduleTask;
  scheduleTask = nullptr;
  scheduleTaskOwned = 0;
  return 0;
}

int32_t QZHANDLERTHREAD::SetScheduleTask(QZTHREADTASK* task, int32_t owned) {
  // OnTick holds scheduleMutex while the schedule task runs. Going on from inside that Run would
  // lock it twice and could delete the object that is running.
  if (tlsScheduleRunOwner == this) return RT_ERROR;
  UtilMutexHold hold(&scheduleMutex);
  // Passing the current task again does not delete it; just its ownership changes.
  if (scheduleTaskOwned && scheduleTask != task) delete scheduleTask;
  scheduleTask = task;
  scheduleTaskOwned = task ? owned : 0;
  return 0;
}

int32_t QZHANDLERTHREAD::StopAfterQueue() {
  // Set before running is cleared: a thread that sees the stop with an acquire load then also sees
  // that the remaining objects are to be run.
  runPendingOnExit.store(1, std::memory_order_release);
  running.store(0, std::memory_order_release);
  return 0;
}

int32_t QZHANDLERTHREAD::IsIdle() { return queue ? RecordQueueIsEmpty(1, queue) : 1; }

int32_t QZHANDLERTHREAD::OnThreadEnter() {
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "Handler thread enter\n");
  return 0;
}

int32_t QZHANDLERTHREAD::Execute() {
  if (!queue) return 0;
  RecordQueueHeader* message = reinterpret_cast<RecordQueueHeader*>(receiveBuffer);
  // An empty queue ends the call here. The record is out of the queue before Run starts, which is
  // why CancelTask does not affect a running object.
  if (RecordQueueTake(receiveBuffer, queue) != 0) return 0;
  QZTHREADTASK* object = ObjectOf(*message);
  int32_t owned = message->iParam0;
  object->Run();
  if (owned) delete object;
  return 0;
}

int32_t QZHANDLERTHREAD::OnTick() {
  UtilMutexHold hold(&scheduleMutex);
  if (scheduleTask) {
    // The mark names this handler, so a schedule task may still replace the schedule task of
    // another handler. The mutex stays held during Run, and a swap from another thread waits for
    // it.
    tlsScheduleRunOwner = this;
    scheduleTask->Run();
    tlsScheduleRunOwner = nullptr;
  }
  return 0;
}

int32_t QZHANDLERTHREAD::OnThreadExit() {
  ClearQueue(runPendingOnExit.load(std::memory_order_acquire));
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "Handler thread exit\n");
  return 0;
}
