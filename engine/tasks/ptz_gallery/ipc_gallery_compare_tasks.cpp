// The face comparison executor tasks.
#include "engine/tasks/ptz_gallery/ipc_gallery_compare_tasks.h"

#include "engine/context/cloud_service_context.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Each task counts its steps from here, and SetStep(-1) ends it.
const int32_t kFirstStep = 11;

}  // namespace

// Defined here and not in the header, so the tasks of this file alone can use it. It returns what
// build returns, or IPC_ERR when the device, the context or a comm object of the right type is
// missing.
template <typename Build>
int32_t IPCGalleryExecutorTask::SendWith(Build build) {
  if (pDevice == nullptr || pContext == nullptr) return IPC_ERR;
  int32_t id = IPC_ERR;
  IPCDeviceListContext* list = pContext->GetDeviceListContext();
  // Remembers whether the lock was really taken, so that Unlock pairs only with a Lock that
  // returned 0.
  bool locked = list != nullptr && list->Lock() == 0;
  // The cast gives null both for a missing comm object and for one of another class; build is then
  // skipped and id stays IPC_ERR.
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
  if (ipc != nullptr)
    id = build(ipc, CommAnswerQueue(), DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1));
  if (locked) list->Unlock();
  return id;
}

int32_t IPCGalleryExecutorTask::OnStart() { return SetStep(kFirstStep); }

int32_t IPCGalleryExecutorTask::OnStop() {
  // The trailing -1 values mean there is no payload; IPCAPPDevGetAllFaceListTask overrides this to
  // send its counts.
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, -1, -1, nullptr);
}

// On failure the step is already set to -1, so the caller just returns and must not set another
// step.
bool IPCGalleryExecutorTask::Answered() {
  if (iErrorCode == IPC_OK) return true;
  SetStep(-1);
  return false;
}

// Details go to iSubCode, while any failure becomes a plain IPC_ERR in iErrorCode. The step is
// left alone: callers have to end the task themselves when this does not return IPC_OK.
int32_t IPCGalleryExecutorTask::StoreGroupInfo(int32_t white) {
  int32_t r = pContext->PeekFaceGroupInfo(&iSubCode, pDevice, iCommRequestId, white);
  if (r != IPC_OK) iErrorCode = IPC_ERR;
  return r;
}

int32_t IPCGalleryExecutorTask::StoreFaces(int32_t white) {
  int32_t r = pContext->PeekGroupFaces(white, pDevice, iCommRequestId);
  if (r != IPC_OK) iErrorCode = IPC_ERR;
  return r;
}

// ---- group settings and faces ----

int32_t IPCAPPDevGetFaceComparisonGroupInfoTask::Send(int32_t step) {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    if (step == kFirstStep) return ipc->GetFaceGroupInfo(white, q, r);
    // Step 12 asks for the black list (0) and step 13 for the white one (1); OnResponse repeats
    // the same mapping to store each answer in its own list.
    return ipc->GetGroupFaces(step == kFirstStep + 2 ? 1 : 0, q, r);
  });
}

int32_t IPCAPPDevGetFaceComparisonGroupInfoTask::OnResponse(int32_t step) {
  if (!Answered()) return 0;
  if (step == kFirstStep) {
    if (StoreGroupInfo(white) != IPC_OK) return SetStep(-1);
    // Stays 0, the camera's own source, when the lock cannot be had; the task then goes on to read
    // the lists from the camera.
    int32_t source = 0;
    IPCDeviceListContext* list = pContext->GetDeviceListContext();
    if (list != nullptr && list->Lock() == 0) {
      source = pDevice->GetFaceComparisonAlarmSource();
      list->Unlock();
    }
    // Any other source ends the task here with iErrorCode still IPC_OK, so the settings alone
    // count as success.
    return SetStep(source != 0 ? -1 : kFirstStep + 1);
  }
  if (StoreFaces(step == kFirstStep + 2 ? 1 : 0) != IPC_OK) return SetStep(-1);
  // The whole run is 11, 12, 13, then -1.
  return SetStep(step == kFirstStep + 1 ? kFirstStep + 2 : -1);
}

// ---- alarm source ----

namespace {

// After the source: the comparison status (camera) or type (cloud), the
// group, then the black and the white list.
const int32_t kCompareStatusStep = kFirstStep + 1;
// These come to 13, 14 and 15. The group step has to follow the status step, because for the cloud
// it picks its group by the type stored there.
const int32_t kCompareGroupStep = kFirstStep + 2;
const int32_t kCompareBlackStep = kFirstStep + 3;
const int32_t kCompareWhiteStep = kFirstStep + 4;

}  // namespace

int32_t IPCAPPDevSetFaceComparisonAlarmSourceTask::CloudChannel() const { return channel < 0 ? 0 : channel; }

int32_t IPCAPPDevSetFaceComparisonAlarmSourceTask::SendCloud(int32_t step) {
  if (step == kCompareStatusStep) {
    return IPCCloudCalls::RequestComparisonType(pContext->GetCloudServiceComm(), acCloudDeviceId, CloudChannel(),
                                                CommAnswerQueue());
  }
  // The cloud keeps the lists: each is reloaded into the cloud-service
  // context by its own task, whose result this one waits for.
  uint32_t id = 0;
  // The black step asks for list 1 and the white step for list 0, the reverse of the white flag
  // used with the camera.
  int32_t r = pContext->CloudReqGetVisitorListForType(&id, step == kCompareBlackStep ? 1 : 0, acCloudDeviceId,
                                                      CloudChannel(), 0, 1);
  if (r == IPC_OK && id != 0) {
    // The sub-task's id is kept here as the request to wait for.
    iLoginRequestId = static_cast<int32_t>(id);
  } else {
    // A negative code is kept as it is. A result that is not negative but brought no usable id,
    // such as IPC_OK with id 0, becomes IPC_ERR.
    iErrorCode = r < 0 ? r : IPC_ERR;
    SetStep(-1);
  }
  // Returned on both paths, as this step has no device or cloud request of its own to match an
  // answer with.
  return kNoRequest;
}

int32_t IPCAPPDevSetFaceComparisonAlarmSourceTask::Send(int32_t step) {
  bool cloud = alarmSource != 0;
  // Even with the cloud as source, steps 11 and 13 go to the camera; 12, 14 and 15 go to
  // SendCloud.
  if (cloud && step != kFirstStep && step != kCompareGroupStep) return SendCloud(step);
  if (step == kCompareGroupStep && cloud) {
    // The group of the other list than the one that raises the visit alarm.
    CloudServiceContext* store = pContext->GetCloudServiceContext();
    // A comparison type of 0 selects the white group (1); another type, or no cloud-service
    // context, selects the black one (0).
    groupWhite = store != nullptr && store->GetVisitAlarmConfig().comparisonType == 0 ? 1 : 0;
  }
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    switch (step) {
      case kFirstStep:
        return ipc->SetFaceComparisonAlarmSource(alarmSource, q, r);
      case kCompareStatusStep:
        return ipc->GetFaceComparison(q, r);
      case kCompareGroupStep:
        // Kept in the member so that OnResponse stores the answer under the group that was asked
        // for, even if the camera's mode changes in between.
        if (!cloud) groupWhite = pDevice->GetFaceComparisonMode();
        return ipc->GetFaceGroupInfo(groupWhite, q, r);
      default:
        return ipc->GetGroupFaces(step == kCompareWhiteStep ? 1 : 0, q, r);
    }
  });
}

int32_t IPCAPPDevSetFaceComparisonAlarmSourceTask::OnResponse(int32_t step) {
  if (!Answered()) return 0;
  bool cloud = alarmSource != 0;
  switch (step) {
    case kFirstStep: {
      IPCDeviceListContext* list = pContext->GetDeviceListContext();
      if (list != nullptr && list->Lock() == 0) {
        // Recorded only after the camera accepted the new source. The cloud id is copied under the
        // same lock, so the later cloud steps work from the task's own copy.
        pDevice->SetFaceComparisonAlarmSource(alarmSource);
        UtilCopyText(acCloudDeviceId, sizeof(acCloudDeviceId), pDevice->GetCloudDeviceID());
        list->Unlock();
      }
      return SetStep(kCompareStatusStep);
    }
    case kCompareStatusStep:
      if (cloud) {
        int32_t type = 0;
        if (IPCCloudCalls::ReadComparisonType(pContext->GetCloudServiceComm(), iCommRequestId, &type) != IPC_OK) {
          iErrorCode = IPC_ERR;
          return SetStep(-1);
        }
        CloudServiceContext* store = pContext->GetCloudServiceContext();
        if (store != nullptr) store->SetVisitAlarmComparisonType(type);
      } else {
        iErrorCode = pContext->PeekFaceComparison(&iSubCode, pDevice, iCommRequestId);
      }
      // Serves both branches: the cloud one leaves iErrorCode at the IPC_OK that Answered() found,
      // the camera one has just set it.
      return SetStep(iErrorCode == IPC_OK ? kCompareGroupStep : -1);
    case kCompareGroupStep:
      if (StoreGroupInfo(groupWhite) != IPC_OK) return SetStep(-1);
      return SetStep(kCompareBlackStep);
    default:
      // The cloud's lists are stored by the task that read them.
      if (!cloud && StoreFaces(step == kCompareWhiteStep ? 1 : 0) != IPC_OK) return SetStep(-1);
      return SetStep(step == kCompareBlackStep ? kCompareWhiteStep : -1);
  }
}

// ---- all faces ----

int32_t IPCAPPDevGetAllFaceListTask::Send(int32_t step) {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    if (step == kFirstStep) {
      // A positive maximum asks for paged reading, so 200 sends 1 and 200; with 0 or less the flag
      // is 0.
      int32_t max = pDevice->GetFamilyFaceMaxNum(-1);
      return ipc->GetFamilyFaces(max > 0 ? 1 : 0, max, q, r);
    }
    return ipc->GetStrangeFaces(0, 0, q, r);
  });
}

int32_t IPCAPPDevGetAllFaceListTask::OnResponse(int32_t step) {
  if (!Answered()) return 0;
  if (step == kFirstStep) {
    iErrorCode = pContext->PeekFamilyFaceList(&iSubCode, pDevice, iCommRequestId, &familyCount);
    // The strangers are requested only after the family list was read without error.
    return SetStep(iErrorCode == IPC_OK ? kFirstStep + 1 : -1);
  }
  iErrorCode = pContext->PeekStrangeFaceList(&iSubCode, pDevice, iCommRequestId, &strangerCount);
  return SetStep(-1);
}

// Packs both counts into one number: 3 family faces and 2 strangers give 2 * 4294967296 + 3 =
// 8589934595. The cast to uint32_t stops a negative low half from spreading its sign into the
// strangers' half.
int32_t IPCAPPDevGetAllFaceListTask::OnStop() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, 1, -1,
                             (static_cast<int64_t>(strangerCount) << 32) | static_cast<uint32_t>(familyCount),
                             nullptr);
}
