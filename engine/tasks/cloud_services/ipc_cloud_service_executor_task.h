// The base of the executor tasks of the cloud business services (cloud
// storage, albums, ring history, voices, company services, friends and
// shares). Their requests go through the cloud-service request object,
// whose business token all tasks share; this base renews the token once
// when the cloud says it has expired and sends the same step again.
//
// The machine: start (OnStart, which cannot end the task), send, wait,
// then per OnResponse the next step or finish; on an expiry 6 -> 3 -> 4 ->
// 5 -> 6 once, a second expiry ends the task with -10 and the cloud's code.
// Nothing in it looks at a device: a task names its device by the cloud
// device id only.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"

#define IPC_SERVICE_TASK_DEVICE_ID_BYTES 68

class IPCCloudServiceBaseExecutorTask : public IPCBaseExecutorTask {
 public:
  // The cloud-service codes of a token the cloud no longer takes.
  static constexpr int32_t kBizTokenExpired = -81700;
  static constexpr int32_t kBizTokenParameter = -82400;
  static constexpr int32_t kBizTokenParameterName = -82419;

  // cloudDeviceId may be null (the task concerns no device); it is cut to
  // its field.
  IPCCloudServiceBaseExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* cloudDeviceId,
                                  int32_t channel);

  // One pass: 0, or -1 when the task is finished.
  int32_t Run() override;

  virtual int32_t OnStart() { return 0; }
  virtual int32_t Send(int32_t step) = 0;
  virtual int32_t OnResponse(int32_t step) = 0;
  // Posts 537, 538 or 540 with kind -1.
  int32_t OnStop() override;

  int32_t GetTokenRetryCount() const { return iTokenRetryCount; }
  const char* GetCloudDeviceId() const { return acCloudDeviceId; }
  int32_t GetChannel() const { return iChannel; }
  static bool IsBizTokenExpiry(int32_t errorCode, int32_t subCode);

 protected:
  // The business-token request and the reading of its answer into the
  // shared request object; a test replaces them. The comm id (below 1 on a
  // refused builder), and 0 or the reader's code.
  virtual int32_t SendBizTokenRequest();
  virtual int32_t StoreBizToken(int32_t commId);

  int32_t iTokenRetryCount = 0;
  char acCloudDeviceId[IPC_SERVICE_TASK_DEVICE_ID_BYTES] = {};
  int32_t iChannel = -1;

 private:
  void WaitTokenPass();
  void WaitAnswerPass();
};
