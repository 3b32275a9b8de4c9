// The VMS device password reset: the listed device's path, the request and
// the new password kept on the record once the VMS took it.
#include "engine/tasks/vms/ipc_vms_reset_password_task.h"

#include <string.h>

#include <string>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The user the VMS resets a device's password for.
constexpr char kResetUser[] = "admin";

// The listed record of a VMS device id in any list, the device itself
// (channel -1). The caller holds the device-list lock.
IPCDEVICE* ListedVmsDevice(IPCAPPCONTEXT* context, int64_t deviceId) {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (lists == nullptr) return nullptr;
  const IPCDeviceId id{deviceId, IPC_LIST_ALL, -1};
  return lists->FindDevice(nullptr, &id, 1);
}

}  // namespace

IPCAppVMSResetDevicePasswordTask::IPCAppVMSResetDevicePasswordTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                   int64_t deviceId, const char* password)
    : IPCAppVmsRequestTask(outRequestId, context, nullptr), llDeviceId(deviceId) {
  UtilCopyText(acPassword, sizeof(acPassword), password != nullptr ? password : "");
}

IPCAppVMSResetDevicePasswordTask::~IPCAppVMSResetDevicePasswordTask() {
  volatile char* p = acPassword;
  for (size_t i = 0; i < sizeof(acPassword); ++i) p[i] = 0;
}

bool IPCAppVMSResetDevicePasswordTask::FindListedDevice() {
  IPCDeviceListLock lock(pContext);
  IPCDEVICE* device = ListedVmsDevice(pContext, llDeviceId);
  if (device == nullptr) return false;
  const IPCDeviceBasicInfo* basic = device->GetBasicInfo();
  UtilCopyText(acVmsId, sizeof(acVmsId), basic->organizationId);
  llRegionKey = basic->vmsRegionKey;
  return true;
}

int32_t IPCAppVMSResetDevicePasswordTask::Send(int32_t step) {
  const uint64_t now = PlatClockMonotonicMs();
  if (bLooked && now - ullLookedMs < IPC_VMS_RESET_LOOK_MS) return kNoRequest;
  bLooked = true;
  ullLookedMs = now;
  if (!FindListedDevice()) return kNoRequest;  // looked for again; the lifetime bounds it
  return IPCAppVmsRequestTask::Send(step);
}

int32_t IPCAppVMSResetDevicePasswordTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->ResetDevicePassword(acVmsId, llRegionKey, llDeviceId, kResetUser, acPassword, CommAnswerQueue());
}

void IPCAppVMSResetDevicePasswordTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  if (object == nullptr) return;
  std::string message;
  int errorCode = -1;
  int32_t read = object->OnResetDevicePassword(commId, &message, &errorCode);
  UtilCopyText(acMessage, sizeof(acMessage), message.c_str());
  if (read != 0) return ReadFailed(read);
  iSubCode = errorCode;
  if (errorCode != 0) return;
  IPCDeviceListLock lock(pContext);
  IPCDEVICE* device = ListedVmsDevice(pContext, llDeviceId);
  if (device != nullptr) device->SetPassword(acPassword);
}
