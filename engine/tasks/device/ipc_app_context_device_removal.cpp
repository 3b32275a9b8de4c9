// Taking devices out of the device lists: the unbind of a cloud device from
// the account and the removal of a device from a local list. The record
// stays in the engine's array with that list's state absent (saved so to
// dev.db, whose row goes once no stored list holds the device); the
// device-list context drops it when no list holds it.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/tasks/cloud_devices/ipc_list_load_calls.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

constexpr int32_t kRemovalKeyTextBytes = 24;  // "%lld" of a 64-bit id

}  // namespace

int32_t IPCAPPCONTEXT::RemoveCloudDevice(int32_t* subCode, const DeviceRef* ref) {
  int32_t sub = 0;
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr || ref == nullptr) {
    if (subCode != nullptr) *subCode = 0;
    return IPC_ERR_NO_DEVICE;
  }
  char cloudId[sizeof(IPCDeviceBasicInfo::cloudDeviceId)] = {};
  if (lists->Lock() != 0) return IPC_ERR;
  IPCDEVICE* d = lists->FindDevice(nullptr, ref, 0);
  if (d != nullptr) UtilCopyText(cloudId, sizeof(cloudId), d->GetCloudDeviceID());
  lists->Unlock();
  if (d == nullptr) {
    if (subCode != nullptr) *subCode = 0;
    return IPC_ERR_NO_DEVICE;
  }

  int32_t commId = IPCListLoadCalls::RequestUnbindDevice(GetDefaultCloudComm(), cloudId, GetCommOutQueue(1));
  int32_t r = IPC_OK;
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to send remove device request\n");
    r = IPC_ERR;
  } else {
    QZMESSAGE m;
    r = IPCUtils::WaitForTaskResult(&sub, (uint32_t)commId, kUnbindWaitMs, &m, GetCommOutQueue(1));
  }
  // The cloud no longer knowing the binding is what the unbind wanted.
  if (r == IPC_OK || (r == IPC_ERR_SERVER && sub == kCloudUnbindGone)) {
    if (lists->Lock() != 0) {
      r = IPC_ERR;
    } else {
      lists->DeleteGroup(cloudId, 0);
      IPCDEVICE* listed = lists->FindDevice(nullptr, ref, 0);
      if (listed != nullptr) {
        listed->SetListOnline(-1, ref->iListType);
        r = lists->SaveDevice(listed);
      } else {
        r = IPC_OK;  // it left the list while the cloud answered
      }
      lists->Unlock();
      lists->RebuildCloudPreviewOrder();
    }
  }
  if (subCode != nullptr) *subCode = sub;
  return r;
}

int32_t IPCAPPCONTEXT::RemoveLocalDevice(const DeviceRef* ref) {
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr || ref == nullptr) return IPC_ERR_NO_DEVICE;
  if (lists->Lock() != 0) return IPC_ERR;
  IPCDEVICE* d = lists->FindDevice(nullptr, ref, 0);
  if (d == nullptr) {
    lists->Unlock();
    return IPC_ERR_NO_DEVICE;
  }
  d->SetListOnline(-1, ref->iListType);
  int32_t r = lists->SaveDevice(d);
  char key[kRemovalKeyTextBytes] = {};
  snprintf(key, sizeof(key), "%lld", (long long)d->GetDeviceID());
  if (lists->DeleteGroup(key, 1) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: removed device left in the local tree's db rows\n");
  }
  lists->Unlock();
  lists->RebuildLocalPreviewOrder();
  return r;
}
