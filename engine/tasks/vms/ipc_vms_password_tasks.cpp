// The VMS device password task: the request and the store of its outcome.
#include "engine/tasks/vms/ipc_vms_password_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"
#include "vms-libs/util/util_text_copy.h"

// Sends a device's new password to the VMS and records the outcome in the device-list context.
// Store runs even when no request went out, and the playing-device list is cleared whether or not
// the reply could be read. The shared result is written between LockVMSRequest and
// UnlockVMSRequest.
IPCAppVMSUpdateDevicePasswordTask::IPCAppVMSUpdateDevicePasswordTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                     const char* vmsId, int64_t deviceId,
                                                                     int64_t siteId, const char* password)
    : IPCAppVmsRequestTask(outRequestId, context, vmsId), llDeviceId(deviceId), llSiteId(siteId) {
  // The base buffer holds 288 bytes, so this shortens a 200-character id to 127.
  acVmsId[IPC_VMS_PASSWORD_BYTES - 1] = '\0';
  UtilCopyText(acPassword, sizeof(acPassword), password != nullptr ? password : "");
}

IPCAppVMSUpdateDevicePasswordTask::~IPCAppVMSUpdateDevicePasswordTask() {
  // Writes through volatile can't be optimised away, as plain writes to a dying buffer could be.
  volatile char* p = acPassword;
  for (size_t i = 0; i < sizeof(acPassword); ++i) p[i] = 0;
}

int32_t IPCAppVMSUpdateDevicePasswordTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->UpdateDevicePassword(acVmsId, llDeviceId, llSiteId, acPassword, CommAnswerQueue());
}

void IPCAppVMSUpdateDevicePasswordTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZWVMSResult_s status{};
  int32_t read = object != nullptr ? object->OnUpdateDevicePassword(commId, &status, acVmsId, llDeviceId) : IPC_ERR;
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (lists == nullptr) return ReadFailed(IPC_ERR);
  if (lists->LockVMSRequest() != 0) return ReadFailed(IPC_ERR);
  lists->ClearPlayingDeviceList(1);
  if (read != 0) {
    lists->SetVMSRequestErrorDefault();
  } else {
    // Reset first, so nothing of an earlier request's result remains beside the new code and text.
    lists->ResetVMSRequestError();
    IPCVMSRequestResult* result = lists->GetVMSRequestError();
    result->code = status.errorCode;
    UtilCopyText(result->text, QZW_VMS_TEXT_SIZE, status.message);
  }
  lists->UnlockVMSRequest();
  // Changes nothing when read is 0 or the request had already failed.
  ReadFailed(read);
}
