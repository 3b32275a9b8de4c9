// Base of every object that owns one worker thread running the loop
// IsIdle / Execute / OnTick / Idle.
//
// Poll mode: the loop runs every cycle and pauses sleepMs in Idle.
// Wait mode: while IsIdle reports no work the thread blocks on its wake
// event until another thread (the executor thread that it is registered
// with, or the poster of its work) calls Wake, or Stop / Join. A wake is
// kept until the loop's next wait, so one that comes between the loop's
// look at IsIdle and its wait is not lost; posting work never wakes it by
// itself: the poster calls Wake.
//
// Subclasses whose hooks touch their own members stop the thread in their
// own destructor (StopAndJoin) before those members go away: the base's
// destructor runs after the subclass is gone and cannot call its hooks.
#pragma once
#include <stdint.h>

#include <atomic>

#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

class QZTASKEXECUTOR {
 public:
  QZTASKEXECUTOR();
  QZTASKEXECUTOR(const QZTASKEXECUTOR&) = delete;
  QZTASKEXECUTOR& operator=(const QZTASKEXECUTOR&) = delete;
  virtual ~QZTASKEXECUTOR();

  // Non-zero when there is nothing to do. Also called from the executor
  // thread that wakes this one, so it must be thread-safe; it must not
  // register or unregister any executor (that thread holds its executor
  // lock while it calls here).
  virtual int32_t IsIdle() = 0;
  // 0, or -1 when the thread cannot be started (or is started already).
  virtual int32_t Start();
  // Ends the loop after its current cycle; does not wait.
  virtual int32_t Stop();
  // Wakes and joins a started thread; 0, also when nothing was started.
  virtual int32_t Join();
  virtual int32_t OnThreadEnter() = 0;
  virtual int32_t Execute() = 0;
  virtual int32_t OnTick() = 0;
  // The per-cycle pause: sleeps sleepMs; none in wait mode when IsIdle
  // reports nothing to do (the loop then waits for its wake instead).
  virtual int32_t Idle();
  virtual int32_t OnThreadExit() = 0;
  virtual const char* GetName() = 0;

  // Any thread; holds mutex only for the mark, so a caller may hold its own
  // locks (mutex is taken under no other lock of this object).
  int32_t Wake();
  // Blocks until woken (or until Stop), holding mutex only around the wait;
  // a wake that came since the last wait ends it at once.
  int32_t WaitForWake();
  int32_t GetWaitMode() const { return waitMode.load(std::memory_order_relaxed); }
  int32_t GetTickPeriod() const { return tickPeriodMs.load(std::memory_order_relaxed); }
  int32_t GetSleepTime() const { return sleepMs.load(std::memory_order_relaxed); }
  int32_t IsLoopRunning() const { return running.load(std::memory_order_acquire); }
  // A flag of 0 with a sleep of 0 sets the sleep to 1 ms, so a poll-mode
  // executor never spins.
  int32_t SetWaitMode(int32_t flag);
  // A changed period signals the executor thread this executor is
  // registered with, so a wait it began under the old period ends and the
  // new one counts at once (a shorter one is not held up by the old).
  int32_t SetTickPeriod(int32_t ms);

  // QZEXECUTORTHREAD::RegisterExecutor calls OnRegistered with its wake
  // event once the executor is in its table (outside its executor lock),
  // UnregisterExecutor calls OnUnregistered once it is out; whatever the
  // executor must do to be woken by that thread goes here. 0, or -1 when
  // the executor cannot be woken that way (the registration is then taken
  // back). Overrides call the base. Unregister before either object goes.
  virtual int32_t OnRegistered(NotifyEvent* executorWake);
  virtual int32_t OnUnregistered(NotifyEvent* executorWake);
  // 1 ms in the foreground; 100 ms (20 ms for the comm executor) in the
  // background.
  int32_t SetSleepTime(int32_t ms);

  // A blocked wait re-checks the running flag this often, so a running flag
  // cleared without a wake (a subclass's own stop) cannot leave Join
  // hanging. Stop, Join and Wake mark the wake and end the wait at once;
  // the re-check is only that safety net, rare so an idle thread costs
  // next to nothing.
  static constexpr int32_t kWakeRecheckMs = 1000;

 protected:
  // Stop and Join of the base thread, whatever the subclass overrides.
  void StopAndJoin();
  // 1 while the base thread is started and not yet joined (owner's thread).
  int32_t IsThreadStarted() const { return threadStarted; }

  std::atomic<int32_t> running{0};
  std::atomic<int32_t> waitMode{0};
  std::atomic<int32_t> sleepMs{1};
  std::atomic<int32_t> tickPeriodMs{0};
  UtilThread thread{};
  UtilMutex mutex{};
  WaitEvent wakeEvent{};
  // 1 from a Wake until the next wait takes it; written under mutex.
  std::atomic<int32_t> wakePending{0};
  // The wake event of the executor thread this executor is registered with,
  // null while it is in none.
  std::atomic<NotifyEvent*> executorWake{nullptr};

 private:
  static int64_t ThreadMain(void* argument);
  int32_t threadStarted = 0;
};
