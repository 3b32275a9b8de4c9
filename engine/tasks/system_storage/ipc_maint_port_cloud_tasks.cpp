// The port, cloud binding, cloud status and root account tasks.
#include "engine/tasks/system_storage/ipc_maint_port_cloud_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Reads and sets a device's service ports, reads its cloud state and fetches its root password.
// Each task picks its first step in OnStart, sends that step's request in Send, takes the answer
// in OnResponse and posts the result in OnStop; step -1 means nothing is left to ask. The port
// tasks chain two steps, 10 and then 11, because the ports sit behind two separate requests, while
// the others need a single one. OnResponse looks at iErrorCode before it reads an answer, and what
// the answer's reader reports goes into iSubCode.
enum { kPortStepRtspMedia = 10, kPortStepWeb = 11, kCloudStepBind = 11, kCloudStepStatus = 0, kRootStep = 0 };

}  // namespace

// ---- ports ----

IPCAppDevGetPortTask::IPCAppDevGetPortTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                           int32_t listType)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {}

int32_t IPCAppDevGetPortTask::OnStart() { return SetStep(kPortStepRtspMedia); }

int32_t IPCAppDevGetPortTask::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  // Any step other than 11 falls through to the media request, so a further step would need its
  // own branch here.
  return step == kPortStepWeb ? ipc->GetUhttpdPort(CommAnswerQueue(), Route())
                              : ipc->GetCetPorts(CommAnswerQueue(), Route());
}

// Both answers fill the same ports member, and the device record is written only after the second
// one. If either request fails, the record keeps the ports it had.
int32_t IPCAppDevGetPortTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  // A value the device leaves out keeps the default it serves on.
  if (step != kPortStepWeb) {
    // ORed rather than assigned, so a code from this first answer still reaches the result after
    // the web answer has been read.
    iSubCode |= Requests()->OnGetCetPorts(iCommRequestId, &ports);
    return SetStep(kPortStepWeb);
  }
  iSubCode |= Requests()->OnGetUhttpdPort(iCommRequestId, &ports);
  if (LockList()) {
    pDevice->SetPorts(&ports);
    UnlockList();
  }
  return SetStep(-1);
}

int32_t IPCAppDevGetPortTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }

IPCAppDevSetPortTask::IPCAppDevSetPortTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                           int32_t listType, const QZWDevicePorts_s& p)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), ports(p) {}

int32_t IPCAppDevSetPortTask::OnStart() { return SetStep(kPortStepRtspMedia); }

int32_t IPCAppDevSetPortTask::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  return step == kPortStepWeb ? ipc->SetUhttpdPort(&ports, CommAnswerQueue(), Route())
                              : ipc->SetCetPorts(&ports, CommAnswerQueue(), Route());
}

// The device record stays: the ports are read again when they are needed.
int32_t IPCAppDevSetPortTask::OnResponse(int32_t step) {
  // Nothing is rolled back. If the media request fails the web port is not sent; if the web
  // request fails, the media ports have already been sent.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) {
    iSubCode |= IPC_ERR;
    return SetStep(-1);
  }
  iSubCode |= step == kPortStepWeb ? ipc->OnSetUhttpdPort(iCommRequestId) : ipc->OnSetCetPorts(iCommRequestId);
  // Step 10 leads to 11, and 11 to -1. A nonzero code from the media answer does not hold back the
  // web port.
  return SetStep(step != kPortStepWeb ? kPortStepWeb : -1);
}

int32_t IPCAppDevSetPortTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }

// ---- cloud binding and status ----

IPCMaintCloudReadTask::IPCMaintCloudReadTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                             int32_t listType, int32_t channel, int32_t step, Ask a, Peek p)
    : IPCSystemExecutorTask(outRequestId, context, device, listType),
      channelIndex(channel),
      firstStep(step),
      ask(a),
      peek(p) {}

int32_t IPCMaintCloudReadTask::OnStart() { return SetStep(firstStep); }

// The step is ignored because the derived class has already chosen the request through the ask
// member pointer. The channel index plays no part here; it is used only when the answer is read.
int32_t IPCMaintCloudReadTask::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? (ipc->*ask)(CommAnswerQueue(), Route()) : IPC_ERR;
}

int32_t IPCMaintCloudReadTask::OnResponse(int32_t) {
  // The reader reports twice: its return value joins iErrorCode, and its sub code comes back
  // through the pointer.
  if (iErrorCode == IPC_OK) iErrorCode |= (pContext->*peek)(&iSubCode, pDevice, iCommRequestId, channelIndex);
  return SetStep(-1);
}

int32_t IPCMaintCloudReadTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }

IPCAppDeviceGetCloudInfoTask::IPCAppDeviceGetCloudInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           IPCDEVICE* device, int32_t listType, int32_t channel)
    : IPCMaintCloudReadTask(outRequestId, context, device, listType, channel, kCloudStepBind,
                            &QZWCOMMHLIPC::GetCloudBindInfo, &IPCAPPCONTEXT::PeekCloudBindInfo) {}

IPCAppDeviceGetCloudStatusTask::IPCAppDeviceGetCloudStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               IPCDEVICE* device, int32_t listType, int32_t channel)
    : IPCMaintCloudReadTask(outRequestId, context, device, listType, channel, kCloudStepStatus,
                            &QZWCOMMHLIPC::GetCloudDeviceStatus, &IPCAPPCONTEXT::PeekCloudDeviceStatus) {}

// ---- root account ----

IPCAppDeviceGetUserManagementRootTask::IPCAppDeviceGetUserManagementRootTask(uint32_t* outRequestId,
                                                                             IPCAPPCONTEXT* context,
                                                                             IPCDEVICE* device, int32_t listType,
                                                                             char* buffer)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), callerBuffer(buffer) {
  if (callerBuffer != nullptr) memset(callerBuffer, 0, QZW_ROOT_PASSWORD_SIZE);
}

IPCAppDeviceGetUserManagementRootTask::~IPCAppDeviceGetUserManagementRootTask() {
  // Covers a task destroyed before OnStop ran. A plain memset of memory about to die may be
  // dropped by the optimiser; explicit_bzero may not.
  explicit_bzero(password, sizeof(password));
}

int32_t IPCAppDeviceGetUserManagementRootTask::OnStart() { return SetStep(kRootStep); }

int32_t IPCAppDeviceGetUserManagementRootTask::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetUserManagementRoot(CommAnswerQueue(), Route()) : IPC_ERR;
}

int32_t IPCAppDeviceGetUserManagementRootTask::OnResponse(int32_t) {
  if (iErrorCode == IPC_OK) {
    iSubCode = Requests()->OnGetRootPassword(iCommRequestId, password);
    // Ends the string whatever the reader wrote, since the whole array is later handed to the
    // caller.
    password[sizeof(password) - 1] = '\0';
    // An empty password counts as a failure, so OnStop skips the copy and the caller's buffer
    // stays as the constructor emptied it.
    if (iSubCode != 0 || password[0] == '\0') iErrorCode = IPC_ERR;
  }
  return SetStep(-1);
}

int32_t IPCAppDeviceGetUserManagementRootTask::OnStop() {
  // Must come before the wipe below, which would otherwise leave only zeros to copy.
  if (callerBuffer != nullptr && iErrorCode == IPC_OK) memcpy(callerBuffer, password, sizeof(password));
  explicit_bzero(password, sizeof(password));
  return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr);
}
