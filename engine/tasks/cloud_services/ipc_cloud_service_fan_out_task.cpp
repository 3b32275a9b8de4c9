// The cloud-service fan-out base: the batch's one business-token renewal.
#include "engine/tasks/cloud_services/ipc_cloud_service_fan_out_task.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"
#include "vms-libs/util/qzwlog.h"

// Collects the token expiries of a batch of answers and turns them into a single renewal step
// followed by a resend. A subclass passes each answer to AcceptAnswer and calls RenewOrFinish once
// the batch is complete; without that call a noted expiry reaches neither a renewal nor the
// result. Batches and single requests share iTokenRetryCount, so a renewal used by one is no
// longer available to the other.
IPCCloudServiceFanOutTask::IPCCloudServiceFanOutTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCFanOutExecutorTask(outRequestId, context, kCommAnswers) {}

QZWCommHLCloudService* IPCCloudServiceFanOutTask::Service() const {
  return CloudBizService(pContext);
}

// The queue is chosen before posting, since the task may be running as soon as PostTask has it.
int32_t IPCCloudServiceFanOutTask::PostByQueueFlag(IPCAPPCONTEXT* context, IPCThreadTask* task, int32_t queueFlag) {
  if (queueFlag != 0) task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}

bool IPCCloudServiceFanOutTask::AskedPerChannel(const IPCDEVICE* device) {
  return device->GetDeviceType() == IPC_KIND_RECORDER ||
         (device->GetDeviceType() == IPC_KIND_CAMERA && device->IsMultiSensor() != 0);
}

void IPCCloudServiceFanOutTask::AnswerCodes(const QZMESSAGE& m, int32_t* code, int32_t* subCode) {
  // A mapped comm error takes precedence over the cloud's code. If iParam0 maps to 0 and iParam1
  // is -81700, the pair becomes IPC_ERR_SERVER and -81700, which IsBizTokenExpiry recognises.
  int32_t c = IPCUtils::MapCommError(m.iParam0);
  *subCode = m.iParam1;
  *code = c == 0 && m.iParam1 != 0 ? IPC_ERR_SERVER : c;
}

bool IPCCloudServiceFanOutTask::AcceptAnswer(const QZMESSAGE& m) {
  int32_t code = 0, sub = 0;
  AnswerCodes(m, &code, &sub);
  if (code == 0) return true;
  if (IPCCloudServiceBaseExecutorTask::IsBizTokenExpiry(code, sub)) {
    // Several expiries in one batch just overwrite each other here, and still lead to one renewal.
    bExpirySeen = true;
    iExpiryCode = code;
    iExpirySubCode = sub;
    return false;
  }
  KeepFirstFailure(code, sub);
  return false;
}

bool IPCCloudServiceFanOutTask::NoteSingleExpiry(int32_t resendStep) {
  if (!IPCCloudServiceBaseExecutorTask::IsBizTokenExpiry(iErrorCode, iSubCode)) return false;
  bExpirySeen = true;
  iExpiryCode = iErrorCode;
  iExpirySubCode = iSubCode;
  // On false the expiry is still in iErrorCode and iSubCode, so the caller ends with it as an
  // ordinary failure.
  if (!RenewOrFinish(resendStep)) return false;
  // The answer that asked for the renewal is not the task's result.
  iErrorCode = IPC_OK;
  iSubCode = 0;
  return true;
}

bool IPCCloudServiceFanOutTask::RenewOrFinish(int32_t resendStep) {
  if (!bExpirySeen) return false;
  // Cleared at once, otherwise a resent batch that succeeds would still look expired.
  bExpirySeen = false;
  if (iTokenRetryCount >= 1) {
    // One renewal serves every later request: a second expiry is the
    // cloud's answer, reported as it came.
    KeepFirstFailure(iExpiryCode, iExpirySubCode);
    return false;
  }
  ++iTokenRetryCount;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutor:: #### Executor task biz token expired sendTime = %d.\n",
         iTokenRetryCount - 1);
  // Kept for ReadRenewal, which runs in a later step and has no other way to know where to resume.
  iResendStep = resendStep;
  SetStep(kRenewStep);
  return true;
}

int32_t IPCCloudServiceFanOutTask::SendRenewal() {
  return IPCCloudCalls::RequestBizToken(pContext != nullptr ? pContext->GetCloudServiceComm() : nullptr,
                                        CommAnswerQueue());
}

int32_t IPCCloudServiceFanOutTask::ReadRenewal() {
  // A failed token request ends the task even if its code is an expiry, so a renewal cannot
  // trigger another.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  int32_t read = IPCCloudCalls::StoreBizToken(pContext != nullptr ? pContext->GetCloudServiceComm() : nullptr,
                                              iCommRequestId);
  if (read != 0) {
    iErrorCode = IPC_ERR;
    iSubCode = read;
    return SetStep(-1);
  }
  return SetStep(iResendStep);
}
