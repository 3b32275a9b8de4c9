// The keep-alive walk over the local and direct device lists.
#include "engine/tasks/device/ipc_keep_alive_task.h"

#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_time.h"

KeepDeviceAliveTask::KeepDeviceAliveTask()
    : IPCBaseExecutorTask(nullptr, nullptr, nullptr, -1), llLastWalkTime(GetTimeSeconds()) {
  // No lifetime: the task lives as long as its context keeps it.
  iRunOnExecutor = 0;
}

int32_t KeepDeviceAliveTask::SetContext(IPCAPPCONTEXT* context) {
  pContext = context;
  return IPC_OK;
}

int32_t KeepDeviceAliveTask::Cancel() {
  SetState(EXECUTOR_TASK_FINISH);
  iErrorCode = IPC_ERR_CANCELLED;
  return IPC_OK;
}

int32_t KeepDeviceAliveTask::Walk() {
  IPCDeviceListContext* lists = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (lists == nullptr) return 0;
  // The ids are read under the lock and the requests sent without it: the
  // request function takes the same lock to find the device.
  std::vector<IPCDeviceId> targets;
  if (lists->Lock() != 0) return 0;
  IPCDEVICELIST* list = lists->GetDeviceList();
  for (int32_t i = 0; i < list->Count(); ++i) {
    IPCDEVICE* d = list->Get(i);
    if (d == nullptr) continue;
    if (d->IsOnline(1) != 0) targets.push_back(IPCDeviceId{d->GetDeviceID(), 1, -1});
    if (d->IsOnline(2) != 0) targets.push_back(IPCDeviceId{d->GetDeviceID(), 2, -1});
  }
  lists->Unlock();
  int32_t sent = 0;
  for (const IPCDeviceId& id : targets) {
    if (id.iListType == 1) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutor:: Keep alive send get video port.\n");
    uint32_t requestId = 0;
    // A refused request (device gone, executor full) waits for the next walk.
    if (pContext->DevReqGetVideoPort(&requestId, &id, nullptr, 0) == IPC_OK) ++sent;
  }
  return sent;
}

int32_t KeepDeviceAliveTask::Run() {
  ++iPassCount;
  int64_t now = GetTimeSeconds();
  if (now - llLastWalkTime <= kPeriodSeconds && iPassCount <= kPeriodPasses) return 0;
  iPassCount = 0;
  llLastWalkTime = now;
  ++iWalks;
  Walk();
  return 0;
}
