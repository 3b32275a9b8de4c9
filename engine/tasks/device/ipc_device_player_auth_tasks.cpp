// The media-encryption switch read and the user check before a player.
#include "engine/tasks/device/ipc_device_player_auth_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Finds out whether a device's media is encrypted and, if so, has the user checked before a player
// opens. The executor task sends nothing to the device itself: each step posts a sub-task through
// the context and waits for its request id. The switch value does not come back with the
// sub-task's result but through the device record, which the parent reads afterwards. SetCheck has
// to run before the second step, which hands its texts and report flag on.
const IPCSystemTexts kPlayerAuthTexts = {537, 538, 540};

}  // namespace

// ---- the switch read ----

IPCAPPDevGetMediaEncryptSwitchTask::IPCAPPDevGetMediaEncryptSwitchTask(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kPlayerAuthTexts) {}

int32_t IPCAPPDevGetMediaEncryptSwitchTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  // The call also fills extraCommId, which OnResponse needs to find the peer address on the cloud
  // comm object.
  return ipc != nullptr ? ipc->GetMediaEncrypt(Answers(), Route(), &extraCommId) : IPC_ERR;
}

int32_t IPCAPPDevGetMediaEncryptSwitchTask::OnResponse() {
  // A refusal or a time-out leaves the record's switch as it was.
  if (iErrorCode == IPC_OK) {
    int32_t status = 0;
    // The reader's code replaces the task's own, so a reply that arrived but could not be used
    // still ends as a failure, with the status as its sub-code.
    iErrorCode = pContext->PeekMediaEncrypt(&status, device, iCommRequestId);
    if (iErrorCode != IPC_OK) iSubCode = status;
  }
  // This stands outside the success test, so a failed read through the cloud has its peer address
  // fetched as well.
  if (deviceRef.iListType != IPC_LIST_CLOUD) {
    ClearStatisticsEvent();
  } else if (QZWCOMMHLIPC* ipc = Requests()) {
    FetchPeerIpFromComm(ipc->GetCloudComm(), extraCommId);
  }
  return iErrorCode;
}

// ---- the check before a player ----

IPCAppAuthenticateForPlayerTask::IPCAppAuthenticateForPlayerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 IPCDEVICE* device, int32_t listType)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType) {
  memset(acUser, 0, sizeof(acUser));
  memset(acPassword, 0, sizeof(acPassword));
}

// A plain memset just before the object dies may be dropped by the optimizer; explicit_bzero is
// not.
IPCAppAuthenticateForPlayerTask::~IPCAppAuthenticateForPlayerTask() { explicit_bzero(acPassword, sizeof(acPassword)); }

void IPCAppAuthenticateForPlayerTask::SetCheck(const char* user, const char* password, int32_t reportFlag,
                                               int32_t statisticsEventId) {
  UtilCopyText(acUser, sizeof(acUser), user != nullptr ? user : "");
  UtilCopyText(acPassword, sizeof(acPassword), password != nullptr ? password : "");
  iReportFlag = reportFlag;
  iStatisticsEventId = statisticsEventId;
}

IPCDeviceId IPCAppAuthenticateForPlayerTask::Key() const {
  return IPCDeviceId{pDevice != nullptr ? pDevice->GetDeviceID() : -1, iListType, -1};
}

int32_t IPCAppAuthenticateForPlayerTask::Send(int32_t step) {
  const IPCDeviceId key = Key();
  uint32_t id = 0;
  int32_t r = IPC_ERR;
  if (step == kStepEncryptSwitch) {
    r = pContext->DevReqGetMediaEncryptSwitch(&id, &key, 1, iStatisticsEventId);
  } else if (step == kStepCheckUser) {
    r = pContext->DevReqCheckUserInfo(&id, &key, acUser, acPassword, 1, iReportFlag, iStatisticsEventId);
  }
  // Both conditions are needed: an OK without a request id would leave the task with nothing to
  // wait for.
  if (r == IPC_OK && id != 0) {
    iLoginRequestId = (int32_t)id;  // the sub-task's result is waited for
  } else {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: authenticate: step %d not posted (%d)\n", step,
           r);
    // A negative code is kept as the reason. With r = 0 and id = 0 the code becomes IPC_ERR, so a
    // sub-task that was not posted cannot pass for success.
    iErrorCode = r < 0 ? r : IPC_ERR;
    SetStep(-1);
  }
  // No device request of this task's own: only sub-tasks.
  return kNoRequest;
}

int32_t IPCAppAuthenticateForPlayerTask::OnResponse(int32_t step) {
  // The result of the user check ends the task with its own code. A failed switch read ends it
  // too, so an unknown switch is not taken as off.
  if (step != kStepEncryptSwitch || iErrorCode != IPC_OK) return SetStep(-1);
  // The switch the sub-task stored is read under the device-list lock.
  int32_t encrypted = 0;
  IPCDeviceListContext* list = pContext->GetDeviceListContext();
  bool locked = list != nullptr && list->Lock() == 0;
  encrypted = pDevice->GetMediaEncryptSwitch();
  if (locked) list->Unlock();
  // With the switch off the task ends here with IPC_OK, and the typed name and password are never
  // looked at.
  return SetStep(encrypted != 0 ? kStepCheckUser : -1);
}

int32_t IPCAppAuthenticateForPlayerTask::OnStop() {
  return PostResultFormatted(kPlayerAuthTexts.success, kPlayerAuthTexts.failure, kPlayerAuthTexts.timeout, -1, 0, 0,
                             nullptr);
}
