// The VMS alarm tasks: the real-time alarms of a span, the alarm types,
// the unread counts, and the batch delete and mark-read of alarm messages.
// Each sends one request of the family and stores the reply under its
// context's lock:
//
// - real-time alarms and types: the list is replaced by the reply's; a
//   reply that cannot be read leaves it empty, result -1 (types: without
//   the context nothing is stored);
// - unread counts: the list is replaced by the reply's count;
// - batch delete / mark-read: the operation's result record takes the
//   reply's message and code, or code -1 and the service's error text when
//   the reply cannot be read (result -1).
// The alarm ids of a batch are the task's (moved in by the request
// function).
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/tasks/vms/ipc_vms_request_task.h"

class IPCAppVMSGetRealtimeAlarmListTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSGetRealtimeAlarmListTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId,
                                    int64_t startTime, int64_t endTime)
      : IPCAppVmsRequestTask(outRequestId, context, vmsId), llStartTime(startTime), llEndTime(endTime) {}

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int64_t llStartTime;
  int64_t llEndTime;
};

class IPCAppVMSGetAlarmTypeListTask : public IPCAppVmsRequestTask {
 public:
  using IPCAppVmsRequestTask::IPCAppVmsRequestTask;

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;
};

class IPCAppVMSGetUnreadAlarmNumTask : public IPCAppVmsRequestTask {
 public:
  using IPCAppVmsRequestTask::IPCAppVmsRequestTask;

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;
};

// Batch delete (markRead false) or batch mark-read of alarm ids.
class IPCAppVMSBatchAlarmTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSBatchAlarmTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId,
                          std::vector<int64_t> ids, bool markRead)
      : IPCAppVmsRequestTask(outRequestId, context, vmsId), vIds(std::move(ids)), bMarkRead(markRead) {}

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  std::vector<int64_t> vIds;
  bool bMarkRead;
};
