#include "vms-libs/runtime/qz_executor_thread.h"

#include <stdint.h>
#include <stdlib.h>

#include "platform/plat_clock.h"
#include "platform/plat_sem.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The executor thread whose wake pass runs on this thread, if any: a
// registration from inside an IsIdle would wait for the lock that pass holds.
thread_local const QZEXECUTORTHREAD* tlsWakePassOwner = nullptr;

// The executor thread that runs on this thread, if any: what a task's Run
// asks of the pause goes to it.
thread_local QZEXECUTORTHREAD* tlsRunningExecutor = nullptr;

// Signals beyond the first that one pause takes off the wake semaphore;
// more would only cost further spare cycles.
const int kDrainMax = 1024;

void DrainWake(PlatSem* sem) {
  for (int i = 0; i < kDrainMax && PlatSemWait(sem, 0) == PLAT_WAIT_OBJECT_0; ++i) {
  }
}

// Slot pointers are published with release and read with acquire, so the
// thread that steps a task sees the flags written before it was added.
QZTHREADTASK* LoadSlot(QZTHREADTASK** slot) { return __atomic_load_n(slot, __ATOMIC_ACQUIRE); }
void StoreSlot(QZTHREADTASK** slot, QZTHREADTASK* task) {
  __atomic_store_n(slot, task, __ATOMIC_RELEASE);
}
int32_t LoadFlag(int32_t* flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }
void StoreFlag(int32_t* flag, int32_t value) { __atomic_store_n(flag, value, __ATOMIC_RELEASE); }

}  // namespace

QZEXECUTORTHREAD::QZEXECUTORTHREAD() {
  thread.closed = 1;  // no thread yet: a join reports failure instead of waiting
  UtilMutexCreate(&taskMutex);
  UtilMutexCreate(&executorMutex);
  NotifyEventCreate(&wakeEvent);
  // Counted as a waiter for good: every signal then leaves its mark in the
  // semaphore, also one that comes while the tasks run, and the pause
  // finds it there instead of sleeping through it.
  if (UtilMutexLock(&wakeEvent.event.waitersLock) == 0) {
    wakeEvent.event.waiters = 1;
    UtilMutexUnlock(&wakeEvent.event.waitersLock);
  }
}

QZEXECUTORTHREAD::~QZEXECUTORTHREAD() {
  // Stop also ends the wait of an idle thread, which has no time-out when
  // no executor has a tick to come: the join would wait for ever.
  Stop();
  if (threadStarted) Join();
  FreeArrays();
  NotifyEventDestroy(&wakeEvent);
  UtilMutexDestroy(&executorMutex);
  UtilMutexDestroy(&taskMutex);
}

void QZEXECUTORTHREAD::FreeArrays() {
  free(tasks);
  free(deleteWhenDone);
  free(cancelRequested);
  free(executors);
  tasks = nullptr;
  deleteWhenDone = nullptr;
  cancelRequested = nullptr;
  executors = nullptr;
}

int32_t QZEXECUTORTHREAD::Init(int32_t count, int32_t lockTasksFlag, int32_t lockExecutorsFlag) {
  if (count < 0) return RT_ERROR;
  lockTasks = lockTasksFlag;
  lockExecutors = lockExecutorsFlag;
  slotCount = count;
  FreeArrays();
  size_t n = count > 0 ? static_cast<size_t>(count) : 1;
  tasks = static_cast<QZTHREADTASK**>(calloc(n, sizeof(QZTHREADTASK*)));
  deleteWhenDone = static_cast<int32_t*>(calloc(n, sizeof(int32_t)));
  cancelRequested = static_cast<int32_t*>(calloc(n, sizeof(int32_t)));
  executors = static_cast<QZTASKEXECUTOR**>(calloc(kMaxExecutors, sizeof(QZTASKEXECUTOR*)));
  if (!tasks || !deleteWhenDone || !cancelRequested || !executors) {
    FreeArrays();
    slotCount = 0;
    return RT_ERROR;
  }
  return 0;
}

int32_t QZEXECUTORTHREAD::SetSleepTime(int32_t ms) {
  sleepMs.store(ms, std::memory_order_relaxed);
  return 0;
}

int32_t QZEXECUTORTHREAD::Start() {
  if (!tasks || !deleteWhenDone || !cancelRequested) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Task executor is not properly initialized\n");
    return RT_ERROR;
  }
  if (threadStarted) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Task executor is already started\n");
    return RT_ERROR;
  }
  running.store(1, std::memory_order_release);
  if (UtilThreadStart(&QZEXECUTORTHREAD::ThreadMain, this, 0, &thread) != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Failed to start thread\n");
    running.store(0, std::memory_order_release);
    return RT_ERROR;
  }
  threadStarted = 1;
  return 0;
}

int32_t QZEXECUTORTHREAD::Stop() {
  running.store(0, std::memory_order_release);
  // A join then waits for the current cycle, not for its pause too.
  Wake();
  return 0;
}

int32_t QZEXECUTORTHREAD::Join() {
  if (UtilThreadJoin(&thread) != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "%p, executorthread join failed\n", static_cast<void*>(this));
    return RT_ERROR;
  }
  threadStarted = 0;
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "%p, executorthread join succeed\n", static_cast<void*>(this));
  return 0;
}

int32_t QZEXECUTORTHREAD::AddTask(QZTHREADTASK* task, int32_t flag, int32_t lock) {
  UtilMutexHold hold(lock ? &taskMutex : nullptr);
  int32_t result = 0;
  if (!tasks || !deleteWhenDone || !cancelRequested) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Task executor is not properly initialized\n");
    result = -1;
  } else if (!task) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Task is null\n");
    result = -1;
  } else if (!running.load(std::memory_order_acquire)) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Task executor is stopped\n");
    result = RT_STOPPED;
  } else {
    int32_t slot = -1;
    for (int32_t i = 0; i < slotCount; ++i) {
      if (LoadSlot(&tasks[i]) == nullptr) {
        slot = i;
        break;
      }
    }
    if (slot < 0) {
      QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# Task executor busy\n");
      result = RT_REFUSED;
    } else {
      deleteWhenDone[slot] = flag;
      StoreFlag(&cancelRequested[slot], 0);
      StoreSlot(&tasks[slot], task);
    }
  }
  // A new task starts in the next cycle, not after the pause.
  if (result == 0) Wake();
  return result;
}

int32_t QZEXECUTORTHREAD::FindSlot(uint32_t requestId, int32_t lock) {
  if (!tasks) return RT_ERROR;
  UtilMutexHold hold(lock ? &taskMutex : nullptr);
  int32_t found = -1;
  for (int32_t i = 0; i < slotCount; ++i) {
    QZTHREADTASK* task = LoadSlot(&tasks[i]);
    if (task && task->uiRequestID == requestId) {
      found = i;
      break;
    }
  }
  return found;
}

int32_t QZEXECUTORTHREAD::CancelTaskById(uint32_t requestId, int32_t lock) {
  int32_t slot;
  {
    UtilMutexHold hold(lock ? &taskMutex : nullptr);
    slot = FindSlot(requestId, 0);
    if (slot >= 0) StoreFlag(&cancelRequested[slot], 1);
  }
  if (slot >= 0) Wake();
  if (slot < 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "#ERROR# task not found.\n");
    return RT_ERROR;
  }
  return 0;
}

int32_t QZEXECUTORTHREAD::CancelTask(QZTHREADTASK* task, int32_t lock) {
  if (!tasks || !task) return RT_ERROR;
  UtilMutexHold hold(lock ? &taskMutex : nullptr);
  int32_t result = -1;
  for (int32_t i = 0; i < slotCount; ++i) {
    if (LoadSlot(&tasks[i]) == task) {
      StoreFlag(&cancelRequested[i], 1);
      result = 0;
      break;
    }
  }
  if (result == 0) Wake();
  return result;
}

int32_t QZEXECUTORTHREAD::Wake() {
  NotifyEventSignal(&wakeEvent);
  return 0;
}

void QZEXECUTORTHREAD::ContinueWithoutPause() {
  if (tlsRunningExecutor != nullptr) tlsRunningExecutor->passGoOn = 1;
}

int32_t QZEXECUTORTHREAD::GetPassWaitSets(PlatSocketSet** readSet, PlatSocketSet** writeSet,
                                          PlatSocketSet** errorSet) {
  QZEXECUTORTHREAD* self = tlsRunningExecutor;
  if (readSet != nullptr) *readSet = self != nullptr ? &self->passRead : nullptr;
  if (writeSet != nullptr) *writeSet = self != nullptr ? &self->passWrite : nullptr;
  if (errorSet != nullptr) *errorSet = self != nullptr ? &self->passError : nullptr;
  return self != nullptr ? 0 : RT_ERROR;
}

QZTHREADTASK* QZEXECUTORTHREAD::FindTask(uint32_t requestId) {
  int32_t slot = FindSlot(requestId, 0);
  return slot >= 0 ? LoadSlot(&tasks[slot]) : nullptr;
}

int32_t QZEXECUTORTHREAD::LockTasks() { return UtilMutexLock(&taskMutex) == 0 ? 0 : RT_ERROR; }

int32_t QZEXECUTORTHREAD::UnlockTasks() {
  UtilMutexUnlock(&taskMutex);
  return 0;
}

int32_t QZEXECUTORTHREAD::LockExecutors() { return UtilMutexLock(&executorMutex) == 0 ? 0 : RT_ERROR; }

int32_t QZEXECUTORTHREAD::UnlockExecutors() {
  UtilMutexUnlock(&executorMutex);
  return 0;
}

int32_t QZEXECUTORTHREAD::RegisterExecutor(QZTASKEXECUTOR* executor) {
  if (!executor || !executors) return RT_ERROR;
  if (tlsWakePassOwner == this) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "#ERROR# RegisterExecutor called from IsIdle, refused\n");
    return RT_ERROR;
  }
  int32_t result = -1;
  {
    UtilMutexHold hold(lockExecutors ? &executorMutex : nullptr);
    for (int32_t k = 0; k < kMaxExecutors; ++k) {
      if (executors[k] == nullptr) {
        executor->SetWaitMode(1);
        executors[k] = executor;
        result = 0;
        break;
      }
    }
  }
  if (result != 0) return result;
  // Outside the executor lock: the hook may take the locks an IsIdle takes.
  if (executor->OnRegistered(&wakeEvent) != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "#ERROR# %s cannot be woken by the executor thread, not registered\n",
           executor->GetName());
    UnregisterExecutor(executor);
    return RT_ERROR;
  }
  Wake();
  return 0;
}

int32_t QZEXECUTORTHREAD::UnregisterExecutor(QZTASKEXECUTOR* executor) {
  if (!executor || !executors) return RT_ERROR;
  if (tlsWakePassOwner == this) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "#ERROR# UnregisterExecutor called from IsIdle, refused\n");
    return RT_ERROR;
  }
  int32_t result = -1;
  {
    UtilMutexHold hold(lockExecutors ? &executorMutex : nullptr);
    for (int32_t k = 0; k < kMaxExecutors; ++k) {
      if (executors[k] == executor) {
        executors[k] = nullptr;
        result = 0;
        break;
      }
    }
  }
  if (result == 0) executor->OnUnregistered(&wakeEvent);
  return result;
}

int32_t QZEXECUTORTHREAD::WaitTaskGone(uint32_t requestId, int32_t lock, int32_t wait,
                                       int32_t timeoutMs) {
  return WaitTaskGoneWithCode(requestId, lock, wait, timeoutMs, RT_WAIT_TIMEOUT);
}

int32_t QZEXECUTORTHREAD::WaitTaskGoneWithCode(uint32_t requestId, int32_t lock, int32_t wait,
                                               int32_t timeoutMs, int32_t stillThere) {
  const uint64_t start = PlatClockMonotonicMs();
  for (;;) {
    if (FindSlot(requestId, lock) < 0) return 0;
    if (!wait) return stillThere;
    uint64_t now = PlatClockMonotonicMs();
    if (timeoutMs <= 0 || now - start >= static_cast<uint64_t>(timeoutMs)) return stillThere;
    waitLooks_.fetch_add(1);
    SleepMs(1);
  }
}

void QZEXECUTORTHREAD::RemoveTask(int32_t slot) {
  QZTHREADTASK* task;
  int32_t owned;
  {
    UtilMutexHold hold(lockTasks ? &taskMutex : nullptr);
    task = LoadSlot(&tasks[slot]);
    owned = deleteWhenDone[slot];
    StoreSlot(&tasks[slot], nullptr);
  }
  // Deleted outside the lock: a destructor may look at the table itself.
  if (owned && task) delete task;
}

int32_t QZEXECUTORTHREAD::TaskPass(int32_t n) {
  int32_t left = 0;
  for (int32_t i = 0; i < n; ++i) {
    QZTHREADTASK* task = LoadSlot(&tasks[i]);
    if (!task) continue;
    if (LoadFlag(&cancelRequested[i])) {
      task->Cancel();
      RemoveTask(i);
    } else if (task->Run() < 0) {
      RemoveTask(i);
    } else {
      ++left;
    }
  }
  return left;
}

int32_t QZEXECUTORTHREAD::WakePass(uint64_t* lastWake, int64_t* untilTickMs) {
  UtilMutexHold hold(lockExecutors ? &executorMutex : nullptr);
  tlsWakePassOwner = this;
  int32_t busy = 0;
  *untilTickMs = -1;
  for (int32_t k = 0; k < kMaxExecutors; ++k) {
    QZTASKEXECUTOR* executor = executors[k];
    if (!executor || !executor->GetWaitMode()) continue;
    uint64_t now = PlatClockMonotonicMs();
    int32_t period = executor->GetTickPeriod();
    int32_t hasWork = executor->IsIdle() == 0;
    if (hasWork || (period != 0 && now - lastWake[k] > static_cast<uint64_t>(period))) {
      executor->Wake();
      lastWake[k] = now;
    }
    busy |= hasWork;
    if (period > 0) {
      // The first moment the test above passes: one past the period.
      uint64_t due = lastWake[k] + static_cast<uint64_t>(period) + 1;
      int64_t left = due > now ? static_cast<int64_t>(due - now) : 0;
      if (*untilTickMs < 0 || left < *untilTickMs) *untilTickMs = left;
    }
  }
  tlsWakePassOwner = nullptr;
  return busy;
}

void QZEXECUTORTHREAD::ClearPassWait() {
  passGoOn = 0;
  PlatSocketSetZero(&passRead);
  PlatSocketSetZero(&passWrite);
  PlatSocketSetZero(&passError);
}

void QZEXECUTORTHREAD::Pause(int32_t* skips, int32_t idle, int64_t untilTickMs) {
  if (passGoOn != 0 && *skips < kMaxPassesWithoutPause) {
    ++*skips;
    return;
  }
  *skips = 0;
  int32_t ms = sleepMs.load(std::memory_order_relaxed);
  if (ms <= 0) return;
  PlatSem* sem = wakeEvent.event.semaphore;
  // Nothing to step and nothing for the executors: no pacing, the thread
  // waits for work (AddTask, a cancel, a queue that notifies the wake
  // event, Stop) or the next tick of an executor. A clock moved by hand
  // is not waited on: it is looked at every pause, as before.
  if (idle != 0 && passGoOn == 0 && sem != nullptr && PlatClockIsManual() == 0) {
    int32_t wait = untilTickMs < 0 ? PLAT_SEM_INFINITE
                                   : static_cast<int32_t>(untilTickMs > INT32_MAX ? INT32_MAX : untilTickMs);
    if (wait != PLAT_SEM_INFINITE && wait < ms) wait = ms;
    pauses_.fetch_add(1, std::memory_order_relaxed);
    idleWaits_.fetch_add(1, std::memory_order_relaxed);
    if (PlatSemWait(sem, wait) == PLAT_WAIT_OBJECT_0) DrainWake(sem);
    return;
  }
  if (sem == nullptr) {
    pauses_.fetch_add(1, std::memory_order_relaxed);
    SleepMs(static_cast<uint32_t>(ms));
    return;
  }
  if (passRead.count > 0 || passWrite.count > 0) {
    // Work that came while the tasks ran: no pause at all.
    if (PlatSemWait(sem, 0) == PLAT_WAIT_OBJECT_0) {
      DrainWake(sem);
      return;
    }
    pauses_.fetch_add(1, std::memory_order_relaxed);
    // A signal that comes meanwhile is kept for the next pause, which
    // then ends at once: it waits at most this one pause, as before.
    PlatSocketSelect(&passRead, &passWrite, &passError, ms);
    return;
  }
  // A signal that came while the tasks ran ends this wait at once.
  pauses_.fetch_add(1, std::memory_order_relaxed);
  if (PlatSemWait(sem, ms) == PLAT_WAIT_OBJECT_0) DrainWake(sem);
}

int64_t QZEXECUTORTHREAD::ThreadMain(void* argument) {
  QZEXECUTORTHREAD* self = static_cast<QZEXECUTORTHREAD*>(argument);
  UtilThreadSetName("executor");
  const int32_t n = self->slotCount;
  uint64_t lastWake[kMaxExecutors];
  const uint64_t start = PlatClockMonotonicMs();
  for (int32_t k = 0; k < kMaxExecutors; ++k) lastWake[k] = start;
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "Task executor thread enter\n");

  tlsRunningExecutor = self;
  int32_t skips = 0;
  while (self->running.load(std::memory_order_acquire)) {
    self->ClearPassWait();
    int32_t left = self->TaskPass(n);
    int64_t untilTickMs = -1;
    int32_t busy = self->WakePass(lastWake, &untilTickMs);
    self->passes_.fetch_add(1, std::memory_order_relaxed);
    int32_t idle = left == 0 && busy == 0 && self->passRead.count == 0 && self->passWrite.count == 0;
    self->Pause(&skips, idle, untilTickMs);
  }
  tlsRunningExecutor = nullptr;

  // Every task still in the table is dropped: it gets its Cancel, so its
  // caller learns that it will not finish, and is deleted when owned.
  for (int32_t i = 0; i < n; ++i) {
    QZTHREADTASK* task;
    int32_t owned;
    {
      UtilMutexHold hold(self->lockTasks ? &self->taskMutex : nullptr);
      task = LoadSlot(&self->tasks[i]);
      owned = self->deleteWhenDone[i];
      StoreSlot(&self->tasks[i], nullptr);
    }
    if (!task) continue;
    task->Cancel();
    if (owned) delete task;
  }
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "Task executor thread exit\n");
  return 0;
}
