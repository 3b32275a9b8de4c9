// The share knock task and its request function (see the header).
#include "engine/tasks/sharing/ipc_share_knock_task.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/sharing/cloud_share_reader.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Tells one device which of its shares changed, optionally after fetching fresh sequence numbers
// from the cloud. With refresh on, the first step runs once per entry, each time waiting for a
// sub-task, and next counts the entries done. The send step then copies the numbers from the share
// context into the entries and sends them all in one request. Its answer is checked share by share
// before the result is posted.
const int32_t kKnockStepRefresh = 10;
const int32_t kKnockStepSend = 11;

}  // namespace

IPCAPPDEVICESHAREKNOCKTASK::IPCAPPDEVICESHAREKNOCKTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       IPCDEVICE* device, int32_t listType,
                                                       const QZWShareEntry_s* list, int32_t count, int32_t mandatory,
                                                       int32_t shareType, int32_t refresh)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType),
      iMandatory(mandatory),
      iShareType(shareType),
      iRefresh(refresh) {
  if (list != nullptr && count > 0) entries.assign(list, list + count);
}

int32_t IPCAPPDEVICESHAREKNOCKTASK::OnStart() {
  // Without entries the refresh step is skipped even when asked for, because it would read
  // entries[0].
  return SetStep(iRefresh != 0 && !entries.empty() ? kKnockStepRefresh : kKnockStepSend);
}

int32_t IPCAPPDEVICESHAREKNOCKTASK::Send(int32_t step) {
  if (step == kKnockStepRefresh) {
    // One byte longer than the field and zeroed, so an id that fills shareId completely still ends
    // in a terminator.
    char id[sizeof(entries[next].shareId) + 1] = {};
    memcpy(id, entries[next].shareId, sizeof(entries[next].shareId));
    uint32_t sub = 0;
    int32_t r = pContext->CloudReqGetIntimateShareInfo(&sub, id, 1);
    if (r != IPC_OK) {
      iErrorCode = r;
      SetStep(-1);
    } else {
      iLoginRequestId = (int32_t)sub;  // the machine waits for the sub-task's result
    }
    // Returned in both cases, as this task sends nothing itself here: it either has ended or waits
    // for the sub-task.
    return kNoRequest;
  }
  ShareListContext* shares = pContext->GetShareListContext();
  if (iRefresh != 0 && shares != nullptr) {
    for (QZWShareEntry_s& e : entries) {
      char id[sizeof(e.shareId) + 1] = {};
      memcpy(id, e.shareId, sizeof(e.shareId));
      int32_t seq = e.seq;
      // The number is taken over only when the share is found; otherwise the entry keeps the one
      // the caller gave.
      if (shares->GetShareIndex(&seq, id) >= 0) e.seq = seq;
    }
  }
  // The cast gives null for a device whose connection is of another kind, which ends the task just
  // like a missing device.
  QZWCOMMHLIPC* ipc = pDevice != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm()) : nullptr;
  if (ipc == nullptr) {
    iErrorCode = IPC_ERR_NO_DEVICE;
    SetStep(-1);
    return kNoRequest;
  }
  DeviceRoute route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1);
  return ipc->ShareKnock(entries.data(), (int)entries.size(), iShareType, iMandatory, CommAnswerQueue(), route,
                         &iPassthroughId);
}

int32_t IPCAPPDEVICESHAREKNOCKTASK::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  if (step == kKnockStepRefresh) {
    // Counted only after a good answer, so one failed refresh ends the task and no knock is sent
    // with a partly refreshed list.
    ++next;
    return SetStep(next < entries.size() ? kKnockStepRefresh : kKnockStepSend);
  }
  if (iSubCode >= 0) ReadShareChecks();
  return SetStep(-1);
}

void IPCAPPDEVICESHAREKNOCKTASK::ReadShareChecks() {
  QZWCOMMHLIPC* ipc = pDevice != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm()) : nullptr;
  if (ipc == nullptr || iPassthroughId < 0) return;
  // A passthrough for a share carries the device's check of every share it
  // names; a plain passthrough carries none, and nothing is read for it. A
  // refused share fails the knock with the device's code, so that the
  // change is never reported as taken unseen.
  for (size_t i = 0; i < entries.size(); ++i) {
    QZWShareItem_s check;
    // The first entry without a readable check ends the loop and leaves the result as it was.
    if (CloudReadShareCheck(ipc->GetCloudComm(), iPassthroughId, (int)i, &check) != 0) break;
    // Only negative codes count as a refusal, and the first one found becomes the result.
    if (check.errorCode < 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: the device refused share %s: %d\n",
             check.shareId, check.errorCode);
      iErrorCode = IPC_ERR_SERVER;
      iSubCode = check.errorCode;
      return;
    }
  }
}

int32_t IPCAPPDEVICESHAREKNOCKTASK::OnStop() {
  if (iErrorCode != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: share knock failed: %d (%d)\n", iErrorCode,
           iSubCode);
  }
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqKnockShare(uint32_t* outId, const DeviceRef* ref, const QZWShareEntry_s* entries,
                                          int32_t count, int32_t mandatory, int32_t shareType, int32_t refresh) {
  // A null list is accepted with count 0. An error returned from here or from the device lookup
  // means that no task was created.
  if (ref == nullptr || count < 0 || (count > 0 && entries == nullptr)) return IPC_ERR_ARGUMENT;
  IPCAPPDEVICESHAREKNOCKTASK* task = nullptr;
  {
    // The lock spans the lookup and the construction, so the list cannot change between finding
    // the device and handing it to the task; it is released before posting.
    IPCDeviceListLock hold(this);
    IPCDEVICE* device = GetDeviceListContext()->FindDevice(nullptr, ref, 0);
    if (device == nullptr) return IPC_ERR_NO_DEVICE;
    task = new IPCAPPDEVICESHAREKNOCKTASK(outId, this, device, ref->iListType, entries, count, mandatory, shareType,
                                          refresh);
  }
  // Set before posting, since the executor may run the task as soon as it is queued.
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}
