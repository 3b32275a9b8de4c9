// The executor tasks of a channel's presets, tours and PTZ plan.
#include "engine/tasks/ptz_gallery/ipc_ptz_load_tasks.h"

#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_task_base.h"
#include "vms-libs/util/qzwlog.h"

// These tasks load or delete a channel's presets, tours and plan, then bring the device model, the
// stored preset order and the preset pictures into line with the device. Each runs in steps: Send
// issues the request of the current step or returns kNoRequest, OnResponse handles the answer,
// SetStep names the next step or ends with -1, and OnStop posts the result. Every model access
// sits between Lock and Unlock, so each way out after a successful Lock must unlock once. The
// channelIndex stored here selects the channel throughout.
IPCPtzExecutorTask::IPCPtzExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                       int32_t listType, int32_t channelIndex)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType), channelIndex(channelIndex) {}

// Returns true with the device-list lock held and false without it, so callers unlock only after
// true.
bool IPCPtzExecutorTask::Lock(QZWCOMMHLIPC** ipc) {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (pDevice == nullptr || list == nullptr || list->Lock() != 0) return false;
  // The route is worked out anew under each lock and kept in the member, where the response
  // readers pick it up. It takes the channel's id, not its index.
  route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), ChannelIndexToId(channelIndex),
                        pDevice->GetDeviceType());
  if (ipc != nullptr) *ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
  // The cast gives null for a missing comm object as well as for one of another type. Callers that
  // pass no ipc skip this check and need only the device.
  if (ipc != nullptr && *ipc == nullptr) {
    list->Unlock();
    return false;
  }
  return true;
}

bool IPCPtzExecutorTask::AcceptAlreadyGone() {
  // Deleting something the device no longer has counts as success, so the caller can still clean
  // up its local copy. The same sub code under another error stays a failure.
  if (iErrorCode == IPC_ERR_SERVER && iSubCode == kAlreadyGone) {
    iErrorCode = IPC_OK;
    iSubCode = 0;
  }
  return iErrorCode == IPC_OK;
}

void IPCPtzExecutorTask::Unlock() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (list != nullptr) list->Unlock();
}

// ---- load tour infos ----

IPCAPPDEVICELOADTOURINFOSTASK::IPCAPPDEVICELOADTOURINFOSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             IPCDEVICE* device, int32_t listType,
                                                             int32_t channelIndex)
    : IPCPtzExecutorTask(outRequestId, context, device, listType, channelIndex) {}

int32_t IPCAPPDEVICELOADTOURINFOSTASK::OnStart() {
  // A fresh pager makes the preset step begin at the first page and clear the old list.
  pager = PtzPresetPager();
  int32_t withMotor = 0;
  if (!Lock(nullptr)) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // The flags are read once under the lock and kept for the later steps; withMotor only helps
  // choose the first step, so it stays local.
  withTour = pDevice->IsSupportTour(1, channelIndex);
  withPlan = pDevice->IsSupportPtzPlan(1, channelIndex);
  withPtz = pDevice->IsSupportPTZPrivate(1, channelIndex);
  withMotor = pDevice->IsSupportMotorPrivate(1, channelIndex);
  Unlock();
  // A channel with a tour or a plan starts with tours and goes on to presets; one with only a
  // motor starts at presets; one with none of these ends without a request.
  if (withTour != 0 || withPlan != 0) return SetStep(kStepTours);
  if (withPtz != 0 || withMotor != 0) return SetStep(kStepPresets);
  return SetStep(-1);
}

int32_t IPCAPPDEVICELOADTOURINFOSTASK::Send(int32_t step) {
  if (step == kStepTours)
    return SendOnChannel([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
      return ipc->LoadTourInfos(withTour, withPlan, q, r);
    });
  if (step == kStepPresets)
    return SendOnChannel([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
      // nextStartId carries the position from one page to the next, while GetAllPresets gets
      // everything in one answer.
      return withPtz != 0 ? ipc->GetPresetsByPage(pager.nextStartId, QZW_PTZ_PAGE_SIZE, q, r)
                          : ipc->GetAllPresets(q, r);
    });
  return kNoRequest;
}

int32_t IPCAPPDEVICELOADTOURINFOSTASK::OnResponse(int32_t step) {
  // An error on any page ends the chain before the stored order or the pictures are touched.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  return step == kStepTours ? TourResponse() : PresetResponse();
}

int32_t IPCAPPDEVICELOADTOURINFOSTASK::TourResponse() {
  QZWCOMMHLIPC* ipc = nullptr;
  if (!Lock(&ipc)) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  TourModeInfo mode = {0, 0};
  // A tour mode or scan tour that cannot be read leaves the model's old value and does not fail
  // the task, unlike the plan below.
  if (ipc->OnGetTourInfo(&mode, iCommRequestId, route) == 0) pDevice->SetTourInfo(mode.enabled, mode.tourType);
  if (withTour != 0) {
    ScanTourInfo scan;
    memset(&scan, 0, sizeof(scan));
    if (ipc->OnGetScanTour(&scan, iCommRequestId, route) == 0) pDevice->SetScanTour(&scan);
  }
  // The route is copied while the lock is held, because the plan is read after Unlock.
  DeviceRoute sent = route;
  Unlock();
  if (withPlan != 0 && pContext->PeekPtzPlan(pDevice, channelIndex, iCommRequestId, sent) < 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  return SetStep(kStepPresets);
}

int32_t IPCAPPDEVICELOADTOURINFOSTASK::PresetResponse() {
  QZWCOMMHLIPC* ipc = nullptr;
  if (!Lock(&ipc)) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  QZArrayList<IPCPRESET_s>* list = pDevice->GetPresetList(channelIndex);
  // A channel without presets is no error: the task ends with iErrorCode still IPC_OK.
  if (list == nullptr || pDevice->IsSupportPreset(1, channelIndex) == 0) {
    Unlock();
    return SetStep(-1);
  }
  // Only the first page clears the list; clearing on later ones would lose the presets already
  // added.
  if (pager.read == 0) list->Clear();
  QZWPresetEntry_s page[QZW_PTZ_PAGE_SIZE];
  memset(page, 0, sizeof(page));
  int32_t n = 0;
  ipc->OnGetAllPresets(iCommRequestId, page, QZW_PTZ_PAGE_SIZE, &n, route);
  PtzAddPresetPage(&pager, list, page, n, QZW_PTZ_PAGE_SIZE);
  if (withPtz == 0) pager.done = true;  // one answer holds all of them
  // The same step runs again for the next page, and the lock is released while that request is
  // out.
  if (!pager.done) {
    Unlock();
    return SetStep(kStepPresets);
  }
  // The last page: the stored order follows the device.
  const int64_t id = pDevice->GetDeviceID();
  QZArrayList<IPCPRESET_s> stored;
  // The old order must be loaded before SavePresetOrder replaces it, since it is what shows which
  // presets have gone.
  pContext->GetSqlContext()->LoadPresetOrder(&stored, id, channelIndex);
  for (int32_t i = 0; i < stored.Count(); ++i) {
    const IPCPRESET_s* s = stored.Get(i);
    bool kept = false;
    // With 1, 2, 3 stored and 1, 3 on the device, only the picture of 2 is deleted.
    for (int32_t j = 0; s != nullptr && j < list->Count(); ++j) kept = kept || list->Get(j)->id == s->id;
    if (s != nullptr && !kept) pContext->DeletePresetPicture(id, channelIndex, s->id);
  }
  // This runs after the comparison, so a preset dropped here keeps its picture, and before the
  // save, so it is left out of the stored order.
  PtzDropReadOnlyPresets(list);
  pContext->GetSqlContext()->SavePresetOrder(list, id, channelIndex);
  Unlock();
  return SetStep(-1);
}

int32_t IPCAPPDEVICELOADTOURINFOSTASK::OnStop() {
  // The loaded data is already in the model, so the result carries no payload.
  const PtzResultTexts& t = ptztext::kGeneric;
  return PostResultFormatted(t.success, t.failure, t.timeout, -1, -1, -1, nullptr);
}

// ---- PTZ capability ----

int32_t IPCAppDeviceGetPTZCapabilityTask::OnStart() {
  if (!Lock(nullptr)) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // Device type 0 needs no request: the task ends as a success at once, and only other types go on
  // to ask for the capability.
  const int32_t camera = pDevice->GetDeviceType() == 0;
  Unlock();
  if (camera != 0) {
    iErrorCode = IPC_OK;
    return SetStep(-1);
  }
  return SetStep(kStepRecorder);
}

int32_t IPCAppDeviceGetPTZCapabilityTask::Send(int32_t step) {
  if (step != kStepRecorder) return kNoRequest;
  return SendOnChannel([](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->PTZGetCapability(q, r); });
}

int32_t IPCAppDeviceGetPTZCapabilityTask::OnResponse(int32_t step) {
  (void)step;
  // The answer is read only if the request succeeded; a non-zero return from the peek then becomes
  // IPC_ERR.
  if (iErrorCode == IPC_OK && pContext->PeekNVRPTZCapability(iErrorCode, pDevice, iCommRequestId, channelIndex) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Get IPC ptz capability faild\n");
    iErrorCode = IPC_ERR;
  }
  return SetStep(-1);
}

int32_t IPCAppDeviceGetPTZCapabilityTask::OnStop() {
  const PtzResultTexts& t = ptztext::kGeneric;
  return PostResultFormatted(t.success, t.failure, t.timeout, -1, -1, -1, nullptr);
}

// ---- remove presets ----

int32_t IPCAPPDEVICEREMOVEPRESETTASK::Send(int32_t step) {
  if (step != 0) return kNoRequest;
  return SendOnChannel([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // With clearAll set, ids and count are not used.
    return clearAll != 0 ? ipc->ClearPreset(q, r) : ipc->RemovePreset(ids, count, q, r);
  });
}

int32_t IPCAPPDEVICEREMOVEPRESETTASK::OnResponse(int32_t step) {
  (void)step;
  // The code below relies on DoneOnDevice returning true with the lock held, which the Unlock at
  // the end releases, and false without it.
  if (!DoneOnDevice()) return SetStep(-1);
  const int64_t id = pDevice->GetDeviceID();
  QZArrayList<IPCPRESET_s>* list = pDevice->GetPresetList(channelIndex);
  if (list != nullptr) {
    if (clearAll != 0) {
      // The pictures go first, because their ids come from the list that Clear empties.
      for (int32_t i = 0; i < list->Count(); ++i) pContext->DeletePresetPicture(id, channelIndex, list->Get(i)->id);
      list->Clear();
    } else {
      int32_t removed[QZW_PRESET_REMOVE_MAX];
      // Pictures are deleted only for the ids reported back in removed, whose size means count
      // must not exceed QZW_PRESET_REMOVE_MAX.
      int32_t n = PtzRemovePresets(list, ids, count, removed);
      for (int32_t i = 0; i < n; ++i) pContext->DeletePresetPicture(id, channelIndex, removed[i]);
    }
    pContext->GetSqlContext()->SavePresetOrder(list, id, channelIndex);
  }
  QZArrayList<QZWPTZPLAN_s>* plans = pDevice->GetPtzPlanList();
  // Walking backwards keeps RemoveAt from shifting unvisited entries. With actions 5, 5, 7 and id
  // 5 removed, a forward loop would skip the second 5.
  for (int32_t i = plans->Count() - 1; i >= 0; --i) {
    if (clearAll != 0 || PtzIdListed(ids, count, plans->Get(i)->actionId)) plans->RemoveAt(i);
  }
  Unlock();
  return SetStep(-1);
}

int32_t IPCAPPDEVICEREMOVEPRESETTASK::OnStop() {
  const PtzResultTexts& t = ptztext::kDeletePreset;
  return PostResultFormatted(t.success, t.failure, t.timeout, -1, -1, -1, nullptr);
}

// ---- remove tours ----

int32_t IPCAPPDEVICEREMOVETOURTASK::Send(int32_t step) {
  if (step != 0) return kNoRequest;
  unsigned numbers[QZW_TOUR_MAX];
  // RemoveTour takes unsigned numbers, hence the copy. It is made even when clearAll is set, so
  // count must stay within QZW_TOUR_MAX in both cases.
  for (int32_t i = 0; i < count; ++i) numbers[i] = (unsigned)ids[i];
  return SendOnChannel([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return clearAll != 0 ? ipc->ClearTour(q, r) : ipc->RemoveTour(numbers, count, q, r);
  });
}

int32_t IPCAPPDEVICEREMOVETOURTASK::OnResponse(int32_t step) {
  (void)step;
  // As with presets, true must mean that the lock is held. A missing tour list skips the removal
  // but still reaches Unlock.
  if (!DoneOnDevice()) return SetStep(-1);
  QZArrayList<IPCTOUR_s>* list = pDevice->GetTourList(channelIndex);
  if (list != nullptr) {
    if (clearAll != 0)
      list->Clear();
    else
      PtzRemoveTours(list, ids, count);
  }
  Unlock();
  return SetStep(-1);
}

int32_t IPCAPPDEVICEREMOVETOURTASK::OnStop() {
  const PtzResultTexts& t = ptztext::kRemoveTour;
  return PostResultFormatted(t.success, t.failure, t.timeout, -1, -1, -1, nullptr);
}
