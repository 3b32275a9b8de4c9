// The cloud's user check of a device.
#include "engine/tasks/device/ipc_device_user_check_task.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/qzwlog.h"

IPCAPPDevCheckUserInfoTask::IPCAPPDevCheckUserInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const DeviceRef& ref)
    : IPCBaseDeviceTask(outRequestId, context, ref) {}

IPCAPPDevCheckUserInfoTask::~IPCAPPDevCheckUserInfoTask() { explicit_bzero(password, sizeof(password)); }

int32_t IPCAPPDevCheckUserInfoTask::Run() {
  QZMessageClear(&reply);
  char message[QZW_CLOUD_CHECK_MESSAGE_SIZE] = {};
  iErrorCode = FindDevice();
  QZWCOMMHLCLOUD* cloud = pContext != nullptr ? dynamic_cast<QZWCOMMHLCLOUD*>(pContext->GetDefaultCloudComm())
                                              : nullptr;
  int32_t commId = -1;
  if (iErrorCode == IPC_OK) {
    // The device's cloud identity, copied under the device-list lock.
    char organization[QZWCOMMHL_ORGANIZATION_ID_SIZE] = {};
    int64_t vmsId = -1;
    int64_t siteId = 0;
    IPCDeviceListContext* list = pContext->GetDeviceListContext();
    if (list != nullptr && list->Lock() == 0) {
      QZWCOMMHL* comm = device->GetComm();
      if (comm != nullptr) {
        vmsId = comm->GetAltVmsDeviceId() > 0 ? comm->GetAltVmsDeviceId() : comm->GetVmsDeviceId();
        snprintf(organization, sizeof(organization), "%s", comm->GetOrganizationId());
      }
      siteId = device->GetParentSiteId();
      list->Unlock();
    }
    // Without a signed-in cloud session nothing is sent: the password would
    // go for an answer that cannot come.
    if (cloud != nullptr && cloud->IsLoggedIn() != 0)
      commId = cloud->CheckUserInfo(organization, siteId, vmsId, userName, password, pContext->GetCommOutQueue(1));
    if (commId < 1) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to check user info\n");
      iErrorCode = IPC_ERR;
    } else {
      iCommRequestId = commId;
      WaitForComm(commId);
      if (iErrorCode == IPC_OK && list != nullptr && list->Lock() == 0) {
        // Only a password the cloud accepted is kept.
        device->SetPassword(password);
        list->SaveDevice(device);
        list->Unlock();
      }
    }
  }
  if (commId >= 1) {
    // The cloud's own text and code, then the peer address (which frees
    // the exchange's record).
    int32_t cloudCode = 0;
    if (cloud->OnCheckUserInfo(commId, message, &cloudCode, nullptr, nullptr, nullptr, nullptr) == 0 &&
        iErrorCode != IPC_OK)
      iSubCode = cloudCode;
    if (cloud->GetComm() != nullptr) FetchPeerIpFromComm(cloud->GetComm(), commId);
  }
  if (message[0] == '\0' && pContext != nullptr)
    pContext->SetResultMessage(message, iErrorCode, iSubCode, ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED,
                               ENGINE_TEXT_TIMEOUT, 0);
  return PostResult(message, -1, -1, -1, nullptr);
}
