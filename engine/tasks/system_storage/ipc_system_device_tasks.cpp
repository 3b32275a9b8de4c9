// The device's own settings tasks: reset, timed reboot, clock read,
// platform binding, configuration recovery, unbinding, name and the hidden
// channels.
#include "engine/tasks/system_storage/ipc_system_device_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Carries out the device's own settings: remote tasks that ask the device, and local ones that
// change only its record. A remote task's Send goes through Requests(), Answers() and, but for
// recovery, Route(); where OnResponse changes the record, it does so under the device-list lock
// and only while iErrorCode is IPC_OK. Local tasks do their work in ApplyLocal, which changes the
// record and saves it in one go. Both kinds report through a set of success, failure and timeout
// texts chosen in the constructor.
const IPCSystemTexts kSystemDeviceTasksGenericTexts = {537, 538, 540};
const IPCSystemTexts kResetTexts = {376, 377, 378};
const IPCSystemTexts kTimingRebootTexts = {382, 383, 384};
const IPCSystemTexts kRebootInfoTexts = {385, 386, 387};
const IPCSystemTexts kClockTexts = {666, 667, 668};
const IPCSystemTexts kRecoverTexts = {684, 685, 686};
const IPCSystemTexts kAliasTexts = {198, 199, 200};

// Kinds of device the name request knows: 0 camera ("sys"), 1 recorder ("basic").
const int32_t kSystemDeviceTasksKindCamera = 0;
const int32_t kSystemDeviceTasksKindRecorder = 1;

}  // namespace

// ---- the remote base ----

IPCSystemRemoteTask::IPCSystemRemoteTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                         IPCSystemTexts t)
    : IPCBaseRemoteDeviceTask(outRequestId, context, ref), texts(t) {}

// Hands over all three texts of the task; which one is used is settled in PostResultFormatted and
// not here.
int32_t IPCSystemRemoteTask::ReportResult() {
  return PostResultFormatted(texts.success, texts.failure, texts.timeout, -1, -1, -1, nullptr);
}

// Null when there is no device or its comm is of another type. The Send methods turn that into
// IPC_ERR, and a result that is not null also proves that device is set.
QZWCOMMHLIPC* IPCSystemRemoteTask::Requests() const {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// The list type comes from the task's reference, so the route follows the list the device was
// named in. Without a device the route is direct.
DeviceRoute IPCSystemRemoteTask::Route() const {
  return DeviceRouteOf(device != nullptr ? device->GetRouteViaCloud(deviceRef.iListType, 0) : DEVICE_ROUTE_DIRECT,
                       -1, -1);
}

// Needs a context, since pContext is used without a test.
RecordQueue* IPCSystemRemoteTask::Answers() const { return pContext->GetCommOutQueue(1); }

// False when there is no list or its lock is refused; the record must then be left alone and
// UnlockList not called.
bool IPCSystemRemoteTask::LockList() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  return list != nullptr && list->Lock() == 0;
}

// Valid only after LockList returned true, which is why context and list are not tested again.
void IPCSystemRemoteTask::UnlockList() { pContext->GetDeviceListContext()->Unlock(); }

// ---- reset ----

IPCAPPDEVRESETTASK::IPCAPPDEVRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kResetTexts) {}

int32_t IPCAPPDEVRESETTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->Reset(Answers(), Route()) : IPC_ERR;
}

int32_t IPCAPPDEVRESETTASK::OnResponse() {
  // Only a device named in the direct list has its record changed; after a reset through another
  // list the record stays as it is.
  if (iErrorCode != IPC_OK || deviceRef.iListType != IPC_LIST_DIRECT) return 0;
  // The device is back to its factory state: the direct list's entry and
  // its password no longer hold.
  UnderListLock([this] {
    device->SetListOnline(-1, IPC_LIST_DIRECT);
    device->SetPassword("");
    // Saved last and under the same lock, so the stored entry has both the offline state and the
    // cleared password.
    pContext->GetDeviceListContext()->SaveDevice(device);
  });
  return 0;
}

// ---- timed reboot ----

IPCAPPDEVTIMINGREBOOTTASK::IPCAPPDEVTIMINGREBOOTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     const DeviceRef& ref, const QZWTimingReboot_s& p)
    : IPCSystemRemoteTask(outRequestId, context, ref, kTimingRebootTexts), plan(p) {
  // The plan is the task's own copy. Its last byte is forced to zero so that time ends inside its
  // field even if the caller filled it; such a text loses its last character.
  plan.time[sizeof(plan.time) - 1] = '\0';
}

int32_t IPCAPPDEVTIMINGREBOOTTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetTimingReboot(&plan, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAPPDEVTIMINGREBOOTTASK::OnResponse() {
  // The reply is only a confirmation: the plan that was sent is what the record gets.
  if (iErrorCode == IPC_OK) UnderListLock([this] { device->SetTimingReboot(&plan); });
  return 0;
}

IPCAPPDEVGETREBOOTINFOTASK::IPCAPPDEVGETREBOOTINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kRebootInfoTexts) {}

int32_t IPCAPPDEVGETREBOOTINFOTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetTimingReboot(Answers(), Route()) : IPC_ERR;
}

int32_t IPCAPPDEVGETREBOOTINFOTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  UnderListLock([this] {
    QZWTimingReboot_s plan;
    memset(&plan, 0, sizeof(plan));
    int32_t r = Requests()->OnGetTimingReboot(iCommRequestId, &plan);
    // The reader's own code is kept beside the general result: if it returns 3, iSubCode is 3 and
    // iErrorCode is IPC_ERR.
    iSubCode = r;
    if (r != 0) {
      iErrorCode = IPC_ERR;
      // Leaves only the lambda, with the lock still to be released by UnderListLock; the record
      // keeps its old plan.
      return;
    }
    device->SetTimingReboot(&plan);
  });
  return 0;
}

// ---- clock ----

IPCAppGetDeviceClockInfoTask::IPCAppGetDeviceClockInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kClockTexts) {}

int32_t IPCAppGetDeviceClockInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetClockInfo(Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppGetDeviceClockInfoTask::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  // The record held may have left its list while the task waited: the
  // list's own record, found again, is the one the answer is for.
  IPCDEVICE* listed = nullptr;
  // Compares addresses, not ids: a device that was removed and added again under the same id has
  // another record, and the answer is then refused as IPC_ERR_NO_DEVICE.
  if (pContext->HoldListedDevice(&deviceRef, &listed) != IPC_OK || listed != device) {
    IPCDEVICE::Release(listed);
    iErrorCode = IPC_ERR_NO_DEVICE;
    return 0;
  }
  // The hold served only the comparison; from here the task's own pointer, which is the same
  // record, is used.
  IPCDEVICE::Release(listed);
  UnderListLock([this] {
    QZWClockInfo_s clock;
    memset(&clock, 0, sizeof(clock));
    // Any code but 0 becomes IPC_ERR, and unlike the reboot read the exact code is not kept in
    // iSubCode.
    iErrorCode = Requests()->OnGetClockInfo(iCommRequestId, &clock) == 0 ? IPC_OK : IPC_ERR;
    if (iErrorCode == IPC_OK) device->SetClockInfo(&clock);
  });
  return 0;
}

// ---- platform binding ----

IPCAppDevGetDevicePlatformBoundTask::IPCAppDevGetDevicePlatformBoundTask(uint32_t* outRequestId,
                                                                         IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                                         int32_t k)
    : IPCSystemRemoteTask(outRequestId, context, ref, kSystemDeviceTasksGenericTexts), kind(k) {}

int32_t IPCAppDevGetDevicePlatformBoundTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetPlatformBound(kind, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevGetDevicePlatformBoundTask::OnResponse() {
  // The context does the reading of this reply: it gets the address of iSubCode to fill, and its
  // return value becomes the task's result.
  if (iErrorCode == IPC_OK) iErrorCode = pContext->PeekQUMSConfig(&iSubCode, device, iCommRequestId);
  return 0;
}

IPCAppDevSetDevicePlatformBoundTask::IPCAppDevSetDevicePlatformBoundTask(uint32_t* outRequestId,
                                                                         IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                                         int32_t k, const QZWPlatformBind_s& b)
    : IPCSystemRemoteTask(outRequestId, context, ref, kSystemDeviceTasksGenericTexts), kind(k), bind(b) {}

int32_t IPCAppDevSetDevicePlatformBoundTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetPlatformBound(&bind, kind, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevSetDevicePlatformBoundTask::OnResponse() {
  // Stores the binding that was sent. The kind goes only into the request and is not passed to the
  // record.
  if (iErrorCode == IPC_OK) UnderListLock([this] { device->SetPlatformBound(&bind); });
  return 0;
}

// ---- recovery, unbinding ----

IPCAppDevRecoverIPCConfig::IPCAppDevRecoverIPCConfig(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     const DeviceRef& ref, int32_t k)
    : IPCSystemRemoteTask(outRequestId, context, ref, kRecoverTexts), kind(k) {}

int32_t IPCAppDevRecoverIPCConfig::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  DeviceRoute route;
  // Built from the full key, channel included, where Route() passes -1 for its last two values.
  // device needs no test, because Requests() gives null without one.
  device->MakeRoute(&route, DeviceKey{deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel});
  return ipc->RecoverConfig(kind, Answers(), route);
}

IPCAPPDEVUNBINDTASK::IPCAPPDEVUNBINDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kSystemDeviceTasksGenericTexts) {}

int32_t IPCAPPDEVUNBINDTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->Unbind(Answers(), Route()) : IPC_ERR;
}

// ---- name ----

IPCAPPMODIFYDEVICEALIASTASK::IPCAPPMODIFYDEVICEALIASTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref, const char* text)
    : IPCSystemRemoteTask(outRequestId, context, ref, kAliasTexts) {
  // A null name becomes an empty one, and a long name is cut to the field. The same cut text is
  // later sent and stored, so device and record hold the same name.
  UtilCopyText(alias, sizeof(alias), text != nullptr ? text : "");
}

int32_t IPCAPPMODIFYDEVICEALIASTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  // Read from the record at sending time, not when the task was made.
  int32_t kind = device->GetDeviceType();
  // A kind the name request does not know sends nothing: a failure now,
  // not a wait for a reply that never comes.
  if (kind != kSystemDeviceTasksKindCamera && kind != kSystemDeviceTasksKindRecorder) return IPC_ERR;
  return ipc->SetDeviceAlias(kind, alias, Answers(), Route());
}

int32_t IPCAPPMODIFYDEVICEALIASTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  UnderListLock([this] {
    device->SetAlias(alias);
    // The name is already changed on the device and in the record at this point, so IPC_ERR from
    // here means only that saving the list entry failed.
    if (pContext->GetDeviceListContext()->SaveDevice(device) != 0) iErrorCode = IPC_ERR;
  });
  return 0;
}

// ---- hidden channels ----

IPCSystemLocalTask::IPCSystemLocalTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCSystemLocalTask(outRequestId, context, ref, kSystemDeviceTasksGenericTexts) {}

IPCSystemLocalTask::IPCSystemLocalTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                       IPCSystemTexts t)
    : IPCBASELOCALDEVICETASK(outRequestId, context, ref), texts(t) {}

int32_t IPCSystemLocalTask::ReportResult() {
  return PostResultFormatted(texts.success, texts.failure, texts.timeout, -1, -1, -1, nullptr);
}

bool IPCSystemLocalTask::LockList() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  return list != nullptr && list->Lock() == 0;
}

void IPCSystemLocalTask::UnlockList() { pContext->GetDeviceListContext()->Unlock(); }

// Saves without taking the lock, so the caller must hold it. Any save code but 0 is reported as
// IPC_ERR.
int32_t IPCSystemLocalTask::SaveLocked() {
  return pContext->GetDeviceListContext()->SaveDevice(device) == 0 ? IPC_OK : IPC_ERR;
}

// Sets iErrorCode and returns the same value. A negative code is flattened: -7 is logged as -7 but
// ends as IPC_ERR, so the log is the place to find the exact cause.
int32_t IPCSystemLocalTask::Saved(int32_t r) {
  if (r != IPC_OK) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: device record not changed (%d)\n", r);
  return iErrorCode = r < 0 ? IPC_ERR : IPC_OK;
}

IPCAPPSETISHIDECHANNELTASK::IPCAPPSETISHIDECHANNELTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const DeviceRef& ref, int32_t h, int32_t c)
    : IPCSystemLocalTask(outRequestId, context, ref), hidden(h), channel(c) {}

// The change is passed to ChangeAndSave as a lambda working on the record it is given; the device
// itself is sent nothing.
int32_t IPCAPPSETISHIDECHANNELTASK::ApplyLocal() {
  return ChangeAndSave([this](IPCDEVICE* d) {
    // Any hidden value but 0 counts as 1, so 5 hides the channel just as 1 does. The flag is set
    // for the list type of the reference, and a negative answer, as for a channel the record
    // refuses, becomes IPC_ERR_ARGUMENT.
    return d->SetChannelHidden(hidden != 0 ? 1 : 0, channel, deviceRef.iListType) < 0 ? IPC_ERR_ARGUMENT : IPC_OK;
  });
}

IPCAPPSETISHIDEINACTIVECHANNELTASK::IPCAPPSETISHIDEINACTIVECHANNELTASK(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                                       int32_t h)
    : IPCSystemLocalTask(outRequestId, context, ref), hidden(h) {}

// Works like the single-channel task but passes no channel: one flag for the inactive channels
// under this list type.
int32_t IPCAPPSETISHIDEINACTIVECHANNELTASK::ApplyLocal() {
  return ChangeAndSave([this](IPCDEVICE* d) {
    return d->SetHideInactiveChannels(hidden != 0 ? 1 : 0, deviceRef.iListType) < 0 ? IPC_ERR_ARGUMENT : IPC_OK;
  });
}
