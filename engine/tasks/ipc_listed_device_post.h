// Posting an executor task for a listed device: the device of id is held
// while make builds the task (the task keeps its own reference), then the
// task goes to the executor thread. No task is made when the device is not
// listed. Shared by the request functions of the families whose tasks run
// on the executor.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"

template <typename Make>
int32_t PostListedDeviceTask(IPCAPPCONTEXT* context, const IPCDeviceId* id, Make make) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  if (context->HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  IPCThreadTask* task = make(device);
  IPCDEVICE::Release(device);
  return context->PostTask(task, 1);
}
