// Binding records to the engine (cloud object, comm executor, device schema,
// request object) and the release of records that are in no list any more.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int32_t kBindTokenBytes = 64;

QZWCOMMHLIPC* DeviceComm(const IPCDEVICE* record) { return dynamic_cast<QZWCOMMHLIPC*>(record->GetComm()); }

// Device addresses may present self-signed certificates: registered with no
// CA, the TLS registry accepts those only for hosts given as IP addresses.
void RegisterAddress(const char* ip) {
  if (ip != nullptr && ip[0] != '\0') SslContextRegistry::Instance()->AddDomain(ip, "");
}

}  // namespace

void IPCDeviceListContext::BindToContext(IPCDEVICE* record, const IPCDEVICE* regionOf) {
  if (pContext == nullptr) {
    record->SetCloudComm(nullptr);
    return;
  }
  record->SetCloudComm(regionOf != nullptr ? pContext->GetCloudCommForDevice(regionOf) : nullptr);
  record->SetCommExecutor(pContext->GetCommExecutor());
  record->SetCommSchema(pContext->GetIPCCommConfig());
}

int32_t IPCDeviceListContext::CreateDeviceComm(IPCDEVICE* record, const char* shareId, int32_t subDevice) {
  QZWCOMMHL* cloud = record->GetCloudComm();
  int32_t protocol = record->GetHttpsSupport() != 0 ? QZWCOMMHLIPC_PROTOCOL_HTTPS : QZWCOMMHLIPC_PROTOCOL_HTTP;
  QZWCOMMHLIPC* comm = new QZWCOMMHLIPC(cloud != nullptr ? cloud->GetComm() : nullptr, record->GetCommSchema(),
                                        record->GetIP(), record->GetHttpPort(), protocol);
  record->SetComm(comm, 1);
  const IPCDeviceBasicInfo* b = record->GetBasicInfo();
  // A shared-in device is reached by passthrough for the share.
  if (record->IsInList(IPC_LIST_CLOUD) != 0 && b->sharedIn != 0 && shareId != nullptr)
    comm->SetShareInfo(shareId, subDevice);
  comm->SetDeviceID(b->cloudDeviceId);
  comm->SetVmsDeviceId(b->deviceId);
  comm->SetOrganizationId(b->organizationId);
  comm->SetAltVmsDeviceId(b->parentDeviceId);
  if (cloud != nullptr) comm->SetVmsId(cloud->GetVmsId());
  // The device's HTTPS key is pinned by its id, which stays the same when
  // its address changes (a plain-HTTP device has no handshake to check).
  if (pDatabase != nullptr) comm->SetDevicePins(pDatabase->DevicePins(), b->deviceId);
  if (record->GetCommExecutor() != nullptr) record->GetCommExecutor()->RegisterComm(comm->GetComm());
  return 0;
}

int32_t IPCDeviceListContext::BindNewDevice(IPCDEVICE* record, const DeviceConnectInfo* info, const IPCDeviceId* id) {
  if (record == nullptr || info == nullptr || id == nullptr) return IPC_ERR;
  BindToContext(record, id->iListType == IPC_LIST_CLOUD ? record : nullptr);
  record->SetHttpPort(info->httpPort);
  record->SetHttpsSupport(info->httpsSupport);
  record->SetDeviceID(id->llDeviceId);
  int32_t kind = -1, subType = -1;
  IPCUtils::SplitStreamType(&kind, &subType, info->kindCode);
  record->SetDeviceType(kind);
  record->SetSubType(subType);
  record->SetQRCode(info->qrCode);
  record->SetIP(info->ip);
  record->SetUsername(info->username);
  record->SetPassword(info->password);
  record->SetMacFromDeviceID(id->llDeviceId);
  record->SetListOnline(0, id->iListType);
  if (info->httpsSupport != 0 && info->httpPort == 0) record->SetHttpPort(443);
  RegisterAddress(record->GetIP());
  return CreateDeviceComm(record, nullptr, -1);
}

int32_t IPCDeviceListContext::ReplaceDeviceComm(IPCDEVICE* record, const char* shareId, int32_t subDevice) {
  char token[kBindTokenBytes] = {};
  if (record->GetComm() != nullptr && (record->IsInList(IPC_LIST_LOCAL) != 0 || record->IsInList(IPC_LIST_DIRECT) != 0))
    record->GetComm()->GetToken(token);
  record->DestroyComm();
  BindToContext(record, record->IsInList(IPC_LIST_CLOUD) != 0 ? record : nullptr);
  RegisterAddress(record->GetIP());
  CreateDeviceComm(record, shareId, subDevice);
  if (token[0] != '\0' && record->GetComm() != nullptr) record->GetComm()->SetToken(token);
  return 0;
}

int32_t IPCDeviceListContext::RebindDevice(IPCDEVICE* record, int32_t ownHolds) {
  if (record == nullptr) return IPC_ERR;
  // Holders take their reference under the device-list lock, which the
  // caller holds: a record with no reference beyond the array's and the
  // caller's is used by nobody now, nor can be before the lock is released.
  if (deviceList.IndexOf(record) >= 0 && record->GetRefCount() > 1 + ownHolds) {
    if (record->IsRebindPending() == 0)
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext:: new request object of %lld owed: the record is held\n",
             (long long)record->GetDeviceID());
    record->SetRebindPending(1);
    return 1;
  }
  record->SetRebindPending(0);
  char shareId[QZWCOMMHLIPC_TEXT_SIZE] = {};
  int32_t subDevice = -1;
  bool keptShare = false;
  QZWCOMMHLIPC* old = DeviceComm(record);
  if (old != nullptr && record->IsSharedIn(IPC_LIST_CLOUD) != 0) {
    old->GetShareInfo(shareId, &subDevice);
    keptShare = true;
  }
  return ReplaceDeviceComm(record, keptShare ? shareId : nullptr, keptShare ? subDevice : -1);
}

int32_t IPCDeviceListContext::SettleOwedRebind(IPCDEVICE* record, int32_t ownHolds) {
  if (record == nullptr || record->IsRebindPending() == 0) return 2;
  return RebindDevice(record, ownHolds);
}

int32_t IPCDeviceListContext::BindShareWhenFree(IPCDEVICE* record, const char* shareId, int32_t subDevice) {
  if (record == nullptr || shareId == nullptr || deviceList.IndexOf(record) < 0) return IPC_ERR;
  // Holders take their reference under the device-list lock, which the
  // caller holds: with the array's reference alone nobody uses the object
  // now, nor can start to before the lock is released. A held record keeps
  // its object (requests in flight on it, pointers a task took from it).
  if (record->GetRefCount() > 1) {
    if (record->IsShareBindPending() == 0)
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext:: share object of %s owed: the record is held\n",
             record->GetCloudDeviceID());
    record->SetShareBindPending(1);
    return 1;
  }
  record->SetShareBindPending(0);
  // The new object is made for the record as it is now: an owed rebind
  // is made with it.
  record->SetRebindPending(0);
  return ReplaceDeviceComm(record, shareId, subDevice);
}

int32_t IPCDeviceListContext::BindSharedDevice(IPCDEVICE* record, const char* shareId, int32_t subDevice) {
  if (record == nullptr) return IPC_ERR;
  BindToContext(record, record);
  return CreateDeviceComm(record, shareId, subDevice);
}

int32_t IPCDeviceListContext::DisconnectAll() {
  IPCEXECUTORTHREAD* executor = pContext != nullptr ? pContext->GetExecutorThread() : nullptr;
  // No task is added or removed meanwhile; the task-table lock comes first.
  bool tasksLocked = executor != nullptr && executor->LockTasks() == 0;
  int32_t closed = 0;
  if (Lock() == 0) {
    for (int32_t i = 0; i < deviceList.Count(); i++) {
      IPCDEVICE* d = deviceList.Get(i);
      if (d->GetListState() != 0) continue;
      if (d->GetComm() == nullptr && d->GetHoldA() == 0 && d->GetHoldB() == 0) continue;
      // A task that works on the record holds a reference of its own.
      if (d->GetRefCount() > 1) continue;
      d->SetListOnline(-1, IPC_LIST_ALL);
      SaveDevice(d);  // a record in no list leaves dev.db
      // Closed, not reset: a hold word keeps the record in the array.
      d->DestroyComm();
      d->SetCloudComm(nullptr);
      closed++;
    }
    if (closed > 0) {
      for (int32_t i = deviceList.Count() - 1; i >= 0; i--) {
        IPCDEVICE* d = deviceList.Get(i);
        if (d->GetListState() == 0 && d->GetComm() == nullptr && d->GetHoldA() == 0 && d->GetHoldB() == 0)
          deviceList.RemoveAt(i);
      }
    }
    Unlock();
  }
  if (tasksLocked) executor->UnlockTasks();
  return closed;
}
