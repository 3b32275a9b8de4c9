// The automatic probation start of a channel and its request function.
#include "engine/tasks/cloud_services/ipc_auto_start_service_task.h"

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"

namespace {

// Gives null both for a null context and for a service object of another class, so callers test
// one result. Send turns null into IPC_ERR, and OnResponse calls ReadAnswer only after its own
// test.
QZWCommHLCloudService* AutoStartServiceOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? dynamic_cast<QZWCommHLCloudService*>(context->GetCloudServiceComm()) : nullptr;
}

// The cloud-storage service (the probation it opens is of that service).
const int32_t kStorageKind = 0;

}  // namespace

IPCAppAutoStartServiceTask::IPCAppAutoStartServiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const char* cloudDeviceId, int32_t channel,
                                                       int32_t checkFirst)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, cloudDeviceId, channel < 0 ? 0 : channel),
      iCheckFirst(checkFirst) {}

// Without the check the task begins at kServiceInfo and never opens a probation, because
// kOpenProbation is reached only from a check answer of 0.
int32_t IPCAppAutoStartServiceTask::OnStart() {
  return SetStep(iCheckFirst != 0 ? kCheckProbation : kServiceInfo);
}

// Copies the sub type while the lock is held, since the device pointer must not be used after
// Unlock. A failed lock counts as not found, which makes Send end the task without a request.
bool IPCAppAutoStartServiceTask::FindDevice() {
  IPCDeviceListContext* lists = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (lists == nullptr || lists->Lock() != 0) return false;
  const IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, acCloudDeviceId);
  bFound = d != nullptr && d->IsCloudStorageVersion2() != 0;
  if (bFound) iSubType = d->GetSubType();
  lists->Unlock();
  return bFound;
}

int32_t IPCAppAutoStartServiceTask::Send(int32_t step) {
  QZWCommHLCloudService* service = AutoStartServiceOf(pContext);
  if (service == nullptr) return IPC_ERR;
  ++iSendCount;
  RecordQueue* answers = CommAnswerQueue();
  switch (step) {
    case kCheckProbation:
      if (!FindDevice()) break;
      return service->CheckProbation(acCloudDeviceId, kStorageKind, answers);
    case kOpenProbation:
      // Set before the request goes out, so it records that opening was asked, not that it
      // succeeded; a failed open still reports 1.
      iOpened = 1;
      return service->OpenProbationService(acCloudDeviceId, iChannel, iSubType, kStorageKind, answers);
    case kServiceInfo:
      // After a check step the device is already known, so the lookup runs only when the task
      // began here.
      if (!bFound && !FindDevice()) break;
      return service->GetServiceInfo(acCloudDeviceId, iChannel, kStorageKind, answers);
    default:
      return IPC_ERR;
  }
  // Not a device this service is for: done, nothing asked.
  SetStep(-1);
  return kNoRequest;
}

// Failure is told through iErrorCode, not through the returned step: OnResponse ignores the return
// value once iErrorCode is set.
int32_t IPCAppAutoStartServiceTask::ReadAnswer(int32_t step) {
  QZWCommHLCloudService* service = AutoStartServiceOf(pContext);
  switch (step) {
    case kCheckProbation: {
      int probation = 0;
      iSubCode = service->OnCheckProbation(&probation, iCommRequestId);
      if (iSubCode != 0) {
        iErrorCode = IPC_ERR;
        return step;
      }
      CloudServiceContext* store = pContext->GetCloudServiceContext();
      if (store != nullptr) store->SetDeviceProbationState(acCloudDeviceId, probation, kStorageKind);
      // A probation already used is not opened again.
      return probation != 0 ? kServiceInfo : kOpenProbation;
    }
    // The answer carries nothing that is read here; arriving without an error is enough to move
    // on.
    case kOpenProbation:
      return kServiceInfo;
    default: {
      int32_t sub = 0;
      iErrorCode = pContext->DoGetServiceInfo(&sub, acCloudDeviceId, iChannel, iCommRequestId, kStorageKind);
      iSubCode = sub;
      return -1;
    }
  }
}

// Sends are counted per step. With kSendsPerStep 3, failures after sends 1 and 2 set the same step
// again, and a failure after send 3 ends the task with -1. A success clears the count, so the next
// step gets its own three sends.
int32_t IPCAppAutoStartServiceTask::OnResponse(int32_t step) {
  QZWCommHLCloudService* service = AutoStartServiceOf(pContext);
  if (service != nullptr) FetchPeerIp(service, iCommRequestId);
  int32_t next = step;
  if (iErrorCode == IPC_OK && service != nullptr) next = ReadAnswer(step);
  if (iErrorCode != IPC_OK) return SetStep(iSendCount >= kSendsPerStep ? -1 : step);
  iSendCount = 0;
  return SetStep(next);
}

int32_t IPCAppAutoStartServiceTask::OnStop() {
  return PostResultFormatted(537, 538, 540, 4, -1, iOpened, acCloudIp);
}

int32_t IPCAPPCONTEXT::CloudReqAutoStartService(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                int32_t checkFirst) {
  if (cloudDeviceId == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAppAutoStartServiceTask(outId, this, cloudDeviceId, channel, checkFirst), 1);
}
