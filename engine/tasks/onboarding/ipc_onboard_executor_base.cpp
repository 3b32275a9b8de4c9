// The base of the onboarding executor tasks (ipc_onboard_executor_tasks.h).
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/onboarding/ipc_onboard_executor_tasks.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

IPCOnboardExecutorTask::IPCOnboardExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                               int32_t listType)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType),
      route(DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1)) {}

IPCOnboardExecutorTask::~IPCOnboardExecutorTask() { IPCDEVICE::Release(onboardDevice); }

IPCDEVICE* IPCOnboardExecutorTask::Target() {
  if (pDevice != nullptr) return pDevice;
  if (onboardDevice == nullptr && pContext != nullptr) pContext->HoldOnboardDevice(&onboardDevice);
  return onboardDevice;
}

QZWCOMMHLIPC* IPCOnboardExecutorTask::Requests() {
  IPCDEVICE* d = Target();
  return d != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(d->GetComm()) : nullptr;
}

void IPCOnboardExecutorTask::PostProgress(int64_t payload) {
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = static_cast<int32_t>(uiRequestID);
  m.iParam0 = iErrorCode;
  m.iParam1 = -1;
  m.llParam = payload;
  if (QZMessageSend(&m, GetOutQueue()) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: onboarding progress of 0x%08x not posted\n",
           (unsigned)uiRequestID);
  }
}

int32_t IPCOnboardExecutorTask::NoRequestObject() {
  iErrorCode = IPC_ERR;
  SetStep(-1);
  return kNoRequest;
}

int32_t IPCOnboardExecutorTask::PostDeviceLogin(const char* user, const char* password) {
  // The result comes to internal-appout for this task; a refused login
  // marks the device offline; the password goes in its clear form, which
  // the device login turns into what the device asks for.
  const int32_t sync = 1, markOffline = 1, prepared = 0;
  uint32_t loginId = 0;
  if (pContext->DevReqLogin(&loginId, Target(), iListType, user, password, sync, markOffline, prepared) != IPC_OK ||
      loginId == 0) {
    return NoRequestObject();
  }
  iLoginRequestId = (int32_t)loginId;
  return kNoRequest;
}

uint64_t IPCOnboardExecutorTask::NowMs() { return PlatClockMonotonicMs(); }

int64_t IPCOnboardExecutorTask::Percent(uint64_t elapsedMs, uint64_t totalMs) {
  // A device that gives no wait has nothing left to wait for.
  if (totalMs == 0) return 100;
  uint64_t p = elapsedMs * 100 / totalMs;
  return p > 100 ? 100 : (int64_t)p;
}
