// The step machine of the executor tasks: start, optional device login,
// send, wait for the answer (one re-login when the device says the session
// is gone), and the finish that posts the task's one result.
#include "engine/context/ipc_app_context.h"

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "vms-libs/util/qzwlog.h"

IPCSimpleBaseExecutorTask::IPCSimpleBaseExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     IPCDEVICE* device, int32_t listType)
    : IPCBaseExecutorTask(outRequestId, context, device, listType) {
  iCommRequestId = kNoRequest;
  iLoginRequestId = kNoRequest;
}

bool IPCSimpleBaseExecutorTask::DeviceLoginPossible() const {
  return pDevice != nullptr && (iListType != 0 || pDevice->GetLocallyReachable() == 1);
}

int32_t IPCSimpleBaseExecutorTask::RequestDeviceLogin() {
  iLoginRequestId = kNoRequest;
  uint32_t id = 0;
  // The login task reports on internal-appout; a login that was not posted
  // leaves no id to wait for, which the wait below turns into a finished
  // task.
  if (pContext != nullptr && pDevice != nullptr &&
      pContext->DevReqLogin(&id, pDevice, iListType, pDevice->GetUsername(), pDevice->GetPassword(), 1, 1, 0) ==
          IPC_OK) {
    iLoginRequestId = (int32_t)id;
  }
  SetState(EXECUTOR_TASK_WAIT_LOGIN);
  return IPC_OK;
}

int32_t IPCSimpleBaseExecutorTask::WaitDeviceLogin(ExecutorTaskState next) {
  if (iLoginRequestId == kNoRequest) {
    // No login could be posted: waiting would only end in the lifetime.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: Dev login failed\n");
    if (iErrorCode == IPC_OK) iErrorCode = IPC_ERR;
    SetState(EXECUTOR_TASK_FINISH);
    return 1;
  }
  QZMESSAGE m;
  int32_t r = TakeAnswer((uint32_t)iLoginRequestId, SubTaskAnswerQueue(), &m);
  if (r == 0) return 0;
  if (r < 0) return 1;
  iErrorCode = m.iParam0;
  iSubCode = (int32_t)(uint32_t)(m.llParam & 0xffffffffu);
  if (iErrorCode != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: Dev login failed\n");
    SetState(EXECUTOR_TASK_FINISH);
  } else {
    SetState(next);
  }
  return 1;
}

void IPCSimpleBaseExecutorTask::WaitAnswerPass() {
  int32_t fromComm = iCommRequestId != kNoRequest ? 1 : 0;
  if (fromComm != 0 || iLoginRequestId != kNoRequest) {
    if (PeekResponse(fromComm) == 0) return;
    if (eState == EXECUTOR_TASK_FINISH) return;  // the queue failed: finish next pass
    bool sessionGone = iSubCode == QZWCOMM_UNAUTHORIZED_VALUE || iSubCode == QZWCOMM_SESSION_EXPIRED_VALUE;
    if (pDevice != nullptr && iErrorCode == IPC_ERR_SERVER && sessionGone && iReloginCount < 1 &&
        DeviceLoginPossible() && CanRelogin() != 0) {
      ++iReloginCount;
      // The step stays: after the login the same request goes out again.
      SetState(EXECUTOR_TASK_LOGIN);
      return;
    }
  }
  OnResponse(iStep);
}

int32_t IPCSimpleBaseExecutorTask::Run() {
  if (eState != EXECUTOR_TASK_FINISH) {
    if (iRunOnExecutor != 0 && CheckTimeout() != 0) {
      SetState(EXECUTOR_TASK_FINISH);
    } else if (pDevice != nullptr) {
      CheckDevice();
    }
  }
  switch (eState) {
    case EXECUTOR_TASK_START:
      OnStart();
      if (eState == EXECUTOR_TASK_FINISH) return 0;
      SetState(DeviceLoginPossible() && NeedDeviceLogin() != 0 ? EXECUTOR_TASK_LOGIN : EXECUTOR_TASK_SEND);
      return 0;
    case EXECUTOR_TASK_LOGIN:
      RequestDeviceLogin();
      return 0;
    case EXECUTOR_TASK_WAIT_LOGIN:
      if (WaitDeviceLogin(EXECUTOR_TASK_SEND) == 1) OnDeviceLoggedIn();
      return 0;
    case EXECUTOR_TASK_SEND:
      iLoginRequestId = kNoRequest;
      iCommRequestId = kNoRequest;
      AfterSendPass(Send(iStep));
      return 0;
    case EXECUTOR_TASK_WAIT_ANSWER:
      WaitAnswerPass();
      return 0;
    case EXECUTOR_TASK_FINISH:
      return FinishPass();
    default:
      SetState(EXECUTOR_TASK_FINISH);
      iErrorCode = IPC_ERR;
      return 0;
  }
}
