// The face-album composite of the cloud-service family and the request
// function that posts it.
#include "engine/tasks/cloud_services/ipc_cloud_face_album_task.h"

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "engine/tasks/ipc_fan_out_task.h"

namespace {

// The service selector of the face-album service.
constexpr int32_t kFaceAlbumSelector = 0;

}  // namespace

// A negative channel in the device id becomes 0 before it reaches the base class, so a device id
// with channel -1 asks the cloud about channel 0. The corrected value is used only for the cloud
// requests.
IPCCloudGetCloudFaceAlbumComparisonInfoTask::IPCCloudGetCloudFaceAlbumComparisonInfoTask(uint32_t* outRequestId,
                                                                                         IPCAPPCONTEXT* context,
                                                                                         const char* cloudDeviceId,
                                                                                         const IPCDeviceId& device)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, cloudDeviceId, device.iChannel < 0 ? 0 : device.iChannel) {
  // Held by its counted reference until the task is gone (null when the
  // camera is not listed).
  IPCDEVICE* held = nullptr;
  // The lookup takes the device id as the caller gave it, without the channel correction above.
  // pDevice is set only on IPC_OK, so SendFaceGroup can read null as "not listed".
  if (context != nullptr && context->HoldListedDevice(&device, &held) == IPC_OK) pDevice = held;
}

// The comparison type has to come first, because SendFaceGroup chooses its group from the type
// that OnResponse stores.
int32_t IPCCloudGetCloudFaceAlbumComparisonInfoTask::OnStart() { return SetStep(kComparisonType); }

int32_t IPCCloudGetCloudFaceAlbumComparisonInfoTask::SendFaceGroup() {
  // Ending here leaves iErrorCode untouched, so the result of the comparison-type step stands as
  // the result of the task.
  if (pDevice == nullptr) {
    SetStep(-1);
    return kNoRequest;
  }
  // Type 0 gives groupWhite 1; type 1, or a missing store, gives 0. The flag is kept in a member
  // because OnResponse must read the answer with the same value the request was sent with.
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  // The group of the list that raises the visit alarm.
  groupWhite = store != nullptr && store->GetVisitAlarmConfig().comparisonType == 0 ? 1 : 0;
  // Stays IPC_ERR when the device's communication object is not a QZWCOMMHLIPC, so the step then
  // fails after the lock is released.
  int32_t id = IPC_ERR;
  IPCDeviceListContext* list = pContext->GetDeviceListContext();
  // A failed Lock returns without Unlock. Once it succeeds, every path has to reach the Unlock
  // below.
  if (list == nullptr || list->Lock() != 0) return IPC_ERR;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
  // The request object decides the route (list type -1), to the device
  // itself.
  if (ipc != nullptr) {
    id = ipc->GetFaceGroupInfo(groupWhite, CommAnswerQueue(), DeviceRouteOf(pDevice->GetRouteViaCloud(-1, 0), -1, -1));
  }
  list->Unlock();
  return id;
}

int32_t IPCCloudGetCloudFaceAlbumComparisonInfoTask::PostListTask(int32_t comparisonType) {
  uint32_t id = 0;
  const int32_t r = pContext->CloudReqGetVisitorListForType(&id, comparisonType, acCloudDeviceId, iChannel,
                                                            kFaceAlbumSelector, 1);
  // Success with id 0 counts as failure too, since WithdrawListTask would have no task to name.
  if (r == IPC_OK && id != 0) {
    iLoginRequestId = static_cast<int32_t>(id);
    listTaskPending = true;
  } else {
    // A negative result is passed on as it is; a result that is not negative, such as success with
    // id 0, becomes IPC_ERR.
    iErrorCode = r < 0 ? r : IPC_ERR;
    SetStep(-1);
  }
  return kNoRequest;
}

int32_t IPCCloudGetCloudFaceAlbumComparisonInfoTask::Send(int32_t step) {
  switch (step) {
    case kComparisonType:
      return IPCCloudCalls::RequestComparisonType(pContext->GetCloudServiceComm(), acCloudDeviceId, iChannel,
                                                  CommAnswerQueue());
    case kFaceGroup:
      return SendFaceGroup();
    case kBlackList:
      return PostListTask(1);
    default:
      return PostListTask(0);
  }
}

int32_t IPCCloudGetCloudFaceAlbumComparisonInfoTask::OnResponse(int32_t step) {
  // Cleared before the error check, because the list task is over whether it succeeded or failed.
  // A later Cancel or OnStop then has nothing to withdraw.
  if (step == kBlackList || step == kWhiteList) listTaskPending = false;
  if (iErrorCode != IPC_OK) return SetStep(-1);
  switch (step) {
    case kComparisonType: {
      int32_t type = 0;
      const int32_t read = IPCCloudCalls::ReadComparisonType(pContext->GetCloudServiceComm(), iCommRequestId, &type);
      if (read != IPC_OK) return CloudBizAnswerRead(this, IPC_ERR, "face album", step);
      CloudServiceContext* store = pContext->GetCloudServiceContext();
      // Stored before the step changes, since SendFaceGroup reads the type back from this context.
      if (store != nullptr) store->SetVisitAlarmComparisonType(type);
      return SetStep(kFaceGroup);
    }
    case kFaceGroup: {
      // Stored into the device record under the device-list lock.
      const int32_t read = pContext->PeekFaceGroupInfo(&iSubCode, pDevice, iCommRequestId, groupWhite);
      if (read != IPC_OK) return CloudBizAnswerRead(this, IPC_ERR, "face album", step);
      return SetStep(kBlackList);
    }
    case kBlackList:
      return SetStep(kWhiteList);
    default:
      return SetStep(-1);
  }
}

// The flag is cleared before the call, so a Cancel followed by OnStop withdraws the list task
// once.
void IPCCloudGetCloudFaceAlbumComparisonInfoTask::WithdrawListTask() {
  if (!listTaskPending) return;
  listTaskPending = false;
  IPCWithdrawSubTask(pContext, static_cast<uint32_t>(iLoginRequestId), this);
}

int32_t IPCCloudGetCloudFaceAlbumComparisonInfoTask::Cancel() {
  WithdrawListTask();
  return IPCCloudServiceBaseExecutorTask::Cancel();
}

int32_t IPCCloudGetCloudFaceAlbumComparisonInfoTask::OnStop() {
  // The lifetime may end while a list is still being read.
  WithdrawListTask();
  return IPCCloudServiceBaseExecutorTask::OnStop();
}

int32_t IPCAPPCONTEXT::CloudReqGetCloudFaceAlbumComparisonInfo(uint32_t* outId, const char* cloudDeviceId,
                                                               const IPCDeviceId* device) {
  if (cloudDeviceId == nullptr || cloudDeviceId[0] == '\0' || device == nullptr) return IPC_ERR_ARGUMENT;
  // The constructor looks the device up, so this happens in the calling thread before the task is
  // posted.
  return PostTask(new IPCCloudGetCloudFaceAlbumComparisonInfoTask(outId, this, cloudDeviceId, *device), 1);
}
