// Adding a prepared device to the device list, or updating the listed one.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/runtime/qz_data_clock_wait.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int32_t kTokenBytes = 64;

bool SameCloudId(const IPCDEVICE* a, const IPCDEVICE* b) {
  // An empty cloud id names no device: two records without one are not the
  // same device.
  return a->GetCloudDeviceID()[0] != '\0' && strcmp(a->GetCloudDeviceID(), b->GetCloudDeviceID()) == 0;
}

}  // namespace

int32_t IPCDeviceListContext::ConnectForAdd(int32_t* outCode, IPCDEVICE* target, int32_t listType, char* text,
                                            int32_t retry, int32_t passA, int32_t passB, const ConnectStep& step) {
  auto connect = [&]() -> int32_t {
    // Without a connect step nothing can vouch for the device: it is never
    // reported connected.
    if (!step) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCDeviceListContext::  no connect step, device not connected\n");
      if (outCode != nullptr) *outCode = 0;
      if (text != nullptr) text[0] = '\0';
      return IPC_ERR;
    }
    return step(outCode, target, listType, text, passA, passB);
  };
  int32_t result = connect();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  Add Device cloud connect iRet = %d, retry = %d \n",
         result, retry);
  for (int32_t attempt = 1; result != 0 && retry != 0 && attempt < IPC_ADD_CONNECT_ATTEMPTS; attempt++) {
    int32_t connected = 0;
    if (Lock() == 0) {
      connected = target->IsOnline(listType);
      Unlock();
    }
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
           "IPCDeviceListContext::  Add Device cloud connect again enter, connected = %d \n", connected);
    QZDataClockWait(IPC_ADD_CONNECT_PAUSE_MS, &pauseEvent, &pauseLock, nullptr, &connectPauseDeadline);
    result = connect();
  }
  return result;
}

int32_t IPCDeviceListContext::AddDevice(int32_t* outCode, IPCDEVICE* record, const IPCDeviceId* id, int32_t allowUpdate,
                                        int32_t dropOnFailure, int32_t retryConnect, int32_t passA, int32_t passB,
                                        const ConnectStep& connect) {
  if (record == nullptr || id == nullptr) return IPC_DEVLIST_ERR_FAILED;
  char text[IPC_ADD_CONNECT_TEXT_SIZE] = {};
  int32_t code = 0;
  const int32_t type = id->iListType;
  const DeviceKey key{id->llDeviceId, type, id->iChannel};
  int32_t result = IPC_DEVLIST_OK;
  if (Lock() != 0) return IPC_DEVLIST_ERR_FAILED;
  do {
    // The device already in this list type.
    IPCDEVICE* listed = nullptr;
    for (int32_t i = 0; i < deviceList.Count() && listed == nullptr; i++) {
      IPCDEVICE* d = deviceList.Get(i);
      if (d->IsInList(type) == 0) continue;
      if (d->GetDeviceID() == record->GetDeviceID() || (type == IPC_LIST_CLOUD && SameCloudId(record, d))) listed = d;
    }
    if (listed != nullptr) {
      if (allowUpdate == 0) {
        result = IPC_DEVLIST_ERR_LISTED;
        break;
      }
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  #### add device found, max = %s, deviceid = %s\n",
             listed->GetMac(), listed->GetCloudDeviceID());
      listed->SetListOnline(-1, type);
    }

    // The record to update, in any list.
    IPCDEVICE* target = deviceList.FindByKey(nullptr, DeviceKey{record->GetDeviceID(), IPC_LIST_ALL, -1}, true);
    // The listed record found by its cloud id was marked absent above, yet
    // it is the one to update: otherwise it would stay behind in no list
    // beside a second record of the same device.
    if (target == nullptr && type == IPC_LIST_CLOUD && listed != nullptr) target = listed;
    for (int32_t i = 0; target == nullptr && type == IPC_LIST_CLOUD && i < deviceList.Count(); i++) {
      IPCDEVICE* d = deviceList.Get(i);
      if (d->IsInList(IPC_LIST_ALL) != 0 && SameCloudId(record, d)) target = d;
    }
    for (int32_t i = 0; target == nullptr && type == IPC_LIST_CLOUD && i < deviceList.Count(); i++) {
      IPCDEVICE* d = deviceList.Get(i);
      if (d->IsInList(IPC_LIST_ALL) != 0 && QrCodesMatch(record->GetQRCode(), d->GetQRCode())) target = d;
    }
    const bool isNew = target == nullptr;
    // The target is held for the whole add: the lock is released while it
    // connects, and a new one belongs to no list until it is appended.
    IPCDeviceHold hold;
    if (!isNew) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  #### add device found, update info\n");
      target->MergeFrom(record, key);
      hold.Reset(target);
    } else {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  #### add device not found\n");
      if (CountDevicesInList(type) >= IPC_LIST_DEVICE_LIMIT) {
        result = IPC_DEVLIST_ERR_FULL;
        break;
      }
      target = new IPCDEVICE();
      IPCDEVICE::CopyFrom(record, target);
      hold.Reset(target);
      IPCDEVICE::Release(target);  // the hold keeps the maker's reference
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  #### add device not exist, new and copy\n");
    }

    // Bind, and move the caller's request object over to the target.
    BindToContext(target, record);
    QZWCOMMHL* moved = record->GetComm();
    if (moved != nullptr) {
      record->SetComm(nullptr, 0);
      QZWCOMMHL* cloud = target->GetCloudComm();
      moved->SetCloudComm(cloud != nullptr ? cloud->GetComm() : nullptr);
      moved->SetDeviceID(target->GetCloudDeviceID());
      QZWCOMMHL* current = target->GetComm();
      if (record->IsInList(IPC_LIST_CLOUD) != 0) {
        moved->SetServer(target->GetIP(), target->GetHttpPort(), "");
        if (!isNew && current != nullptr) {
          char token[kTokenBytes] = {};
          current->GetToken(token);
          moved->SetToken(token);
        }
      } else if (target->IsSharedIn(IPC_LIST_CLOUD) != 0) {
        QZWCOMMHLIPC* from = dynamic_cast<QZWCOMMHLIPC*>(current);
        QZWCOMMHLIPC* to = dynamic_cast<QZWCOMMHLIPC*>(moved);
        if (from != nullptr && to != nullptr) {
          char shareId[QZWCOMMHLIPC_TEXT_SIZE] = {};
          int subDevice = -1;
          from->GetShareInfo(shareId, &subDevice);
          to->SetShareInfo(shareId, subDevice);
        }
      }
      target->SetComm(moved, 1);
    }

    bool discard = false;
    if (type == IPC_LIST_CLOUD && target->IsOnline(IPC_LIST_CLOUD) == 0 && target->IsSharedIn(IPC_LIST_CLOUD) == 0) {
      Unlock();
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  #### add device online connect %d\n",
             isNew ? 1 : 0);
      result = ConnectForAdd(&code, target, type, text, retryConnect, passA, passB, connect);
      if (Lock() != 0) {
        result = IPC_DEVLIST_ERR_FAILED;
        if (outCode != nullptr) *outCode = code;
        return result;
      }
      // A listed target may have left the array while unlocked; it is
      // added again rather than lost.
      const bool inArray = deviceList.IndexOf(target) >= 0;
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  #### add device online connect iRet = %d\n",
             result);
      if (result != 0) {
        if (dropOnFailure != 0) {
          target->SetListOnline(-1, type);
        } else {
          if (!isNew) target->SetListOnline(0, type);
          if (!inArray) deviceList.AppendShared(target);
        }
        break;
      }
      if (!inArray) deviceList.AppendShared(target);
    } else if (isNew) {
      bool append = (type == IPC_LIST_CLOUD && target->IsOnline(IPC_LIST_CLOUD) != 0) ||
                    (type >= IPC_LIST_LOCAL && type <= IPC_LIST_TRANSIENT_A) || target->IsSharedIn(IPC_LIST_CLOUD) != 0;
      if (append && deviceList.AppendShared(target) == 0) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  #### add device type = %d %d\n", type, 1);
      } else {
        discard = true;
      }
    }

    target->SetListOnline(1, type);
    IPCDEVICE::CopyFrom(target, record);
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  #### add device end deviceid = %s\n",
           target->GetCloudDeviceID());
    // A discarded target is not stored; the hold frees it.
    if (discard) break;
    const int32_t* restored = target->GetRestoredFlags();
    if (restored[0] == 0 && restored[1] == 0) {
      result = WriteAll();
      if (result != 0)
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
               "IPCDeviceListContext::  #### add device write list to db error iRet = %d\n", result);
    }
  } while (false);
  Unlock();
  if (type == IPC_LIST_CLOUD) RebuildDefaultGroup();
  if (type == IPC_LIST_LOCAL) RebuildLocalPreviewOrder();
  if (outCode != nullptr) *outCode = code;
  return result;
}
