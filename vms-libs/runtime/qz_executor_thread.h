// The scheduler of non-blocking tasks: thread "executor".
//
// A fixed table of task slots; each cycle the thread calls Run of every task
// once (Cancel instead when its cancel flag is set), removes tasks that are
// done, then wakes the registered wait-mode executors that report work or
// whose tick period has passed, then sleeps sleepMs. Posting a task or work
// never wakes any thread: only this periodic pass does.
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
  // Clears the running flag only.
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

  // Puts the executor in wait mode and into the lowest free entry; -1 when
  // all five are taken, for null, or when called from inside an IsIdle.
  int32_t RegisterExecutor(QZTASKEXECUTOR* executor);
  // 0, or -1 when no entry holds it (or from inside an IsIdle).
  int32_t UnregisterExecutor(QZTASKEXECUTOR* executor);

  // 0 when no slot holds the request id. While one does: wait 0 gives
  // RT_WAIT_TIMEOUT at once; otherwise it looks again every 1 ms and gives
  // RT_WAIT_TIMEOUT when timeoutMs (monotonic clock) has passed.
  virtual int32_t WaitTaskGone(uint32_t requestId, int32_t lock, int32_t wait,
                               int32_t timeoutMs = kWaitTaskGoneTimeoutMs);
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
  void TaskPass(int32_t n);
  void WakePass(uint64_t* lastWake);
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
};
