// The VMS device conversion tasks: their base and the region task.
#include "engine/tasks/vms/ipc_vms_device_tasks.h"

#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/vms/ipc_vms_device_convert.h"

// Converts the records of one region's reply into device records and swaps them in for the
// project's listed devices. The base collects converted records in converted_ and sets a general
// error for a reply that can't be merged. The region task's Store touches the device list only in
// its last step, so a failed, unreadable or oversized reply leaves the list as it was.
IPCAppVMSDeviceTaskBase::IPCAppVMSDeviceTaskBase(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId)
    : IPCAppVmsRequestTask(outRequestId, context, vmsId) {
  acVmsId[IPC_VMS_DEVICE_ID_BYTES - 1] = '\0';
}

// Takes over the caller's reference. When the append fails the record is released here, so it must
// not be used after false.
bool IPCAppVMSDeviceTaskBase::Keep(IPCDEVICE* device) {
  if (device == nullptr) return false;
  if (converted_.Append(device) == 0) return true;
  IPCDEVICE::Release(device);
  return false;
}

// An error already set stays, so the first cause is the one reported.
void IPCAppVMSDeviceTaskBase::Refuse() {
  if (iErrorCode == 0) iErrorCode = IPC_ERR;
}

IPCAppVMSDeviceInRegionTask::IPCAppVMSDeviceInRegionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const char* vmsId, int32_t projectId, int32_t regionId)
    : IPCAppVMSDeviceTaskBase(outRequestId, context, vmsId), iRegionId(regionId), iProjectId(projectId) {}

int32_t IPCAppVMSDeviceInRegionTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetDeviceInRegion(acVmsId, iProjectId, iRegionId, CommAnswerQueue());
}

void IPCAppVMSDeviceInRegionTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  if (object == nullptr || !Answered()) return;
  QZArrayList<QZWRegionDevice_s> records;
  int32_t read = object->OnGetDeviceInRegion(commId, &records, nullptr);
  if (read != 0) {
    ReadFailed(read);
  } else if (records.Count() > IPC_VMS_MERGE_MAX) {
    Refuse();
  } else {
    const IPCVmsConvertOptions options{acVmsId, iProjectId, false, false};
    for (int32_t i = 0; i < records.Count(); ++i) {
      const QZWRegionDevice_s& r = *records.Get(i);
      // A record without a MAC names no device the engine can reach.
      if (r.macAddress[0] != '\0') Keep(IPCVmsConvertDevice(pContext, r, options));
    }
    if (IPCVmsReplaceRegionDevices(pContext, &converted_, iProjectId) < 0) Refuse();
  }
  // Reached on each path that tried a read, including failed and refused ones.
  IPCVmsWipeRecords(&records);
}
