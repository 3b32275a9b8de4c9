// IPCFanOutExecutorTask: the base of the executor tasks that queue several
// requests (or post several sub-tasks) at once and then wait for all of
// their answers, one look per pass.
//
// Send fills slots with the ids it queued and calls BeginWait, which puts
// the task in the wait state itself; the step machine then calls OnResponse
// every pass (no single comm or sub-task id is pending in the base), where
// PollSlots takes, without waiting, each answer that has come. A slot of id
// 0 waits for nothing (a request that could not be queued).
//
// Whatever is still pending when the task ends (its lifetime ran out, a
// failure ended it, it was cancelled) is withdrawn before the one result
// goes out: a queued comm request is cancelled on its request object and a
// sub-task is cancelled at once; the result either of them posts is taken
// and dropped, so no answer nobody waits for stays in the shared internal
// queues, where it would push out the answers of other tasks.
//
// A single comm request that a task ended without taking its answer is
// withdrawn the same way by IPCWithdrawCommRequest.
//
// Codes of several answers are never combined: the first non-zero code (and
// its sub-code) stands for the batch.
//
// Threads: the executor thread only, like the step machine.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "engine/tasks/ipc_base_executor_task.h"

class QZWCOMMHL;
struct QZMESSAGE;

// Cancels comm request commId (> 0) on its request object and drops the
// result the cancel (or the finished request) posted on internal-commout.
void IPCWithdrawCommRequest(IPCAPPCONTEXT* context, QZWCOMMHL* object, int32_t commId);
// Ends sub-task id (not self) now when it still runs, on the executor
// thread, and drops the result it posted on internal-appout.
void IPCWithdrawSubTask(IPCAPPCONTEXT* context, uint32_t id, const IPCThreadTask* self);

class IPCFanOutExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  // What the slots wait for: comm answers on internal-commout, or the
  // results of posted sub-tasks on internal-appout.
  enum SlotKind : int32_t { kCommAnswers = 0, kSubTaskResults = 1 };
  // One wait for a batch: comm requests each have the engine's own
  // time-out, but a batch of them shares the connections; sub-tasks run
  // their own lifetime (IPCThreadTask::kDefaultTimeoutSeconds) first.
  static constexpr int32_t kCommBatchWaitSeconds = 30;
  static constexpr int32_t kWaitMarginSeconds = 10;
  static constexpr int32_t kSubTaskWaitSeconds = IPCThreadTask::kDefaultTimeoutSeconds + kWaitMarginSeconds;

  IPCFanOutExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, SlotKind kind);
  // A fan-out over one device (held until the task is gone), e.g. a
  // recorder's channels.
  IPCFanOutExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                        SlotKind kind);
  ~IPCFanOutExecutorTask() override;

  // Withdraws what is pending, then OnFinish posts the result.
  int32_t OnStop() final;
  virtual int32_t OnFinish() = 0;

  // The ids still awaited (0 for an empty slot), for the tests.
  size_t PendingCount() const;
  SlotKind GetSlotKind() const { return eKind; }

 protected:
  // Empties every slot (what is pending is withdrawn first).
  void ResetSlots();
  // Adds one slot: id 0 (or below) waits for nothing; object is the comm
  // request object the id belongs to (comm slots).
  void AddSlot(int32_t id, QZWCOMMHL* object);
  // Enters the wait for the slots; returns kNoRequest for Send to return.
  // The task's lifetime starts again with each wait and outlasts it, so
  // that a batch is ended by its own wait bound (the command time-out),
  // never by the lifetime in the middle of its answers.
  int32_t BeginWait();
  // One look at every pending slot; onAnswer runs for each answer taken,
  // with its slot index. The number of slots still pending after the look.
  // Past the command time-out what is pending is withdrawn, the batch's
  // code becomes IPC_ERR_TIMEOUT (unless it failed before) and 0 is left.
  int32_t PollSlots(const std::function<void(size_t slot, const QZMESSAGE& message)>& onAnswer);
  void WithdrawPending();
  // Ends sub-task id now when it still runs and drops its result (also
  // for an id the step machine waits for outside the slots).
  void WithdrawSubTask(uint32_t id);
  // The first non-zero code of the batch is kept (later ones are not
  // combined into it).
  void KeepFirstFailure(int32_t code, int32_t subCode);
  int32_t FirstFailure() const { return iFirstFailure; }
  // Makes the kept code the task's result unless the task has a code of
  // its own already (a failed send, the lifetime).
  void ApplyFirstFailure();

 private:
  struct Slot {
    uint32_t id;
    QZWCOMMHL* object;
  };
  void WithdrawSlot(Slot* slot);
  SlotKind eKind;
  std::vector<Slot> slots;
  int32_t iFirstFailure = 0;
  int32_t iFirstSubCode = 0;
};
