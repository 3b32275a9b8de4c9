// The device list batch tasks (see the header).
#include "engine/tasks/device/ipc_device_list_batch_tasks.h"

#include <stdio.h>

#include <string>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Three batch tasks share one cycle here: Send picks devices under the list lock, unlocks, starts
// one request per device and stores its id in a slot, then waits. OnResponse polls the slots until
// none is left, and OnFinish posts a single result. The two update tasks keep the first failure
// from either starting or answering; the firmware check ignores both and repeats the cycle in
// batches, with iNextIndex carrying its place in the list from one Send to the next.
IPCDeviceListContext* WalkListsOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetDeviceListContext() : nullptr;
}

// A sub-result's sub-code: the low word of its payload.
int32_t SubCodeOf(const QZMESSAGE& m) { return (int32_t)(uint32_t)(m.llParam & 0xffffffffu); }

}  // namespace

// ---- IPCAPPUPDATEDEVICELISTTASK ----

IPCAPPUPDATEDEVICELISTTASK::IPCAPPUPDATEDEVICELISTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       int32_t listType)
    : IPCFanOutExecutorTask(outRequestId, context, kSubTaskResults), iTargetList(listType) {
  // Neither Send nor OnResponse assigns a success code, so the task starts from one and only a
  // kept failure changes it.
  iErrorCode = IPC_OK;
}

int32_t IPCAPPUPDATEDEVICELISTTASK::Send(int32_t step) {
  (void)step;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: ##### update device list start\n");
  ResetSlots();
  std::vector<IPCDeviceHold> eligible;
  IPCDeviceListContext* lists = WalkListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    IPCDEVICELIST* list = lists->GetDeviceList();
    for (int32_t i = 0; i < list->Count(); ++i) {
      IPCDEVICE* d = list->Get(i);
      int32_t state = d != nullptr ? d->GetListOnline(iTargetList) : -1;
      // A state of -1 excludes the device whatever its add mode, state 1 is enough by itself, and
      // other states need add mode 1. State 0 with add mode 1 is taken; state 0 with add mode 2 is
      // skipped.
      if (state == -1 || (state != 1 && d->GetAddMode() != 1)) continue;
      eligible.emplace_back(d);
    }
    lists->Unlock();
  }
  // Counted before the connects start, so the reported text is the number of devices chosen, not
  // of those that logged in: with three chosen and one connect refused it is still "3".
  iUpdated = (int32_t)eligible.size();
  // The connect takes the device-list lock itself.
  for (const IPCDeviceHold& d : eligible) {
    uint32_t id = 0;
    // pContext needs no null check: without a context there is no list, and eligible stays empty.
    int32_t r = pContext->DevReqConnect(&id, d.Get(), iTargetList);
    if (r != IPC_OK) KeepFirstFailure(r, 0);
    // A connect that did not start still takes a slot, with id 0, which keeps one slot per chosen
    // device.
    AddSlot(r == IPC_OK ? (int32_t)id : 0, nullptr);
  }
  return BeginWait();
}

int32_t IPCAPPUPDATEDEVICELISTTASK::OnResponse(int32_t step) {
  (void)step;
  // The sub-code is the low 32 bits of the payload: 0x0000000700000191 gives 0x191, which is 401.
  // Failures to start were offered in Send, before these, so they take precedence.
  int32_t left = PollSlots([&](size_t, const QZMESSAGE& m) { KeepFirstFailure(m.iParam0, SubCodeOf(m)); });
  // Returning without SetStep leaves the step as it is while sub-tasks are still out.
  if (left > 0) return 0;
  ApplyFirstFailure();
  return SetStep(-1);
}

int32_t IPCAPPUPDATEDEVICELISTTASK::OnFinish() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: ##### update device list end\n");
  char text[16];
  snprintf(text, sizeof(text), "%d", (int)iUpdated);
  return PostResultFormatted(537, 538, 540, 2, -1, -1, text);
}

// ---- IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK ----

IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK::IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK(uint32_t* outRequestId,
                                                                                       IPCAPPCONTEXT* context,
                                                                                       int32_t listType)
    : IPCFanOutExecutorTask(outRequestId, context, kSubTaskResults), iTargetList(listType) {
  iErrorCode = IPC_OK;
}

int32_t IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK::Send(int32_t step) {
  (void)step;
  ResetSlots();
  std::vector<IPCDeviceHold> devices;
  std::vector<std::string> cloudIds;
  IPCDeviceListContext* lists = WalkListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    IPCDEVICELIST* list = lists->GetDeviceList();
    for (int32_t i = 0; i < list->Count(); ++i) {
      IPCDEVICE* d = list->Get(i);
      // Keeps only devices that belong to this list type and are marked as not in the same region.
      if (d == nullptr || d->IsInList(iTargetList) == 0 || d->GetIsSameRegion() != 0) continue;
      // Without its region's address the device has no other cloud to ask.
      if (d->GetAppServerUrl()[0] == '\0' || d->GetCloudDeviceID()[0] == '\0') continue;
      devices.emplace_back(d);
      // The id is copied while the lock is held, so the requests below do not read it from the
      // record after the unlock. Both vectors grow together: index i names the same device in
      // each.
      cloudIds.push_back(d->GetCloudDeviceID());
    }
    lists->Unlock();
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    uint32_t id = 0;
    int32_t r = pContext->CloudReqGetDeviceInfoByServerUrl(&id, cloudIds[i].c_str(), devices[i].Get());
    if (r != IPC_OK) KeepFirstFailure(r, 0);
    AddSlot(r == IPC_OK ? (int32_t)id : 0, nullptr);
  }
  return BeginWait();
}

int32_t IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK::OnResponse(int32_t step) {
  (void)step;
  int32_t left = PollSlots([&](size_t, const QZMESSAGE& m) { KeepFirstFailure(m.iParam0, SubCodeOf(m)); });
  if (left > 0) return 0;
  IPCDeviceListContext* lists = WalkListsOf(pContext);
  // Reached only when no slot is left, so the list is saved once and not after each answer. The
  // save also runs when some refreshes failed, because the failure is applied after it.
  if (lists != nullptr && lists->Lock() == 0) {
    // Devices, capabilities and channels in one transaction.
    lists->SaveDevicesWithChannels(lists->GetDeviceList());
    lists->Unlock();
  }
  ApplyFirstFailure();
  return SetStep(-1);
}

int32_t IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK::OnFinish() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: ##### update device for not same region list end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- IPCAppCheckFirmwareUpgradeForAllDevice ----

IPCAppCheckFirmwareUpgradeForAllDevice::IPCAppCheckFirmwareUpgradeForAllDevice(uint32_t* outRequestId,
                                                                               IPCAPPCONTEXT* context,
                                                                               int32_t listType, CheckStarter starter)
    : IPCFanOutExecutorTask(outRequestId, context, kSubTaskResults), iTargetList(listType), start(std::move(starter)) {}

// Puts the walk back at the first device before the first Send.
int32_t IPCAppCheckFirmwareUpgradeForAllDevice::OnStart() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: ##### check all device firmware upgrade start\n");
  iNextIndex = 0;
  iBatches = 0;
  return 0;
}

// Starts the checks for the next batch. With 45 devices, all online, three calls take 20, 20 and
// 5, leaving iNextIndex at 20, 40 and 45.
int32_t IPCAppCheckFirmwareUpgradeForAllDevice::Send(int32_t step) {
  (void)step;
  ResetSlots();
  std::vector<IPCDeviceHold> batch;
  int32_t count = 0;
  IPCDeviceListContext* lists = WalkListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    IPCDEVICELIST* list = lists->GetDeviceList();
    count = list->Count();
    // The index moves past offline and null entries too, so it counts list positions, not checks
    // started, and a position once passed is not visited again in this walk.
    while (iNextIndex < count && batch.size() < IPC_FIRMWARE_CHECK_BATCH) {
      IPCDEVICE* d = list->Get(iNextIndex++);
      if (d != nullptr && d->IsOnline(iTargetList) != 0) batch.emplace_back(d);
    }
    lists->Unlock();
  }
  // Happens when the rest of the list holds no online device, or the list is empty or could not be
  // locked. The walk ends here since there is no answer to wait for.
  if (batch.empty()) {
    SetStep(-1);
    return kNoRequest;
  }
  ++iBatches;
  for (const IPCDeviceHold& d : batch) {
    uint32_t id = 0;
    // Calling an empty std::function throws, so a task built without a starter records a failed
    // start for each device instead.
    int32_t r = start ? start(&id, d.Get(), iTargetList) : IPC_ERR;
    AddSlot(r == IPC_OK ? (int32_t)id : 0, nullptr);
  }
  return BeginWait();
}

int32_t IPCAppCheckFirmwareUpgradeForAllDevice::OnResponse(int32_t step) {
  (void)step;
  // Each check updates its device itself: the results are only taken.
  if (PollSlots(nullptr) > 0) return 0;
  // The count is read again because the list was unlocked during the checks and may have changed
  // length. If the lock is refused it stays 0, and the walk ends.
  int32_t count = 0;
  IPCDeviceListContext* lists = WalkListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    count = lists->GetDeviceList()->Count();
    lists->Unlock();
  }
  return SetStep(iNextIndex < count ? 5 : -1);
}

int32_t IPCAppCheckFirmwareUpgradeForAllDevice::OnFinish() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: ##### check all device firmware upgrade end\n");
  if (pContext != nullptr) pContext->PostBroadcast(14, 0, 1, 0);
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}
