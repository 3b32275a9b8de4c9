// The face comparison executor tasks.
#include "engine/tasks/ipc_gallery_compare_tasks.h"

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Send and OnResponse of a task number their steps from here and must agree on the offsets:
// OnResponse reads an answer by the step that Send used to ask for it.
const int32_t kFirstStep = 11;

}  // namespace

// Runs build with the list lock held, so the device getters a builder calls are covered too.
// Returns the comm id from build, or IPC_ERR when there is no device or context, or when the
// device's request object is not a QZWCOMMHLIPC. As a template defined here, it can only be used
// by the tasks of this source.
template <typename Build>
int32_t IPCGalleryExecutorTask::SendWith(Build build) {
  if (pDevice == nullptr || pContext == nullptr) return IPC_ERR;
  int32_t id = IPC_ERR;
  IPCDeviceListContext* list = pContext->GetDeviceListContext();
  // Unlock must match a lock really taken, so the outcome is kept; without a list the request is
  // still built.
  bool locked = list != nullptr && list->Lock() == 0;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
  if (ipc != nullptr)
    id = build(ipc, CommAnswerQueue(), DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1));
  if (locked) list->Unlock();
  return id;
}

int32_t IPCGalleryExecutorTask::OnStart() { return SetStep(kFirstStep); }

int32_t IPCGalleryExecutorTask::OnStop() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, -1, -1, nullptr);
}

// The step machine has put the answer's code in iErrorCode before OnResponse runs. It is left
// untouched on failure, so the task ends with that code.
bool IPCGalleryExecutorTask::Answered() {
  if (iErrorCode == IPC_OK) return true;
  SetStep(-1);
  return false;
}

// A failure becomes plain IPC_ERR, with the detail left in iSubCode; the caller still has to end
// the steps.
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
  // Step 11 asks for the settings of the group chosen by white, 12 for list 0 and 13 for list 1;
  // white has no say in which lists are read.
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    if (step == kFirstStep) return ipc->GetFaceGroupInfo(white, q, r);
    return ipc->GetGroupFaces(step == kFirstStep + 2 ? 1 : 0, q, r);
  });
}

int32_t IPCAPPDevGetFaceComparisonGroupInfoTask::OnResponse(int32_t step) {
  if (!Answered()) return 0;
  if (step == kFirstStep) {
    if (StoreGroupInfo(white) != IPC_OK) return SetStep(-1);
    int32_t source = 0;
    IPCDeviceListContext* list = pContext->GetDeviceListContext();
    if (list != nullptr && list->Lock() == 0) {
      source = pDevice->GetFaceComparisonAlarmSource();
      list->Unlock();
    }
    // A source other than 0 ends the task after the settings; source 0 goes on to step 12.
    return SetStep(source != 0 ? -1 : kFirstStep + 1);
  }
  if (StoreFaces(step == kFirstStep + 2 ? 1 : 0) != IPC_OK) return SetStep(-1);
  return SetStep(step == kFirstStep + 1 ? kFirstStep + 2 : -1);
}

// ---- alarm source ----

int32_t IPCAPPDevSetFaceComparisonAlarmSourceTask::Send(int32_t step) {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    switch (step) {
      case kFirstStep:
        return ipc->SetFaceComparisonAlarmSource(alarmSource, q, r);
      case kFirstStep + 1:
        return ipc->GetFaceComparison(q, r);
      case kFirstStep + 2:
        // The mode comes from the device record, so this step has to follow the comparison status
        // read of step 12.
        return ipc->GetFaceGroupInfo(pDevice->GetFaceComparisonMode(), q, r);
      default:
        return ipc->GetGroupFaces(step == kFirstStep + 4 ? 1 : 0, q, r);
    }
  });
}

int32_t IPCAPPDevSetFaceComparisonAlarmSourceTask::OnResponse(int32_t step) {
  if (!Answered()) return 0;
  switch (step) {
    case kFirstStep: {
      IPCDeviceListContext* list = pContext->GetDeviceListContext();
      if (list != nullptr && list->Lock() == 0) {
        // Stored only now, once the camera has accepted the new source.
        pDevice->SetFaceComparisonAlarmSource(alarmSource);
        list->Unlock();
      }
      if (alarmSource != 0) {
        // The cloud face service keeps those lists: not reachable from here.
        iErrorCode = IPC_ERR_NETWORK;
        return SetStep(-1);
      }
      return SetStep(kFirstStep + 1);
    }
    case kFirstStep + 1:
      iErrorCode = pContext->PeekFaceComparison(&iSubCode, pDevice, iCommRequestId);
      return SetStep(iErrorCode == IPC_OK ? kFirstStep + 2 : -1);
    case kFirstStep + 2: {
      int32_t mode = 0;
      IPCDeviceListContext* list = pContext->GetDeviceListContext();
      if (list != nullptr && list->Lock() == 0) {
        mode = pDevice->GetFaceComparisonMode();
        list->Unlock();
      }
      if (StoreGroupInfo(mode) != IPC_OK) return SetStep(-1);
      return SetStep(kFirstStep + 3);
    }
    default:
      // Step 14 stores list 0 and moves to 15, which stores list 1 and ends.
      if (StoreFaces(step == kFirstStep + 4 ? 1 : 0) != IPC_OK) return SetStep(-1);
      return SetStep(step == kFirstStep + 3 ? kFirstStep + 4 : -1);
  }
}

// ---- all faces ----

int32_t IPCAPPDevGetAllFaceListTask::Send(int32_t step) {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    if (step == kFirstStep) {
      // A maximum of 0 or less sends the first argument as 0, a positive one as 1.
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
    return SetStep(iErrorCode == IPC_OK ? kFirstStep + 1 : -1);
  }
  // Last step: the code of this read becomes the task's result, and a family count already taken
  // is kept.
  iErrorCode = pContext->PeekStrangeFaceList(&iSubCode, pDevice, iCommRequestId, &strangerCount);
  return SetStep(-1);
}

int32_t IPCAPPDevGetAllFaceListTask::OnStop() {
  // With 3 family faces and 2 strangers the payload is 2 * 2^32 + 3 = 8589934595. The uint32_t
  // cast keeps the low half from sign-extending into the strangers' half. A list never reached
  // counts as 0.
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, 1, -1,
                             (static_cast<int64_t>(strangerCount) << 32) | static_cast<uint32_t>(familyCount),
                             nullptr);
}
