// IPCAppVmsRequestTask: the base of the VMS tasks that send one request of
// the family and store what its reply says in a context. The request goes
// through the family's request object (the launched instance once one is
// current, else the account's cloud) carrying the account's session; the
// reply comes on internal-commout; the one result goes out as 537
// "Success", 538 "Failed" or 540 "Timeout" with result type -1.
//
// A request that failed on its way (a refusal, a lapsed session, no answer
// within the command time-out) keeps that result; the store still runs so
// that nothing stale stays in a context. A request that came back but could
// not be read ends with -1 and the read's code as sub-code.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/vms/ipc_vms_launch_task.h"

class QZWCOMMHLCLOUD;

class IPCAppVmsRequestTask : public IPCSimpleBaseExecutorTask {
 public:
  // vmsId may be null (a request without one); it is cut to 287 characters.
  IPCAppVmsRequestTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId);

  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 protected:
  // Queues the task's request on object: the comm id (below 1 refused).
  virtual int32_t SendRequest(QZWCOMMHLCLOUD* object) = 0;
  // Reads the reply of commId (which may hold nothing; object is null when
  // no request could go out) and stores it.
  virtual void Store(QZWCOMMHLCLOUD* object, int32_t commId) = 0;
  // The object the request goes through: the family's.
  virtual QZWCOMMHLCLOUD* RequestObject();
  // A reply read that failed: result -1 with the read's code, unless the
  // request itself failed (its result stands).
  void ReadFailed(int32_t read);
  // The task's one result (537/538/540, type -1, unless a task says other).
  virtual int32_t PostOneResult();
  // True when the request came back without a failure.
  bool Answered() const { return iErrorCode == 0; }

  char acVmsId[IPC_VMS_ID_BYTES] = {};

 private:
  QZWCOMMHLCLOUD* pObject = nullptr;
  int32_t iPendingComm = 0;
};
