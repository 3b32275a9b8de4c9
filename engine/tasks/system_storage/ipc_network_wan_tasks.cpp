// The static-address and DHCP tasks, and the rebind they share.
#include "engine/tasks/system_storage/ipc_network_wan_tasks.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

namespace {

enum { kStepSet = 11, kStepAsk = 12, kStepRelease = 13, kStepRebound = 14 };

// Under the device-list lock: the address, a new request object (owed
// while another task holds the record; ownHolds are the caller's own
// references, not in use across the call), online.
int32_t RebindTo(IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType, uint32_t address, int32_t ownHolds) {
  char text[IPC_IPV4_TEXT_BYTES] = "";
  if (address == 0 || IPCUtils::Ipv4IntToText(address, text) != 0) return IPC_ERR;
  IPCDeviceListContext* list = context->GetDeviceListContext();
  if (list == nullptr || list->Lock() != 0) return IPC_ERR;
  device->SetIP(text);
  int32_t r = list->RebindDevice(device, ownHolds);
  if (r >= 0) device->SetListOnline(1, listType);
  list->Unlock();
  return r >= 0 ? IPC_OK : IPC_ERR;
}

}  // namespace

IPCAppDevRebindAddressTask::IPCAppDevRebindAddressTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const DeviceRef& ref, uint32_t a, int32_t waitingHolds)
    : IPCSystemLocalTask(outRequestId, context, ref), address(a), waiting(waitingHolds) {}

int32_t IPCAppDevRebindAddressTask::ApplyLocal() {
  // This task's own reference, and those of the tasks that wait for it.
  return iErrorCode = RebindTo(pContext, device, deviceRef.iListType, address, 1 + waiting);
}

IPCAppDevSetDeviceWanStaticTask::IPCAppDevSetDeviceWanStaticTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const DeviceRef& ref, const QZWWanStatic_s& s)
    : IPCSystemRemoteTask(outRequestId, context, ref, IPCSystemTexts{537, 538, 540}), settings(s) {}

int32_t IPCAppDevSetDeviceWanStaticTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetWanStatic(&settings, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevSetDeviceWanStaticTask::OnResponse() {
  // The task's own reference: it is done with the old object.
  if (iErrorCode == IPC_OK) iErrorCode = RebindTo(pContext, device, deviceRef.iListType, settings.ipaddr, 1);
  return 0;
}

IPCAppDevSetDeviceWanDHCPTask::IPCAppDevSetDeviceWanDHCPTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             IPCDEVICE* device, int32_t listType,
                                                             const QZWWanDhcp_s& s)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), settings(s) {
  // The default lifetime ends before the set's pause and a few polls.
  SetTimeout(kLifetimeSeconds);
}

int32_t IPCAppDevSetDeviceWanDHCPTask::OnStart() { return SetStep(kStepSet); }

int32_t IPCAppDevSetDeviceWanDHCPTask::Send(int32_t step) {
  if (PlatClockMonotonicMs() < pauseUntilMs) return kNoRequest;
  QZWCOMMHLIPC* ipc = Requests();
  switch (step) {
    case kStepSet:
      return ipc != nullptr ? ipc->SetWanDhcp(&settings, CommAnswerQueue(), Route()) : IPC_ERR;
    case kStepAsk:
      return ipc != nullptr ? ipc->GetDhcpIp(CommAnswerQueue(), Route()) : IPC_ERR;
    case kStepRebound: {
      // The rebind runs on the handler thread; its result is this step's
      // answer.
      uint32_t id = 0;
      // This task waits for it, sending nothing meanwhile: its reference
      // does not put the rebind off.
      IPCAppDevRebindAddressTask* task = new IPCAppDevRebindAddressTask(
          &id, pContext, DeviceRef{pDevice->GetDeviceID(), iListType, -1}, settings.ipv4, 1);
      task->SetOutQueue(pContext->GetAppOutQueue(1));
      if (pContext->PostTask(task, 0) != IPC_OK) return IPC_ERR;
      iLoginRequestId = (int32_t)id;
      return kNoRequest;
    }
    case kStepRelease:
      return ipc != nullptr ? ipc->ReleaseStaticIp(CommAnswerQueue(), Route()) : IPC_ERR;
  }
  SetStep(-1);
  return kNoRequest;
}

int32_t IPCAppDevSetDeviceWanDHCPTask::OnResponse(int32_t step) {
  if (iErrorCode < 0) return SetStep(-1);
  if (iErrorCode != IPC_OK) return 0;  // the step stays
  uint64_t now = PlatClockMonotonicMs();
  switch (step) {
    case kStepSet:
      pauseUntilMs = now + kSetPauseMs;
      return SetStep(kStepAsk);
    case kStepAsk:
      Requests()->OnSetWanDhcp(iCommRequestId, &settings);
      pauseUntilMs = now + kPollPauseMs;
      // Not yet: asked again after the pause, within the lifetime.
      return SetStep(settings.result != 0 && settings.ipv4 != 0 ? kStepRebound : kStepAsk);
    case kStepRebound:
      return SetStep(kStepRelease);
  }
  return SetStep(-1);
}

int32_t IPCAppDevSetDeviceWanDHCPTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }
