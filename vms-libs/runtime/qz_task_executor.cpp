#include "vms-libs/runtime/qz_task_executor.h"

#include "vms-libs/util/qzwlog.h"

QZTASKEXECUTOR::QZTASKEXECUTOR() {
  thread.closed = 1;
  UtilMutexCreate(&mutex);
  WaitEventCreate(&wakeEvent);
}

QZTASKEXECUTOR::~QZTASKEXECUTOR() {
  StopAndJoin();
  WaitEventDestroy(&wakeEvent);
  UtilMutexDestroy(&mutex);
}

int32_t QZTASKEXECUTOR::Start() {
  if (threadStarted) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Task executor thread already started\n");
    return -1;
  }
  running.store(1, std::memory_order_release);
  if (UtilThreadStart(&QZTASKEXECUTOR::ThreadMain, this, 0, &thread) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Create task executor thread error\n");
    running.store(0, std::memory_order_release);
    return -1;
  }
  threadStarted = 1;
  return 0;
}

int32_t QZTASKEXECUTOR::Stop() {
  running.store(0, std::memory_order_release);
  Wake();
  return 0;
}

int32_t QZTASKEXECUTOR::Join() {
  if (!threadStarted) return 0;
  Wake();
  UtilThreadJoin(&thread);
  threadStarted = 0;
  return 0;
}

void QZTASKEXECUTOR::StopAndJoin() {
  QZTASKEXECUTOR::Stop();
  QZTASKEXECUTOR::Join();
}

int32_t QZTASKEXECUTOR::Idle() {
  // In wait mode with nothing left to do the loop goes straight on to wait
  // for its wake: a pause first would hold up work posted just after this
  // cycle, whose wake would come while the thread sleeps and be lost.
  if (GetWaitMode() != 0 && IsIdle() != 0) return 0;
  int32_t ms = sleepMs.load(std::memory_order_relaxed);
  if (ms > 0) SleepMs(static_cast<uint32_t>(ms));
  return 0;
}

int32_t QZTASKEXECUTOR::Wake() {
  // Marked under the lock the waiter tests the mark under: a wake that comes
  // after the loop found nothing to do, but before its wait began, ends
  // that wait at once instead of being lost.
  UtilMutexHold hold(&mutex);
  wakePending.store(1, std::memory_order_release);
  WaitEventSignal(&wakeEvent);
  return 0;
}

int32_t QZTASKEXECUTOR::WaitForWake() {
  UtilMutexHold hold(&mutex);
  // A wake ends the wait; a time-out only re-checks that the loop is still
  // meant to run.
  while (wakePending.load(std::memory_order_acquire) == 0 && running.load(std::memory_order_acquire)) {
    WaitEventTimedWait(&wakeEvent, &mutex, kWakeRecheckMs);
  }
  wakePending.store(0, std::memory_order_release);
  return 0;
}

int32_t QZTASKEXECUTOR::SetWaitMode(int32_t flag) {
  waitMode.store(flag, std::memory_order_relaxed);
  if (flag == 0 && sleepMs.load(std::memory_order_relaxed) == 0) {
    sleepMs.store(1, std::memory_order_relaxed);
  }
  return 0;
}

int32_t QZTASKEXECUTOR::SetTickPeriod(int32_t ms) {
  const int32_t before = tickPeriodMs.exchange(ms, std::memory_order_relaxed);
  // The executor thread may be waiting out the old period: it looks at the
  // periods again once signalled.
  NotifyEvent* wake = executorWake.load(std::memory_order_acquire);
  if (before != ms && wake != nullptr) NotifyEventSignal(wake);
  return 0;
}

int32_t QZTASKEXECUTOR::OnRegistered(NotifyEvent* wake) {
  executorWake.store(wake, std::memory_order_release);
  return 0;
}

int32_t QZTASKEXECUTOR::OnUnregistered(NotifyEvent* wake) {
  NotifyEvent* expected = wake;
  executorWake.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  return 0;
}

int32_t QZTASKEXECUTOR::SetSleepTime(int32_t ms) {
  sleepMs.store(ms, std::memory_order_relaxed);
  return 0;
}

int64_t QZTASKEXECUTOR::ThreadMain(void* argument) {
  QZTASKEXECUTOR* self = static_cast<QZTASKEXECUTOR*>(argument);
  UtilThreadSetName(self->GetName());
  self->OnThreadEnter();
  while (self->running.load(std::memory_order_acquire)) {
    // The condition is not tested again after the wake: the cycle goes on.
    if (self->GetWaitMode() && self->IsIdle()) self->WaitForWake();
    self->Execute();
    if (self->GetTickPeriod() != 0) self->OnTick();
    if (self->GetSleepTime() != 0) self->Idle();
  }
  self->OnThreadExit();
  return 0;
}
