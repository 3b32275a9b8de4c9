// Request functions of a display's screen-saver pictures and of the device
// control page: each finds the listed device and posts its task, whose one
// result goes to appout. A device not listed is refused with nothing posted.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/audio_image/ipc_image_osdctl_control_task.h"
#include "engine/tasks/audio_image/ipc_image_osdctl_tasks.h"
#include "engine/tasks/ipc_listed_device_post.h"

int32_t IPCAPPCONTEXT::DevReqGetDisplaySaverPic(uint32_t* outId, const IPCDeviceId* id) {
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* d) {
    IPCAppGetDisplaySaverPicTask* task = new IPCAppGetDisplaySaverPicTask(outId, this, d, id->iListType);
    // The pages of a full picture list take longer than one request's wait.
    task->SetTimeout(IPCAppGetDisplaySaverPicTask::kLifetimeSeconds);
    task->SetOutQueue(GetAppOutQueue(0));
    return task;
  });
}

int32_t IPCAPPCONTEXT::DevReqLoadDeviceControlInfo(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  int32_t listed = HoldListedDevice(id, &device);
  IPCDEVICE::Release(device);
  if (listed != IPC_OK) return IPC_ERR_NO_DEVICE;
  // The task finds the device again by its id.
  return PostTask(new IPCAppDevLoadDeviceControlInfoTask(outId, this, *id), 0);
}
