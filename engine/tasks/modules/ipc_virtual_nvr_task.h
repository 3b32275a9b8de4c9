// VIRTUALNVRTASK: the executor task that works off a private queue of
// device notifications, one record per executor pass.
//
// The queue is locked (any thread may put into it) and strict: a full queue
// refuses a new record rather than dropping an old one. A record is a queue
// header whose iID is the notification's kind, followed by a payload whose
// 64-bit device id sits at byte 40 of the record (IPCVirtualNvrRecord):
//   kind 21 (comm status): the LAN device's comm status is read;
//   kind 25 (time update): the LAN device's time update is posted;
//   any other kind is dropped.
// A time update posts its one result on internal-appout, which nobody else
// reads for it: the task takes that result and drops it once it came, so
// that no stale answer stays in the shared queue, and withdraws what is
// still pending when it is cancelled.
//
// The task posts no result: it runs until it is cancelled or its thread
// ends. Nothing in the engine produces these notifications yet; the feature
// that needs them adds its producer.
//
// Threads: Run and Cancel on the executor thread; Put from any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#include "engine/tasks/ipc_base_executor_task.h"
#include "vms-libs/util/record_queue.h"

#define IPC_VIRTUAL_NVR_QUEUE_RECORDS 64
#define IPC_VIRTUAL_NVR_RECORD_BYTES 512

// The kinds of notification the task acts on.
enum IPCVirtualNvrKind : int32_t {
  IPC_VNVR_COMM_STATUS = 21,
  IPC_VNVR_UPDATE_TIME = 25,
};

struct IPCVirtualNvrRecord {
  RecordQueueHeader header;  // iID: the kind; iLength: the payload's bytes
  int64_t llReserved;
  int64_t llDeviceId;
};
static_assert(offsetof(IPCVirtualNvrRecord, llDeviceId) == 40, "the device id sits at byte 40 of a record");

class VIRTUALNVRTASK : public IPCBaseExecutorTask {
 public:
  VIRTUALNVRTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  ~VIRTUALNVRTASK() override;

  // The private queue, into which other code puts its notifications (null
  // when it could not be made).
  RecordQueue* GetQueue() { return queueReady ? &queue : nullptr; }
  // Puts one notification of kind about the device: 0, or -1 when the
  // queue is full or missing.
  int32_t Put(int32_t kind, int64_t deviceId);

  // Takes at most one record and acts on it; 0 while the task runs.
  int32_t Run() override;
  // The task posts no result: the cancel only ends it.
  int32_t Cancel() override;

  // What the task did, readable from any thread (for the tests): the last
  // comm status read (kind 21), the records taken, the time updates posted
  // and those whose result was taken and dropped.
  int32_t GetLastCommStatus() const { return iLastCommStatus.load(); }
  int32_t GetRecordsTaken() const { return iRecordsTaken.load(); }
  int32_t GetUpdatesPosted() const { return iUpdatesPosted.load(); }
  int32_t GetUpdatesDropped() const { return iUpdatesDropped.load(); }

 private:
  void DropAnsweredUpdates();
  void WithdrawUpdates();

  RecordQueue queue{};
  bool queueReady = false;
  std::atomic<int32_t> iLastCommStatus{0};
  std::atomic<int32_t> iRecordsTaken{0};
  std::atomic<int32_t> iUpdatesPosted{0};
  std::atomic<int32_t> iUpdatesDropped{0};
  std::vector<uint32_t> pendingUpdates;
};
