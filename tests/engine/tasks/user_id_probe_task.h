// A remote device task that asks a device, or a recorder's channel by
// forward, for its user id and reads nothing of the answer: its result alone
// says whether a request got through (a session expiry, a refused key).
#pragma once
#include <stdint.h>

#include "engine/context/ipc_app_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_base_device_task.h"

namespace taskkit {

class UserIdProbeTask : public IPCBaseRemoteDeviceTask {
 public:
  UserIdProbeTask(uint32_t* outId, IPCAPPCONTEXT* context, DeviceRef ref)
      : IPCBaseRemoteDeviceTask(outId, context, ref) {}
  int32_t Send() override {
    QZWCOMMHLIPC* comm = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
    if (comm == nullptr) return IPC_ERR;
    DeviceRoute route;
    device->MakeRoute(&route, DeviceKey{deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel});
    return comm->GetUserId(pContext->GetCommOutQueue(1), route);
  }
  int32_t OnResponse() override { return 0; }
};

}  // namespace taskkit
