// The record-plan advance and playback handler tasks
// (ipc_storage_playback_tasks.h).
#include "engine/tasks/system_storage/ipc_storage_playback_tasks.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Result texts of the engine's table.
enum : int32_t {
  // Reads and sets a device's record-plan advance and reads its playback speeds and
  // condensed-video intervals. In each task Send puts one request on the device's request object
  // under the device-list lock, and OnResponse later deals with the reply. The read tasks hand
  // ReadAndKeep a reader and a keeper, so the record changes only after a readable reply, while
  // the set task stores the values it sent. Failures travel in iErrorCode, since OnResponse itself
  // returns IPC_OK either way.
  kTextAdvanceSet = 370, kTextAdvanceSetFailed = 371, kTextAdvanceSetTimeout = 372,
  kTextAdvanceRead = 373, kTextAdvanceReadFailed = 374, kTextAdvanceReadTimeout = 375,
};

// The device record takes a speed as a 20-byte row: its text first.
const size_t kScaleRowBytes = 20;

}  // namespace

// ---- plan advance ----

IPCAPPDEVGETPLANADVANCETASK::IPCAPPDEVGETPLANADVANCETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref)
    : IPCStorageDeviceTask(outRequestId, context, ref, kTextAdvanceRead, kTextAdvanceReadFailed,
                           kTextAdvanceReadTimeout) {}

// The lambda runs inside IPCStorageCall while the list lock is held; a device without a request
// object gives IPC_ERR and nothing is sent.
int32_t IPCAPPDEVGETPLANADVANCETASK::Send() {
  return IPCStorageCall(pContext, device,
                        [this](QZWCOMMHLIPC* ipc) { return ipc->GetPlanAdvance(AnswerQueue(), WholeDevice()); });
}

int32_t IPCAPPDEVGETPLANADVANCETASK::OnResponse() {
  // A request that already failed has no reply to read; its code stays in iErrorCode and the
  // record keeps its old seconds.
  if (iErrorCode != IPC_OK) return IPC_OK;
  PlanAdvanceConfig read;
  // Zeroed first, so a field the reader leaves out is stored as 0 and not as stack content.
  memset(&read, 0, sizeof(read));
  ReadAndKeep([&](QZWCOMMHLIPC* ipc) { return ipc->OnGetPlanAdvance(iCommRequestId, &read, WholeDevice()); },
              [&] { device->SetPlanAdvance(read.preRecord, read.delayRecord); });
  return IPC_OK;
}

IPCAPPDEVSETPLANADVANCETASK::IPCAPPDEVSETPLANADVANCETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref, int32_t preRecord,
                                                         int32_t delayRecord)
    : IPCStorageDeviceTask(outRequestId, context, ref, kTextAdvanceSet, kTextAdvanceSetFailed,
                           kTextAdvanceSetTimeout),
      advance{preRecord, delayRecord} {}

int32_t IPCAPPDEVSETPLANADVANCETASK::Send() {
  return IPCStorageCall(pContext, device,
                        [this](QZWCOMMHLIPC* ipc) { return ipc->SetPlanAdvance(&advance, AnswerQueue(), WholeDevice()); });
}

// The reply carries nothing that is read here: success means the device took the values, so the
// pair kept in advance since the constructor goes into the record.
int32_t IPCAPPDEVSETPLANADVANCETASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  // Taken by hand because this task does not go through ReadAndKeep; it is held until the method
  // returns.
  StorageListLock lock(pContext);
  device->SetPlanAdvance(advance.preRecord, advance.delayRecord);
  return IPC_OK;
}

// ---- playback speeds ----

IPCAPPGETPLAYBACKSCALECAPABILITYTASK::IPCAPPGETPLAYBACKSCALECAPABILITYTASK(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           const DeviceRef& ref)
    : IPCStorageDeviceTask(outRequestId, context, ref, ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT) {}

int32_t IPCAPPGETPLAYBACKSCALECAPABILITYTASK::Send() {
  return IPCStorageCall(pContext, device, [this](QZWCOMMHLIPC* ipc) {
    return ipc->GetPlaybackScaleCapability(AnswerQueue(), WholeDevice());
  });
}

int32_t IPCAPPGETPLAYBACKSCALECAPABILITYTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  QZWScaleCapability_s speeds[QZW_SCALE_CAPACITY];
  // Unfilled entries must read as empty texts, because the copy below relies on what value holds.
  memset(speeds, 0, sizeof(speeds));
  int count = 0;
  ReadAndKeep([&](QZWCOMMHLIPC* ipc) { return ipc->OnGetPlaybackScaleCapability(iCommRequestId, speeds, &count); },
              [&] {
                QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandler:: playback scale num %d\n", count);
                // The count comes from the reply, so it is brought into 0..QZW_SCALE_CAPACITY
                // before it drives the loop: -1 becomes 0, and QZW_SCALE_CAPACITY + 2 becomes
                // QZW_SCALE_CAPACITY. The log line above shows the count as it came.
                int n = count < 0 ? 0 : (count > QZW_SCALE_CAPACITY ? QZW_SCALE_CAPACITY : count);
                char rows[QZW_SCALE_CAPACITY][kScaleRowBytes];
                // The bytes behind each copied text and the rows from n on stay zero.
                memset(rows, 0, sizeof(rows));
                for (int i = 0; i < n; ++i) UtilCopyText(rows[i], sizeof(speeds[i].value), speeds[i].value);
                device->SetPlaybackScaleCapability(rows, n);
              });
  // ReadAndKeep leaves its outcome in iErrorCode. This adds only a log line and does not alter the
  // result.
  if (iErrorCode != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to peek playback scale info\n");
  }
  return IPC_OK;
}

// ---- condensed video ----

IPCAppDevGetCondenseVideoIntervalTask::IPCAppDevGetCondenseVideoIntervalTask(uint32_t* outRequestId,
                                                                             IPCAPPCONTEXT* context,
                                                                             const DeviceRef& ref)
    : IPCStorageDeviceTask(outRequestId, context, ref, ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT) {}

int32_t IPCAppDevGetCondenseVideoIntervalTask::Send() {
  return IPCStorageCall(pContext, device, [this](QZWCOMMHLIPC* ipc) {
    return ipc->GetCondenseVideoInterval(AnswerQueue(), WholeDevice());
  });
}

int32_t IPCAppDevGetCondenseVideoIntervalTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  CondenseVideoIntervals read;
  memset(&read, 0, sizeof(read));
  // This reader takes the record first and the request id second, the reverse of the plan-advance
  // reader.
  ReadAndKeep([&](QZWCOMMHLIPC* ipc) { return ipc->OnGetCondenseVideoInterval(&read, iCommRequestId); },
              [&] { device->SetCondenseVideoInterval(&read); });
  return IPC_OK;
}
