// The scheduler of non-blocking tasks: thread "executor".
//
// A fixed table of task slots; each cycle the thread calls Run of every task
// once (Cancel instead when its cancel flag is set), removes tasks that are
// done, then wakes the registered wait-mode executors that report work or
// whose tick period has passed, then pauses at most sleepMs.
//
// The pause is there so that tasks waiting on the network or on answers do
// not spin, not to pace work that can go on, so it is cut short:
// - a task that can go on without input says so from its Run
//   (ContinueWithoutPause): the next cycle follows at once, for at most
//   kMaxPassesWithoutPause cycles in a row, so a task that keeps saying so
//   cannot hold the thread;
// - a task that waits on sockets adds them to the cycle's sets from its Run
//   (GetPassWaitSets): the pause ends as soon as one of them is ready;
// - an added or cancelled task, or a signal of the wake event (Wake, or a
//   record queue that has the event as its notify target, so an answer a
//   task waits for), ends the pause, also when it came while the tasks ran;
//   a pause that waits on sockets takes a signal only at its end (at most
//   sleepMs later, as before), so building it stays cheap.
// With tasks in the table (or an executor that reports work) and nothing of
// this, the thread waits sleepMs each cycle as before. With no task and no
// executor reporting work there is nothing to pace: the thread waits for the
// wake event (a task added or cancelled, Wake, a notifying record queue,
// Stop) or the next tick period of a registered executor, whichever comes
// first, so an idle engine costs no CPU. Whatever gives a registered
// executor work must therefore wake it (its Wake), or signal this thread's
// wake event (a record queue with it as notify target).
//
// Ownership: a task submitted with deleteWhenDone 1 belongs to the thread
// from a successful AddTask on; a refused task stays the caller's.
// A task that leaves the table without finishing (cancelled, or still there
// when the thread ends, as on a switch to background mode) gets exactly one
// Cancel call, so it can report that it will not finish.
//
// Lock order: the thread holds executorMutex while it calls IsIdle of its
// executors. Registering or unregistering from inside an IsIdle is refused
// (-1) instead of deadlocking; code that holds a lock that some IsIdle takes
// must not register or unregister either.
#pragma once
#include <stdint.h>

#include <atomic>

#include "platform/plat_socket.h"
#include "vms-libs/runtime/qz_task_executor.h"
#include "vms-libs/runtime/qz_thread_task.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

class QZEXECUTORTHREAD {
 public:
  static constexpr int32_t kMaxExecutors = 5;
  // Bound of WaitTaskGone when the caller gives none.
  static constexpr int32_t kWaitTaskGoneTimeoutMs = 15000;
  // Cycles in a row that may skip the pause because a task could go on.
  static constexpr int32_t kMaxPassesWithoutPause = 10;

  QZEXECUTORTHREAD();
  QZEXECUTORTHREAD(const QZEXECUTORTHREAD&) = delete;
  QZEXECUTORTHREAD& operator=(const QZEXECUTORTHREAD&) = delete;
  virtual ~QZEXECUTORTHREAD();

  // 0; -1 for a negative count. Replaces the table: call it while stopped.
  [[nodiscard]] int32_t Init(int32_t slotCount, int32_t lockTasks, int32_t lockExecutors);
  int32_t SetSleepTime(int32_t ms);
  int32_t GetSleepTime() const { return sleepMs.load(std::memory_order_relaxed); }
  // 0, or -1 (not initialised, already started, thread start failed).
  int32_t Start();
  // Clears the running flag and ends the pause under way; does not wait.
  int32_t Stop();
  // 0, or -1 when there is no thread to join.
  int32_t Join();

  // 0; -1 not initialised or null task; -2 stopped; -3 every slot taken.
  int32_t AddTask(QZTHREADTASK* task, int32_t deleteWhenDone, int32_t lock);
  // Flags the lowest slot with that request id; 0, or -1 when none holds it.
  virtual int32_t CancelTaskById(uint32_t requestId, int32_t lock);
  int32_t CancelTask(QZTHREADTASK* task, int32_t lock);
  // No lock: the caller holds LockTasks while it uses the result.
  virtual QZTHREADTASK* FindTask(uint32_t requestId);
  int32_t GetSlotCount() const { return slotCount; }
  // Callers that walk the table hold LockTasks.
  virtual QZTHREADTASK** GetTaskTable() { return tasks; }

  [[nodiscard]] int32_t LockTasks();
  int32_t UnlockTasks();
  [[nodiscard]] int32_t LockExecutors();
  int32_t UnlockExecutors();

  // Puts the executor in wait mode and into the lowest free entry and gives
  // it this thread's wake event (its OnRegistered: an event flinger makes
  // the event a notify target of its queues, a changed tick period signals
  // it); -1 when all five are taken, for null, when the executor cannot be
  // woken (left unregistered), or when called from inside an IsIdle.
  // Wakes the thread, so an idle wait takes the new tick period into account.
  int32_t RegisterExecutor(QZTASKEXECUTOR* executor);
  // 0, or -1 when no entry holds it (or from inside an IsIdle); the
  // executor's OnUnregistered takes the wake event back.
  int32_t UnregisterExecutor(QZTASKEXECUTOR* executor);

  // 0 when no slot holds the request id. While one does: wait 0 gives
  // RT_WAIT_TIMEOUT at once; otherwise it looks again every 1 ms and gives
  // RT_WAIT_TIMEOUT when timeoutMs (monotonic clock) has passed.
  virtual int32_t WaitTaskGone(uint32_t requestId, int32_t lock, int32_t wait,
                               int32_t timeoutMs = kWaitTaskGoneTimeoutMs);
  // Ends the current pause, or the next one when none is under way. Any
  // thread; 0.
  int32_t Wake();
  // The event Wake signals, for a record queue's notify target. The thread
  // counts as its waiter for its whole life, so a signal is never lost.
  NotifyEvent* GetWakeEvent() { return &wakeEvent; }

  // From a task's Run on an executor thread (nothing elsewhere): the task
  // has work that needs no input, so the cycle is followed by the next one
  // without the pause.
  static void ContinueWithoutPause();
  // From a task's Run on an executor thread: the sets to add the sockets
  // the task waits on to (the pause then ends when one is ready); 0, or -1
  // on any other thread (the pointers are set to null).
  static int32_t GetPassWaitSets(PlatSocketSet** readSet, PlatSocketSet** writeSet, PlatSocketSet** errorSet);
  // Cycles of the thread so far, and how many of them went into the pause
  // (rather than straight on to the next cycle).
  uint64_t GetPassCount() const { return passes_.load(std::memory_order_relaxed); }
  uint64_t GetPauseCount() const { return pauses_.load(std::memory_order_relaxed); }
  // Pauses that waited for work or the next tick rather than sleepMs.
  uint64_t GetIdleWaitCount() const { return idleWaits_.load(std::memory_order_relaxed); }

  // Completed looks of WaitTaskGone loops, each after its clock reading
  // (lets a test on the manual clock know a waiter saw the time it set).
  uint64_t GetWaitLooks() const { return waitLooks_.load(); }

 protected:
  // WaitTaskGone with the code that reports a task still there.
  int32_t WaitTaskGoneWithCode(uint32_t requestId, int32_t lock, int32_t wait, int32_t timeoutMs,
                               int32_t stillThere);
  // Lowest slot holding the request id, or -1.
  int32_t FindSlot(uint32_t requestId, int32_t lock);

 private:
  static int64_t ThreadMain(void* argument);
  // The tasks left in the table after stepping them.
  int32_t TaskPass(int32_t n);
  // Non-zero when an executor reported work; untilTickMs is the time to the
  // next tick of an executor with a tick period, -1 when none has one.
  int32_t WakePass(uint64_t* lastWake, int64_t* untilTickMs);
  // The pause after a cycle (see above); skips counts cycles in a row
  // that went on without one; idle: nothing was left to step or wake.
  void Pause(int32_t* skips, int32_t idle, int64_t untilTickMs);
  void ClearPassWait();
  void RemoveTask(int32_t slot);
  void FreeArrays();

  std::atomic<int32_t> running{0};
  int32_t slotCount = 0;
  std::atomic<int32_t> sleepMs{1};
  QZTHREADTASK** tasks = nullptr;       // slot pointers, read by the thread without lock
  int32_t* deleteWhenDone = nullptr;
  int32_t* cancelRequested = nullptr;   // set from any thread
  int32_t lockTasks = 0;
  QZTASKEXECUTOR** executors = nullptr;
  int32_t lockExecutors = 0;
  UtilMutex taskMutex{};
  UtilMutex executorMutex{};
  UtilThread thread{};
  int32_t threadStarted = 0;
  std::atomic<uint64_t> waitLooks_{0};
  NotifyEvent wakeEvent{};
  // What the tasks of the current cycle asked of its pause; the thread's own.
  int32_t passGoOn = 0;
  PlatSocketSet passRead{}, passWrite{}, passError{};
  std::atomic<uint64_t> passes_{0};
  std::atomic<uint64_t> pauses_{0};
  std::atomic<uint64_t> idleWaits_{0};
};
