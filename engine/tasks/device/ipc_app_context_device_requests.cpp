// Request functions of the engine context that work on one device: the
// device login (which the re-login of the device tasks and the executor's
// login step post), the connect step before an add, an update, an upgrade,
// a reboot or a share, and the password tasks.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/device/ipc_device_login_task.h"
#include "engine/tasks/device/ipc_device_password_tasks.h"
#include "engine/tasks/device/ipc_device_user_check_task.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const int32_t kConnectSuccessText = 286;
const int32_t kConnectFailureText = 287;
const int32_t kConnectTimeoutText = 288;

}  // namespace

int32_t IPCAPPCONTEXT::DevReqLogin(uint32_t* outId, IPCDEVICE* device, int32_t listType, const char* user,
                                   const char* password, int32_t sync, int32_t markOffline, int32_t prepared) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  IPCAPPDEVICELOGINTASK* task = new IPCAPPDEVICELOGINTASK(outId, this, device, listType);
  task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
  task->SetCredentials(user, password, prepared);
  if (markOffline == 0) task->ClearReportFlag();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: DevReqLogin device %lld (list %d)\n",
         static_cast<long long>(device->GetDeviceID()), listType);
  return PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::DevReqLoginById(uint32_t* outId, const IPCDeviceId* id, const char* user, const char* password,
                                       int32_t sync, int32_t markOffline) {
  IPCDEVICE* device = nullptr;
  if (id == nullptr || HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  // The task takes its own reference; the look-up's is dropped after.
  int32_t r = DevReqLogin(outId, device, id->iListType, user, password, sync, markOffline, 0);
  IPCDEVICE::Release(device);
  return r;
}

int32_t IPCAPPCONTEXT::DevReqCheckUserInfo(uint32_t* outId, const IPCDeviceId* id, const char* user,
                                           const char* password, int32_t sync, int32_t markOffline,
                                           int32_t statisticsEventId) {
  IPCDEVICE* device = nullptr;
  if (id == nullptr || HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  int32_t reachable = 0;
  IPCDeviceListContext* list = GetDeviceListContext();
  if (list != nullptr && list->Lock() == 0) {
    reachable = device->GetLocallyReachable();
    list->Unlock();
  }
  if (id->iListType != IPC_LIST_CLOUD || reachable != 0) {
    // The record already held: the login task takes its own reference.
    int32_t r = DevReqLogin(outId, device, id->iListType, user, password, sync, markOffline, 0);
    IPCDEVICE::Release(device);
    return r;
  }
  IPCDEVICE::Release(device);
  // A device reached only through the cloud: the cloud checks the user.
  // A credential that does not fit is refused, never cut.
  if ((user != nullptr && strlen(user) >= IPC_USER_CHECK_TEXT_BYTES) ||
      (password != nullptr && strlen(password) >= IPC_USER_CHECK_TEXT_BYTES))
    return IPC_ERR_ARGUMENT;
  IPCAPPDevCheckUserInfoTask* task = new IPCAPPDevCheckUserInfoTask(outId, this, *id);
  UtilCopyText(task->userName, sizeof(task->userName), user);
  UtilCopyText(task->password, sizeof(task->password), password);
  task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
  if (statisticsEventId != 0) task->SetStatisticsEvent(statisticsEventId, 0, "CheckUserInfo", 0);
  (void)markOffline;  // the cloud's check marks nothing offline
  return PostTask(task, 0);
}

int32_t IPCAPPCONTEXT::DevReqConnect(uint32_t* outId, IPCDEVICE* device, int32_t listType) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  // The record's texts are copied under the device-list lock by the
  // caller's rule; the task copies them again at once.
  char user[IPC_LOGIN_TEXT_BYTES] = {};
  char password[IPC_LOGIN_TEXT_BYTES] = {};
  IPCDeviceListContext* list = GetDeviceListContext();
  bool locked = list != nullptr && list->Lock() == 0;
  UtilCopyText(user, sizeof(user), device->GetUsername());
  UtilCopyText(password, sizeof(password), device->GetPassword());
  if (locked) list->Unlock();
  int32_t r = DevReqLogin(outId, device, listType, user, password, 1, 1, 0);
  explicit_bzero(password, sizeof(password));
  return r;
}

int32_t IPCAPPCONTEXT::ConnectDevice(int32_t* outCode, IPCDEVICE* device, int32_t listType, char* text,
                                     int32_t waitMs) {
  uint32_t id = 0;
  int32_t code = 0;
  int32_t result = DevReqConnect(&id, device, listType);
  if (result != IPC_OK || id == 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Add: failed to conn dev %d\n", result);
    if (result == IPC_OK) result = IPC_ERR;
  } else {
    QZMESSAGE m;
    QZMessageClear(&m);
    // Bounded: a login that never reports (a lost task) must not hold the
    // caller's thread.
    result = IPCUtils::WaitForResult(id, waitMs, &m, GetAppOutQueue(1));
    if (result != IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Add: failed to get conn dev rst%d\n", result);
    } else {
      result = m.iParam0;
      code = (int32_t)(uint32_t)(m.llParam & 0xffffffffu);
      if (result == IPC_OK) code = 0;  // the payload of a success is the has-password flag
    }
  }
  SetResultMessage(text, result, code, kConnectSuccessText, kConnectFailureText, kConnectTimeoutText, 0);
  if (outCode != nullptr) *outCode = code;
  return result;
}

int32_t IPCAPPCONTEXT::AddDeviceToList(int32_t* outCode, IPCDEVICE* record, const IPCDeviceId* id, int32_t allowUpdate,
                                       int32_t dropOnFailure, int32_t retryConnect, int32_t passA, int32_t passB) {
  IPCDeviceListContext* list = GetDeviceListContext();
  if (list == nullptr) return IPC_ERR;
  return list->AddDevice(outCode, record, id, allowUpdate, dropOnFailure, retryConnect, passA, passB,
                         [this](int32_t* code, IPCDEVICE* target, int32_t listType, char* text, int32_t a, int32_t b) {
                           return ConnectDeviceForAdd(code, target, listType, text, a, b);
                         });
}

namespace {

// The loop of the batch password requests: one task per device of ids, the
// look-up under the device-list lock, a stop at the first absent device.
template <typename Make>
int32_t PostPerDevice(IPCAPPCONTEXT* context, uint32_t* outId, const IPCDeviceId* ids, int32_t count, Make make) {
  if (ids == nullptr || count < 1 || count > IPCAPPCONTEXT::IPC_DEVICE_BATCH_MAX) return IPC_ERR_ARGUMENT;
  int32_t r = IPC_OK;
  for (int32_t i = 0; i < count; ++i) {
    IPCDEVICE* device = nullptr;
    if (context->HoldListedDevice(&ids[i], &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
    IPCThreadTask* task = make(outId, device, ids[i].iListType);
    IPCDEVICE::Release(device);
    r = context->PostTask(task, 1);
  }
  return r;
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqActivate(uint32_t* outId, const IPCDeviceId* ids, int32_t count, const char* user,
                                      const char* password, const char* resetEmail) {
  return PostPerDevice(this, outId, ids, count, [&](uint32_t* out, IPCDEVICE* device, int32_t listType) {
    IPCAPPDEVICEACTIVATETASK* task = new IPCAPPDEVICEACTIVATETASK(out, this, device, listType);
    task->SetTexts(user, password, resetEmail);
    return task;
  });
}

int32_t IPCAPPCONTEXT::DevReqGetPwdStatus(uint32_t* outId, const IPCDeviceId* ids, int32_t count) {
  return PostPerDevice(this, outId, ids, count, [&](uint32_t* out, IPCDEVICE* device, int32_t listType) {
    return new IPCAPPDEVICEGETPWDSTATUSTASK(out, this, device, listType);
  });
}
