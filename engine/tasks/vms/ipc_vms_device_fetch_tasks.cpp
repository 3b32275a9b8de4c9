// The VMS page and by-id device tasks: the request, the conversion of the
// reply's records and their merge.
#include "engine/context/ipc_app_context.h"

#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/vms/ipc_vms_device_convert.h"
#include "engine/tasks/vms/ipc_vms_device_tasks.h"

IPCAppVMSDevicePassthroughTask::IPCAppVMSDevicePassthroughTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const char* vmsId, int64_t siteId, int32_t pageNumber)
    : IPCAppVMSDeviceParseTask(outRequestId, context, vmsId), llSiteId(siteId), iPageNumber(pageNumber) {
  // The transport waits a minute for a page; the task as long, not more.
  SetTimeout(IPC_VMS_PAGE_TIMEOUT_S);
  SetCommandTimeout(IPC_VMS_PAGE_TIMEOUT_S);
}

int32_t IPCAppVMSDevicePassthroughTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetDevicePage(acVmsId, llSiteId, iPageNumber, CommAnswerQueue());
}

void IPCAppVMSDevicePassthroughTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  if (object == nullptr || !AnsweredOrModuleSpecUnreadable()) return;
  QZArrayList<QZWRegionDevice_s> records;
  QZWDevicePageInfo_s page{};
  int32_t count = 0;
  int32_t read = object->OnGetDevicePage(commId, &records, &page, &count);
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (lists != nullptr) {
    // The page state is the context's own word pair, written outside the
    // device-list lock as every writer of it does.
    lists->ResetVMSRegionState();
    lists->GetVMSRegionState()->last = page.last;
    lists->GetVMSRegionState()->number = page.number;
  }
  if (read != 0) {
    ReadFailed(read);
  } else if (count > IPC_VMS_MERGE_MAX) {
    Refuse();
  } else {
    for (int32_t i = 0; i < records.Count(); ++i) {
      const QZWRegionDevice_s& r = *records.Get(i);
      // A record without a MAC names no device the engine can reach.
      if (r.macAddress[0] != '\0') ConvertRecord(r, llSiteId, true);
    }
    const IPCVmsMergeOptions merge{llSiteId, iPageNumber};
    if (IPCVmsMergeDevices(pContext, &converted_, merge) < 0) Refuse();
  }
  IPCVmsWipeRecords(&records);
}

IPCAppVMSDeviceByDeviceIdTask::IPCAppVMSDeviceByDeviceIdTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const char* vmsId, int64_t deviceId)
    : IPCAppVMSDeviceParseTask(outRequestId, context, vmsId), llDeviceId(deviceId) {}

int32_t IPCAppVMSDeviceByDeviceIdTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetDeviceByDeviceId(acVmsId, llDeviceId, CommAnswerQueue());
}

void IPCAppVMSDeviceByDeviceIdTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  if (object == nullptr || !AnsweredOrModuleSpecUnreadable()) return;
  QZArrayList<QZWRegionDevice_s> records;
  // A record without its site still converts (its key is then 0).
  object->OnGetDeviceByDeviceId(commId, &records);
  if (records.IsEmpty() || records.Get(0)->id <= 0) {
    // Asking again would bring the same reply: no device, a failure.
    Refuse();
  } else {
    ConvertRecord(*records.Get(0), records.Get(0)->siteId, false);
    const IPCVmsMergeOptions merge{-1, -1};
    if (IPCVmsMergeDevices(pContext, &converted_, merge) < 0) Refuse();
  }
  IPCVmsWipeRecords(&records);
}

int32_t IPCAppVMSDeviceByDeviceIdTask::PostOneResult() { return PostResult("", 1, -1, llDeviceId, nullptr); }
