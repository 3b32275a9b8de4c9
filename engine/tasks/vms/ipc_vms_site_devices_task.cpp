// The VMS site device-list task: the request and the store of its reply.
#include "engine/tasks/vms/ipc_vms_site_devices_task.h"

#include <string.h>

#include <new>
#include <utility>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"
#include "vms-libs/util/util_text_copy.h"

// Asks the cloud object for one site's devices and copies the reply into the shared site device
// list. SendRequest passes the id, the site and the device kinds together with the answer queue,
// and Store later reads the reply by its command id. Store decodes into a local array first, then
// takes the device-list lock to clear and refill the list.
IPCAppVMSDeviceInSiteTask::IPCAppVMSDeviceInSiteTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     const char* vmsId, int64_t siteId,
                                                     std::vector<std::string> deviceTypes)
    : IPCAppVmsRequestTask(outRequestId, context, vmsId), llSiteId(siteId), deviceTypes_(std::move(deviceTypes)) {
  acVmsId[IPC_VMS_SITE_DEVICES_ID_BYTES - 1] = '\0';
}

int32_t IPCAppVMSDeviceInSiteTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetDeviceInSite(acVmsId, llSiteId, deviceTypes_, CommAnswerQueue());
}

void IPCAppVMSDeviceInSiteTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZArrayList<QZWSiteDevice_s> devices;
  // A null object counts as a failed read, so the list below is still cleared and nothing is
  // copied into it.
  int32_t read = object != nullptr ? object->OnGetDeviceInSite(commId, &devices) : IPC_ERR;
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (lists == nullptr) return ReadFailed(IPC_ERR);
  {
    IPCDeviceListLock lock(pContext);
    IPCSITEDEVICELIST* site = lists->GetSiteDeviceList();
    site->Clear();
    for (int32_t i = 0; read == 0 && i < devices.Count(); ++i) {
      const QZWSiteDevice_s& d = *devices.Get(i);
      // The nothrow form gives null instead of throwing, so a shortage of memory ends the copy
      // here.
      QZWDeviceInSite* entry = new (std::nothrow) QZWDeviceInSite();
      if (entry == nullptr) break;
      entry->id = d.id;
      UtilCopyText(entry->deviceName, sizeof(entry->deviceName), d.deviceName);
      UtilCopyText(entry->channelName, sizeof(entry->channelName), d.channelName);
      entry->online = d.online;
      entry->siteId = d.siteId;
      entry->parentId = d.parentId;
      entry->capability = static_cast<int32_t>(d.capability);
      entry->channel = d.channel;
      // A refused entry still belongs to this method and is deleted here; an accepted one is left
      // to the list.
      if (site->Append(entry) != 0) {
        delete entry;
        break;
      }
    }
  }
  // An error code that is already set keeps its own sub-code.
  if (object != nullptr && iErrorCode == 0) iSubCode = read;
  ReadFailed(read);
}
