// IPCAppVmsStartLaunchTask: starts a VMS instance in the maker's cloud for
// a VMS id, polls its launch status until it runs (or fails, or takes too
// long), points the instance's own request object at the instance's
// address and lists the user's organisations through the instance's
// forwarder. When exactly one comes back it becomes the current enterprise
// (with the instance's address) and the family's requests go to the
// instance from then on; otherwise the instance object's address is put
// back.
//
// Steps: 10 start (through the account's VMS REST object), 11 poll the
// status (at most every 5 s, given up after 180 s from the first poll
// pass), 12 list the organisations, then the one result on appout: 537
// "Success", 538 "Failed", 540 "Timeout", or -10 with the cloud's code
// (startLaunch's errorCode, the failed code of status 3, -20002 when the
// launch took too long).
//
// The instance's address comes from the cloud's reply: it is taken only as
// an https URL of a host the deployment allows for its cloud, and only by
// the instance object. The default cloud object, which carries the
// account's token to every other cloud call, is never re-pointed.
//
// A failed launch is told by its status before the reader's verdict: a
// status-3 reply without "vmsCloudUrl" still ends with -10 and its failed
// code, not with a parser error.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include <string>

#include "engine/tasks/ipc_base_executor_task.h"

class QZWCOMMHL;
class QZWCOMMHLCLOUD;

#define IPC_VMS_ID_BYTES 288
#define IPC_VMS_HOST_BYTES 288

class IPCAppVmsStartLaunchTask : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStepStart = 10;
  static constexpr int32_t kStepStatus = 11;
  static constexpr int32_t kStepList = 12;
  static constexpr int64_t kPollIntervalMs = 5000;
  static constexpr int64_t kLaunchLimitMs = 180000;
  static constexpr int32_t kLaunchTooLong = -20002;

  // vmsId is cut to 287 characters.
  IPCAppVmsStartLaunchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId);

  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t SendOn(QZWCOMMHLCLOUD* object, int32_t commId);
  int32_t SendStatus();
  int32_t SendList();
  int32_t Finish(int32_t result, int32_t subCode);
  void ReadStart();
  void ReadStatus();
  void ReadList();
  void PutInstanceBack();

  char acVmsId[IPC_VMS_ID_BYTES] = {};
  bool bPolling = false;
  uint64_t ullFirstStatusMs = 0;  // monotonic: a wall-clock change moves no limit
  uint64_t ullLastStatusMs = 0;
  std::string sVmsCloudUrl;
  bool bSwitched = false;
  char acSavedHost[IPC_VMS_HOST_BYTES] = {};
  int32_t iSavedPort = 0;
  QZWCOMMHLCLOUD* pPendingObject = nullptr;
  int32_t iPendingComm = 0;
};
