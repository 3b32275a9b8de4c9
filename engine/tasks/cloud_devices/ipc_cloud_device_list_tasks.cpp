// The cloud device list load and the one-device refresh (see the header).
#include "engine/tasks/cloud_devices/ipc_cloud_device_list_tasks.h"

#include <string.h>

#include <memory>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/cloud_devices/ipc_cloud_device_calls.h"
#include "engine/tasks/ipc_fan_out_task.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Turns cloud answers into changes of the device list through two executor tasks. In both, Send
// asks for one answer and keeps its request id in iPendingComm, OnResponse clears that id and
// reads the answer, and step -1 ends the run. The list task repeats the round page by page,
// gathering records in its own collection, and touches the shared list in Merge once paging is
// over. The info task makes one round and writes into the listed record under the lock. OnStop
// withdraws what is still pending, then posts the result.
IPCDeviceListContext* DeviceListsOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetDeviceListContext() : nullptr;
}

}  // namespace

// ---- IPCAPPGETDEVICELISTFROMCLOUDTASK ----

IPCAPPGETDEVICELISTFROMCLOUDTASK::IPCAPPGETDEVICELISTFROMCLOUDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {
  SetTimeout(kLifetimeSeconds);
}

// Asked of the context at each use and not kept. It is null without a context, which Send turns
// into IPC_ERR.
QZWCOMMHLCLOUD* IPCAPPGETDEVICELISTFROMCLOUDTASK::Cloud() const {
  return pContext != nullptr ? pContext->GetCloudCommForDevice(nullptr) : nullptr;
}

int32_t IPCAPPGETDEVICELISTFROMCLOUDTASK::OnStart() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### get device list from cloud start\n");
  return 0;
}

int32_t IPCAPPGETDEVICELISTFROMCLOUDTASK::Send(int32_t step) {
  (void)step;
  QZWCOMMHLCLOUD* cloud = Cloud();
  if (cloud == nullptr) {
    iErrorCode = IPC_ERR;
    SetStep(-1);
    return kNoRequest;
  }
  // The step plays no part in which page is asked for: the start index comes from paging, which
  // OnResponse moves on.
  iPendingComm = IPCCloudDeviceCalls::RequestPage(cloud, paging.NextIndex(), IPC_CLOUD_PAGE_LIMIT, CommAnswerQueue());
  return iPendingComm;
}

int32_t IPCAPPGETDEVICELISTFROMCLOUDTASK::OnResponse(int32_t step) {
  (void)step;
  QZWCOMMHLCLOUD* cloud = Cloud();
  if (iErrorCode == IPC_ERR_TIMEOUT) IPCWithdrawCommRequest(pContext, cloud, iPendingComm);
  // Cleared once the answer or the time-out has been dealt with, so that OnStop does not withdraw
  // the same request again.
  iPendingComm = 0;
  FetchPeerIp(cloud, iCommRequestId);
  // A failed page leaves the device list as it was.
  if (iErrorCode != 0) return SetStep(-1);
  // One record takes nearly 3 KB, so a whole page is kept on the heap and not on the executor's
  // stack.
  std::unique_ptr<IPCCloudDeviceFields[]> page(new IPCCloudDeviceFields[IPC_CLOUD_PAGE_LIMIT]);
  memset(page.get(), 0, sizeof(IPCCloudDeviceFields) * IPC_CLOUD_PAGE_LIMIT);
  int32_t count = 0;
  int32_t total = 0;
  if (IPCCloudDeviceCalls::ReadPage(cloud, iCommRequestId, page.get(), IPC_CLOUD_PAGE_LIMIT, &count, &total) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: device page at %d unreadable\n",
           paging.NextIndex());
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  for (int32_t i = 0; i < count; ++i) {
    IPCDEVICE* d = IPCMakeCloudDevice(page[i]);
    if (d == nullptr) continue;  // no MAC: nothing to key it by
    if (pContext != nullptr && page[i].appServerUrl[0] != '\0') pContext->SetAppServerUrl(page[i].appServerUrl);
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: Dev: mac: %s , online: %d, type:%d\n",
           d->GetBasicInfo()->mac, d->GetListOnline(IPC_LIST_CLOUD), d->GetDeviceType());
    // A record the collection refuses is still this task's reference and has to be released here;
    // it then does not count towards the cap either.
    if (collected.Append(d) != 0) IPCDEVICE::Release(d);
  }
  // Paging gets both counts: with 20 answered, 2 of them without a MAC, and a total of 45, the
  // next page starts at 20 while 18 records are collected.
  if (paging.AfterPage(count, total, collected.Count()) != 0) return SetStep(5);
  Merge();
  return SetStep(-1);
}

int32_t IPCAPPGETDEVICELISTFROMCLOUDTASK::Merge() {
  if (IPCMergeCloudDevices(DeviceListsOf(pContext), &collected, &outcome) != 0) {
    iErrorCode = IPC_ERR;
    return IPC_ERR;
  }
  // Set only after a merge that went through, so OnStop leaves the preview order alone when the
  // list was not changed.
  iMerged = 1;
  // Adds devices no page reached to those the merge had no place for. With 70 in the account,
  // paging stopped at 60 and 3 left out, 13 are not loaded: the task ends with
  // IPC_ERR_DEVICE_LIMIT and sub-code 70, although the merged devices stay in the list.
  int32_t notLoaded = paging.NotFetched() + outcome.leftOut;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
         "IPCAppExecutorCloud:: cloud list merged: %d added, %d updated, %d removed, %d of %d not loaded\n",
         outcome.added, outcome.updated, outcome.removed, notLoaded, paging.Total());
  if (notLoaded > 0) {
    // The list is full: what fits is loaded, and the caller learns that
    // the account holds more.
    iErrorCode = IPC_ERR_DEVICE_LIMIT;
    iSubCode = paging.Total();
  }
  return IPC_OK;
}

int32_t IPCAPPGETDEVICELISTFROMCLOUDTASK::OnStop() {
  IPCWithdrawCommRequest(pContext, Cloud(), iPendingComm);
  iPendingComm = 0;
  IPCDeviceListContext* lists = DeviceListsOf(pContext);
  // Done before the result is posted, so that its receiver finds the order already matching the
  // merged list.
  if (iMerged != 0 && lists != nullptr) lists->RebuildCloudPreviewOrder();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### get device list from cloud end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK ----

IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK::IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* cloudDeviceId, int64_t deviceId,
    QZWCOMMHLCLOUD* cloud)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1), llDeviceId(deviceId), pCloud(cloud) {
  // Copied because the request is sent later, when the caller's text may be gone. A null id
  // becomes an empty one, which Send refuses.
  UtilCopyText(acCloudId, sizeof(acCloudId), cloudDeviceId != nullptr ? cloudDeviceId : "");
}

int32_t IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK::OnStart() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### get device info from cloud start\n");
  return 0;
}

int32_t IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK::Send(int32_t step) {
  (void)step;
  if (pCloud == nullptr || acCloudId[0] == '\0') {
    iErrorCode = IPC_ERR;
    SetStep(-1);
    return kNoRequest;
  }
  iPendingComm = IPCCloudDeviceCalls::RequestInfo(pCloud, acCloudId, CommAnswerQueue());
  return iPendingComm;
}

int32_t IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK::OnResponse(int32_t step) {
  (void)step;
  if (iErrorCode == IPC_ERR_TIMEOUT) IPCWithdrawCommRequest(pContext, pCloud, iPendingComm);
  iPendingComm = 0;
  if (iErrorCode != 0) return SetStep(-1);
  IPCCloudDeviceFields fields;
  memset(&fields, 0, sizeof(fields));
  if (IPCCloudDeviceCalls::ReadInfo(pCloud, iCommRequestId, &fields) != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // The answer does not carry the cloud id, so the one asked for is filled in before the record is
  // built.
  UtilCopyText(fields.cloudDeviceId, sizeof(fields.cloudDeviceId), acCloudId);
  IPCDEVICE* fresh = IPCMakeCloudDevice(fields);
  if (fresh == nullptr) return SetStep(-1);  // no MAC: nothing to write
  IPCDeviceListContext* lists = DeviceListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    DeviceKey key{llDeviceId, IPC_LIST_ALL, -1};
    // The pointer holds only until Unlock. The lookup uses the id given at construction, since the
    // list may have changed while the request was out.
    IPCDEVICE* listed = lists->GetDeviceList()->FindByKey(nullptr, key, true);
    if (listed == nullptr) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: device %lld left the list, info dropped\n",
             (long long)llDeviceId);
      iErrorCode = IPC_ERR_NO_DEVICE;
    } else {
      // Writes more than IPCApplyCloudFields does: the device id, kind, sub-type and MAC are
      // replaced too. The cloud id, the restored flag and the local reachability of the listed
      // record stay as they are.
      listed->SetDeviceID(fresh->GetDeviceID());
      listed->SetAlias(fresh->GetAlias());
      listed->SetListOnline(fresh->GetListOnline(IPC_LIST_CLOUD), IPC_LIST_CLOUD);
      listed->SetDeviceType(fresh->GetDeviceType());
      listed->SetSubType(fresh->GetSubType());
      listed->SetMacFromDeviceID(fields.mac);
      listed->SetFwId(fresh->GetFwId());
      listed->SetHwId(fresh->GetHwId());
      listed->SetAppServerUrl(fresh->GetAppServerUrl());
      listed->SetIsSameRegion(fresh->GetIsSameRegion());
    }
    lists->Unlock();
  }
  // The fresh record was only a carrier for the values and never entered a list, so it is released
  // whether or not a listed record was found.
  IPCDEVICE::Release(fresh);
  return SetStep(-1);
}

int32_t IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK::OnStop() {
  IPCWithdrawCommRequest(pContext, pCloud, iPendingComm);
  iPendingComm = 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### get device info from cloud end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}
