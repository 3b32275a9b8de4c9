// Request functions of the engine context that add devices and look for
// them: the add by address (to a local list or the cloud account), the
// cloud bind by QR code, and the LAN discovery.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/tasks/device/ipc_device_add_tasks.h"
#include "engine/tasks/device/ipc_device_discover_task.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A credential that does not fit its field is refused rather than cut.
bool AddTextFits(const char* text, size_t size) { return text == nullptr || strlen(text) < size; }

// The add request's fields, all cleared first; false for a credential, an
// address or a QR code that does not fit (cut, it names another device).
bool FillAddRequest(DeviceConnectInfo* request, const char* ip, int32_t httpPort, const char* user,
                    const char* password, int32_t kindCode, const char* qrCode) {
  // Clearing first means a refused request holds no text at all, and each field not filled below
  // reads as 0 or empty.
  memset(request, 0, sizeof(*request));
  // The length must be below the field size, which leaves room for the terminator: a 64-byte field
  // takes 63 characters. Null passes as a text not given. All four are tested before the first
  // copy, so a request is never half filled.
  if (!AddTextFits(user, sizeof(request->username)) || !AddTextFits(password, sizeof(request->password)) ||
      !AddTextFits(ip, sizeof(request->ip)) || !AddTextFits(qrCode, sizeof(request->qrCode)))
    return false;
  request->httpPort = httpPort;
  request->kindCode = kindCode;
  UtilCopyText(request->ip, sizeof(request->ip), ip);
  UtilCopyText(request->username, sizeof(request->username), user);
  UtilCopyText(request->password, sizeof(request->password), password);
  UtilCopyText(request->qrCode, sizeof(request->qrCode), qrCode);
  return true;
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqAddDeviceByAddress(uint32_t* outId, int32_t listType, const char* ip, int32_t httpPort,
                                                const char* user, const char* password, int32_t cloudAddOption,
                                                int32_t listAddOption, int32_t trackEventId) {
  // No device id is known from an address alone, so it starts at -1 and only the list type is set.
  const IPCDeviceId id{-1, listType, -1};
  return DevReqAddDevice(outId, ip, httpPort, user, password, &id, 0, cloudAddOption, listAddOption, trackEventId);
}

int32_t IPCAPPCONTEXT::DevReqAddDevice(uint32_t* outId, const char* ip, int32_t httpPort, const char* user,
                                       const char* password, const IPCDeviceId* id, int32_t streamType,
                                       int32_t cloudAddOption, int32_t listAddOption, int32_t trackEventId) {
  if (id == nullptr || ip == nullptr || ip[0] == '\0') return IPC_ERR_ARGUMENT;
  DeviceConnectInfo request;
  // `streamType` travels as the request's kindCode; the add by address above passes 0 for it.
  if (!FillAddRequest(&request, ip, httpPort, user, password, streamType, nullptr)) {
    explicit_bzero(&request, sizeof(request));
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: DevReqAddDevice: a text is too long\n");
    return IPC_ERR_ARGUMENT;
  }
  // The task is created only after the checks, so a refused call has nothing to free.
  IPCAPPADDDEVICETASK* task = new IPCAPPADDDEVICETASK(outId, this, *id);
  task->addRequest = request;
  // The local copy holds the password. explicit_bzero is used because a plain memset of a variable
  // that is not read again may be optimised away.
  explicit_bzero(&request, sizeof(request));
  task->cloudAddValue = cloudAddOption;
  task->localAddValue = listAddOption;
  task->trackEventId = trackEventId;
  // Posting comes last: the handler thread may start the task at once, so its fields must be
  // complete by then.
  return PostTask(task, 0);
}

int32_t IPCAPPCONTEXT::DevReqAddDeviceByQRCode(uint32_t* outId, const char* qrCode, const char* user,
                                               const char* password, const char* ip, int32_t bindValue,
                                               int32_t trackEventId, int32_t sync) {
  if (qrCode == nullptr || qrCode[0] == '\0') return IPC_ERR_ARGUMENT;
  DeviceConnectInfo request;
  // Here the QR code is the required text and `ip` may be null; port and kind stay 0.
  if (!FillAddRequest(&request, ip, 0, user, password, 0, qrCode)) {
    explicit_bzero(&request, sizeof(request));
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: DevReqAddDeviceByQRCode: a text is too long\n");
    return IPC_ERR_ARGUMENT;
  }
  IPCAPPADDDEVICEBYQRCODETASK* task = new IPCAPPADDDEVICEBYQRCODETASK(outId, this);
  task->addRequest = request;
  explicit_bzero(&request, sizeof(request));
  task->bindValue = bindValue;
  task->trackEventId = trackEventId;
  // Chooses the queue the result goes to, with non-zero `sync` folded to 1: 5 selects queue 1,
  // just as 1 does. It must be set before the post, or the task could report to another queue.
  task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
  return PostTask(task, 0);
}

int32_t IPCAPPCONTEXT::DevReqDiscover(uint32_t* outId) {
  IPCAPPDEVDISCOVERTASK* task = new IPCAPPDEVDISCOVERTASK(outId, this);
  // The search scope is the context's own address, copied into the task at request time, so a
  // later address change does not alter a search already posted.
  UtilCopyText(task->scope, sizeof(task->scope), GetIpAddress());
  return PostTask(task, 0);
}
