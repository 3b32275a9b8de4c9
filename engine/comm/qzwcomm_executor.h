// QZWCOMMEXECUTOR: the one worker that drives every comm engine of the
// process. Request objects register their engine; on its own thread the
// executor runs, pass after pass, each engine's method state machines
// (Tick) and push channels (PushTick), and hands each engine the queue its
// finished comms report to. It runs in wait mode under an executor thread
// that wakes it while an engine has work, and every 100 ms while an engine
// has a push channel to serve (logged in, its close pending, or its push
// method being sent): with none, the 100 ms pass has nothing to do, so the
// tick period is 0 and an idle engine is not woken at all. Each round sets
// the period anew after its method pass, so a round that took a push
// method has its push pass; a channel that opens or is to close from
// another thread wakes the executor (SetPushOutQueue, DisablePush), and a
// period back from 0 wakes the executor thread (NotifyOnTicksWanted). A
// method queued on a registered engine wakes it too. Between passes it
// waits on the sockets of the methods in flight (at most the sleep time),
// and with nothing in flight and nothing queued it goes straight back to
// its wait for a wake.
//
// Threads: registration, unregistration and ResetConnections run on the
// threads that make, delete or configure request objects; IsIdle also runs
// on the waking executor thread; Execute, OnTick and Idle on the executor's
// own thread. Every slot access holds the lock, so a registration waits for
// a running pass and an engine is never unregistered in the middle of one.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/qz_task_executor.h"
#include "vms-libs/util/util_mutex.h"

class QZWCOMMUNICATION;
struct RecordQueue;

#define QZWCOMM_EXECUTOR_TICK_MS 100
// Rounds after a slow push pass that may run without the per-round pause.
#define QZWCOMM_EXECUTOR_MAX_SKIP 10
#define QZWCOMM_EXECUTOR_SLOW_PASS_US 1000

class QZWCOMMEXECUTOR : public QZTASKEXECUTOR {
 public:
  QZWCOMMEXECUTOR();
  ~QZWCOMMEXECUTOR() override;

  // n empty slots; -1 when n is below 1 or the slots are made already.
  int32_t SetMaxComm(int32_t n);
  // -1 for a null queue.
  int32_t SetOutQueue(RecordQueue* queue);
  // The slot index, or -1: null engine, no free slot, or the engine is
  // registered already (a second slot would run it twice per pass). Once
  // the out queue is set, a registered engine gets it as its default queue
  // and wakes this executor when a method is queued on it.
  int32_t RegisterComm(QZWCOMMUNICATION* engine);
  // 0, or -1 for a null engine or one in no slot.
  int32_t UnregisterComm(QZWCOMMUNICATION* engine);
  // Every registered engine closes its pooled connections.
  void ResetConnections();
  [[nodiscard]] int32_t Lock();
  int32_t Unlock();
  int32_t GetMaxComm() const { return iCommSlots; }
  // The slot array (null entries are free); hold Lock while reading it.
  QZWCOMMUNICATION** GetComms() { return ppComm; }

  // Task executor hooks.
  int32_t IsIdle() override;
  int32_t OnThreadEnter() override;
  int32_t Execute() override;
  int32_t OnTick() override;
  int32_t Idle() override;
  int32_t OnThreadExit() override;
  const char* GetName() override;

  // The event to signal when the tick period comes back from 0 (the waking
  // executor thread's wake event, so that its wait takes the period in).
  void NotifyOnTicksWanted(NotifyEvent* event) { pTickNotify = event; }
  // Sets the tick period for what the registered engines need now: the
  // 100 ms ticks while one has a push channel to serve, else 0; returns it.
  // The executor's own thread (or a test's, with the thread not started).
  int32_t UpdateTickPeriod();

  int32_t GetSkipCount() const { return iSkipCount; }
  // Test seam: 1 while the executor's thread waits for a wake.
  int32_t WaitingForWakeForTest();

 private:
  // One pass: stamps its start and runs step on every registered engine.
  int32_t Pass(int (QZWCOMMUNICATION::*step)());

  int32_t iCommSlots;
  UtilMutex lock;
  RecordQueue* pOutQueue;
  QZWCOMMUNICATION** ppComm;
  int32_t iSkipCount;
  int64_t llLastPassUs;
  NotifyEvent* pTickNotify = nullptr;
};
