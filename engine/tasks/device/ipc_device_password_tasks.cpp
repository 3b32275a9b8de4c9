// The activation and password-status tasks of a device.
#include "engine/tasks/device/ipc_device_password_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const int32_t kPasswordSuccessText = 537;
const int32_t kPasswordFailureText = 538;
const int32_t kPasswordTimeoutText = 540;

IPCDeviceId KeyOf(const IPCDEVICE* device, int32_t listType) {
  return IPCDeviceId{device != nullptr ? device->GetDeviceID() : -1, listType, -1};
}

// Runs change on the record under the device-list lock; false when the lock
// could not be taken (nothing changed).
template <typename F>
bool UnderListLock(IPCAPPCONTEXT* context, F change) {
  IPCDeviceListContext* list = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (list == nullptr || list->Lock() != 0) return false;
  change();
  list->Unlock();
  return true;
}

}  // namespace

IPCDevicePasswordTaskBase::IPCDevicePasswordTaskBase(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     IPCDEVICE* device, int32_t listType, IPCDeviceLoginWire* wire)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType),
      pWire(wire != nullptr ? wire : IPCDeviceLoginWire::Shipped()),
      key(KeyOf(device, listType)) {
  // No start state and no login first: the first pass sends.
  SetStep(kStep);
}

int32_t IPCDevicePasswordTaskBase::CheckDevice() {
  if (pDevice == nullptr) return 0;
  IPCDEVICE* found = nullptr;
  bool same = pContext != nullptr && pContext->HoldListedDevice(&key, &found) == IPC_OK && found == pDevice;
  IPCDEVICE::Release(found);
  if (same) return 1;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppExecutorDev:: task 0x%08x: device left list %d\n",
         (unsigned)uiRequestID, key.iListType);
  iErrorCode = IPC_ERR_CANCELLED;
  SetState(EXECUTOR_TASK_FINISH);
  return 0;
}

int32_t IPCDevicePasswordTaskBase::OnStop() {
  return PostResultFormatted(kPasswordSuccessText, kPasswordFailureText, kPasswordTimeoutText, -1, 0, 0, nullptr);
}

// ---- activation ----

IPCAPPDEVICEACTIVATETASK::IPCAPPDEVICEACTIVATETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   IPCDEVICE* device, int32_t listType, IPCDeviceLoginWire* wire)
    : IPCDevicePasswordTaskBase(outRequestId, context, device, listType, wire) {
  memset(acUser, 0, sizeof(acUser));
  memset(acPassword, 0, sizeof(acPassword));
  memset(acResetEmail, 0, sizeof(acResetEmail));
}

IPCAPPDEVICEACTIVATETASK::~IPCAPPDEVICEACTIVATETASK() { explicit_bzero(acPassword, sizeof(acPassword)); }

void IPCAPPDEVICEACTIVATETASK::SetTexts(const char* user, const char* password, const char* resetEmail) {
  UtilCopyText(acUser, sizeof(acUser), user != nullptr ? user : "");
  UtilCopyText(acPassword, sizeof(acPassword), password != nullptr ? password : "");
  UtilCopyText(acResetEmail, sizeof(acResetEmail), resetEmail != nullptr ? resetEmail : "");
}

int32_t IPCAPPDEVICEACTIVATETASK::Send(int32_t step) {
  if (step != kStep || pDevice == nullptr) return kNoRequest;
  // The password travels sealed only: a clear copy beside the ciphertext
  // would undo the sealing on a plain connection.
  char cipher[IPC_DEVICE_CIPHER_BYTES] = {};
  int32_t length = (int32_t)strlen(acPassword);
  if (length < 1 || IPCUtils::RsaEncryptWithDeviceKey(acPassword, length, cipher) < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: activate: no sealed password, nothing sent\n");
    return IPC_ERR;
  }
  int32_t id = IPC_ERR;
  // The activation always goes straight to the device.
  UnderListLock(pContext, [&] {
    QZWCOMMHL* comm = pDevice->GetComm();
    if (comm != nullptr)
      id = pWire->SetPassword(comm, acUser, acPassword, acResetEmail, cipher, CommAnswerQueue(),
                              DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1));
  });
  return id;
}

int32_t IPCAPPDEVICEACTIVATETASK::OnResponse(int32_t step) {
  // Only a password the device took is kept: a refused one would break the
  // next login.
  if (step == kStep && iErrorCode == IPC_OK) UnderListLock(pContext, [&] { pDevice->SetPassword(acPassword); });
  return SetStep(-1);
}

// ---- password status ----

IPCAPPDEVICEGETPWDSTATUSTASK::IPCAPPDEVICEGETPWDSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           IPCDEVICE* device, int32_t listType,
                                                           IPCDeviceLoginWire* wire)
    : IPCDevicePasswordTaskBase(outRequestId, context, device, listType, wire) {}

int32_t IPCAPPDEVICEGETPWDSTATUSTASK::Send(int32_t step) {
  if (step != kStep || pDevice == nullptr) return kNoRequest;
  int32_t id = IPC_ERR;
  UnderListLock(pContext, [&] {
    QZWCOMMHL* comm = pDevice->GetComm();
    if (comm != nullptr)
      id = pWire->GetPasswordStatus(comm, CommAnswerQueue(),
                                    DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1));
  });
  return id;
}

int32_t IPCAPPDEVICEGETPWDSTATUSTASK::OnResponse(int32_t step) {
  // A reply (a refusal carries the code too) is read; a time-out or a lost
  // connection leaves the mark as it was.
  if (step == kStep && (iErrorCode == IPC_OK || iErrorCode == IPC_ERR_SERVER)) {
    UnderListLock(pContext, [&] {
      int32_t status = 0;
      QZWCOMMHL* comm = pDevice->GetComm();
      if (comm != nullptr && pWire->ReadPasswordStatus(comm, iCommRequestId, &status) == IPC_OK)
        pDevice->GetSettings()->hasPassword = status != kNoPassword ? 1 : 0;
    });
  }
  return SetStep(-1);
}
