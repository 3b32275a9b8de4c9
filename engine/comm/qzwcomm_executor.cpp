// The comm executor: engine slots and the passes over them.
#include "engine/comm/qzwcomm_executor.h"

#include <stdlib.h>

#include "engine/comm/qzwcomm.h"
#include "platform/plat_clock.h"
#include "platform/plat_socket.h"
#include "vms-libs/util/qzwlog.h"

QZWCOMMEXECUTOR::QZWCOMMEXECUTOR()
    : iCommSlots(0), lock(), pOutQueue(nullptr), ppComm(nullptr), iSkipCount(0), llLastPassUs(0) {
  UtilMutexCreate(&lock);
  SetTickPeriod(QZWCOMM_EXECUTOR_TICK_MS);
}

QZWCOMMEXECUTOR::~QZWCOMMEXECUTOR() {
  // The hooks use the slots: the thread ends before they go away.
  Stop();
  Join();
  {
    // Engines still registered must not wake a gone executor.
    UtilMutexHold hold(&lock);
    for (int32_t i = 0; i < iCommSlots && pOutQueue != nullptr; ++i) {
      if (ppComm[i] != nullptr) ppComm[i]->SetWakeTarget(nullptr);
    }
  }
  free(ppComm);
  ppComm = nullptr;
  UtilMutexDestroy(&lock);
}

int32_t QZWCOMMEXECUTOR::SetMaxComm(int32_t n) {
  if (n < 1) return -1;
  UtilMutexHold hold(&lock);
  if (ppComm != nullptr) return -1;
  ppComm = (QZWCOMMUNICATION**)calloc((size_t)n, sizeof(QZWCOMMUNICATION*));
  if (ppComm == nullptr) return -1;
  iCommSlots = n;
  return 0;
}

int32_t QZWCOMMEXECUTOR::SetOutQueue(RecordQueue* queue) {
  if (queue == nullptr) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "pOutQueue is null, set error\n");
    return -1;
  }
  pOutQueue = queue;
  return 0;
}

int32_t QZWCOMMEXECUTOR::RegisterComm(QZWCOMMUNICATION* engine) {
  if (engine == nullptr) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm device is null, register error\n");
    return -1;
  }
  UtilMutexHold hold(&lock);
  int32_t freeSlot = -1;
  for (int32_t i = 0; i < iCommSlots; ++i) {
    if (ppComm[i] == engine) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm device is registered already, register error\n");
      return -1;
    }
    if (ppComm[i] == nullptr && freeSlot < 0) freeSlot = i;
  }
  if (freeSlot < 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm device register unknow error\n");
    return -1;
  }
  ppComm[freeSlot] = engine;
  // With its out queue the engine gets the hook that wakes this executor
  // when a method is queued (an executor without a queue leaves the engine
  // untouched).
  if (pOutQueue != nullptr) {
    engine->SetOutQueue(pOutQueue);
    engine->SetWakeTarget(this);
    // An engine that comes with a push channel to serve: the next round
    // sets the ticks for it.
    if (engine->PushPassWanted() != 0) Wake();
  }
  return freeSlot;
}

int32_t QZWCOMMEXECUTOR::UnregisterComm(QZWCOMMUNICATION* engine) {
  if (engine == nullptr) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm device is null, unregister error\n");
    return -1;
  }
  UtilMutexHold hold(&lock);
  for (int32_t i = 0; i < iCommSlots; ++i) {
    if (ppComm[i] == engine) {
      ppComm[i] = nullptr;
      if (pOutQueue != nullptr) engine->SetWakeTarget(nullptr);
      return 0;
    }
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Can't not find communication, unregster failed\n");
  return -1;
}

void QZWCOMMEXECUTOR::ResetConnections() {
  UtilMutexHold hold(&lock);
  for (int32_t i = 0; i < iCommSlots; ++i) {
    if (ppComm[i] != nullptr) ppComm[i]->ResetConnections();
  }
}

int32_t QZWCOMMEXECUTOR::Lock() { return UtilMutexLock(&lock); }
int32_t QZWCOMMEXECUTOR::Unlock() { return UtilMutexUnlock(&lock); }

int32_t QZWCOMMEXECUTOR::IsIdle() {
  UtilMutexHold hold(&lock);
  for (int32_t i = 0; i < iCommSlots; ++i) {
    if (ppComm[i] != nullptr && ppComm[i]->IsIdle() == 0) return 0;
  }
  return 1;
}

int32_t QZWCOMMEXECUTOR::OnThreadEnter() { return 0; }

int32_t QZWCOMMEXECUTOR::Pass(int (QZWCOMMUNICATION::*step)()) {
  UtilMutexHold hold(&lock);
  llLastPassUs = (int64_t)PlatClockMonotonicUs();
  for (int32_t i = 0; i < iCommSlots; ++i) {
    if (ppComm[i] != nullptr) (ppComm[i]->*step)();
  }
  return 0;
}

int32_t QZWCOMMEXECUTOR::Execute() {
  int32_t r = 0;
  {
    // One clock reading serves the whole pass: a pass walks every engine
    // of the process, most of them idle.
    UtilMutexHold hold(&lock);
    llLastPassUs = (int64_t)PlatClockMonotonicUs();
    const uint64_t nowMs = (uint64_t)llLastPassUs / 1000;
    for (int32_t i = 0; i < iCommSlots; ++i) {
      if (ppComm[i] != nullptr) ppComm[i]->TickAt(nowMs);
    }
  }
  // The round's push pass runs only with a tick period: a push method this
  // pass took, or a channel that opened since, brings it back for this
  // very round.
  UpdateTickPeriod();
  return r;
}

int32_t QZWCOMMEXECUTOR::OnTick() {
  int32_t r = Pass(&QZWCOMMUNICATION::PushTick);
  UpdateTickPeriod();
  return r;
}

int32_t QZWCOMMEXECUTOR::UpdateTickPeriod() {
  int32_t wanted = 0;
  {
    UtilMutexHold hold(&lock);
    for (int32_t i = 0; i < iCommSlots && wanted == 0; ++i) {
      QZWCOMMUNICATION* e = ppComm[i];
      if (e != nullptr && (e->PushPassWanted() != 0 || e->PushMethodInFlight() != 0)) wanted = 1;
    }
  }
  const int32_t period = wanted != 0 ? QZWCOMM_EXECUTOR_TICK_MS : 0;
  const int32_t before = tickPeriodMs.exchange(period, std::memory_order_relaxed);
  if (before == 0 && period != 0 && pTickNotify != nullptr) NotifyEventSignal(pTickNotify);
  return period;
}

int32_t QZWCOMMEXECUTOR::Idle() {
  // A slow push pass is served again at once, for a bounded number of rounds.
  int64_t elapsed = (int64_t)PlatClockMonotonicUs() - llLastPassUs;
  if (elapsed >= QZWCOMM_EXECUTOR_SLOW_PASS_US && iSkipCount <= QZWCOMM_EXECUTOR_MAX_SKIP) {
    ++iSkipCount;
    return 0;
  }
  // The pause: at most the sleep time, over as soon as a socket of a method
  // in flight is ready, and none at all when a method can go on at once
  // (again for a bounded number of rounds, so an engine that keeps saying
  // so cannot hold the thread).
  PlatSocketSet readSet, writeSet, errorSet;
  PlatSocketSetZero(&readSet);
  PlatSocketSetZero(&writeSet);
  PlatSocketSetZero(&errorSet);
  int wait = 0;  // 1 ready now, 0 sockets only, -1 something polled
  {
    UtilMutexHold hold(&lock);
    for (int32_t i = 0; i < iCommSlots && wait != 1; ++i) {
      if (ppComm[i] == nullptr) continue;
      int r = ppComm[i]->FillWaitSets(&readSet, &writeSet, &errorSet);
      if (r == 1 || (r < 0 && wait == 0)) wait = r;
    }
  }
  if (wait == 1 && iSkipCount <= QZWCOMM_EXECUTOR_MAX_SKIP) {
    ++iSkipCount;
    return 0;
  }
  iSkipCount = 0;
  if (wait == 0 && readSet.count > 0) {
    PlatSocketSelect(&readSet, &writeSet, &errorSet, GetSleepTime());
    return 0;
  }
  // Nothing in flight and no work queued: the round goes on to wait for its
  // wake (the next tick, or a method queued meanwhile) instead of pausing
  // first, so that a method queued just now is not held up by the pause.
  if (wait == 0 && GetWaitMode() != 0 && IsIdle() != 0) return 0;
  return QZTASKEXECUTOR::Idle();
}

int32_t QZWCOMMEXECUTOR::OnThreadExit() {
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_DEBUG, "comm executor thread stopped\n");
  return 0;
}

const char* QZWCOMMEXECUTOR::GetName() { return "comm executor"; }

int32_t QZWCOMMEXECUTOR::WaitingForWakeForTest() {
  UtilMutexHold hold(&wakeEvent.waitersLock);
  return wakeEvent.waiters > 0 ? 1 : 0;
}
