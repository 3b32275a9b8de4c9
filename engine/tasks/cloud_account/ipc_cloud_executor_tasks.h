// Single-request executor tasks of the account on the default cloud object:
// the account's login history, a token refresh by a fresh sign-in, whether
// a firmware update brings a device cloud storage, and the bind of a device
// by its QR code. No device; one result on appout. What a task keeps (the
// login history, the new token) changes only after its reply was read.
//
// The bind's local password goes only to the cloud object, whose engine
// speaks HTTPS with certificates that must verify; the task holds it in
// memory only, logs it nowhere and wipes it once it is sent.
//
// The operations are rows of one table; one class walks it.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include "engine/comm/qzwcomm.h"
#include "engine/tasks/ipc_base_executor_task.h"

#define IPC_CLOUD_EXEC_TEXT_BYTES QZWCOMM_TEXT_SIZE
#define IPC_CLOUD_EXEC_ACCOUNT_BYTES 256
#define IPC_CLOUD_EXEC_ID_BYTES 65

enum CloudExecutorCommand : int32_t {
  CLOUD_EXEC_LOGIN_LOGS = 0,
  CLOUD_EXEC_REFRESH_TOKEN = 1,
  CLOUD_EXEC_FUTURE_CLOUD_STORAGE = 2,
  CLOUD_EXEC_BIND_BY_QR_CODE = 3,
};

// The texts a task takes (copied; null is empty): the refresh's account
// and password, the firmware check's cloud device, hardware and firmware
// ids, the bind's QR code, local user name and password.
struct CloudExecutorInput {
  const char* first = nullptr;
  const char* second = nullptr;
  const char* third = nullptr;
};

class IPCAppCloudExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCAppCloudExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, CloudExecutorCommand command,
                          const CloudExecutorInput& input);
  ~IPCAppCloudExecutorTask() override;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  // 1 when the firmware's feature text is a JSON object whose
  // "cloudStorage" is true, else 0.
  static int32_t FeatureTextAnnouncesCloudStorage(const char* featureText);

 private:
  void WipeSecrets();

  CloudExecutorCommand eCommand;
  char acFirst[IPC_CLOUD_EXEC_TEXT_BYTES] = {};
  char acSecond[IPC_CLOUD_EXEC_TEXT_BYTES] = {};
  char acThird[IPC_CLOUD_EXEC_TEXT_BYTES] = {};
  int32_t iFlag = 0;
};
