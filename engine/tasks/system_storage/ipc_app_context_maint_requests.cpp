// Request functions of the device queries: each finds the device by its id,
// copies what the caller hands in into its executor task and posts it. A
// refused argument is a negative code with nothing posted, never an id
// whose result would not come.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/system_storage/ipc_maint_port_cloud_tasks.h"
#include "engine/tasks/system_storage/ipc_maint_query_tasks.h"

namespace {

// make(device) builds the executor task for the listed device; the task
// takes its own reference, the look-up's is dropped after. sync: the result
// goes to internal-appout (a task asked), else to appout.
template <typename Make>
int32_t MaintPostTask(IPCAPPCONTEXT* context, const IPCDeviceId* id, int32_t sync, Make make) {
  IPCDEVICE* device = nullptr;
  // The null test comes first, so the lambdas of the request functions may read id->iListType and
  // id->iChannel without a test of their own: make is called only after this check has passed.
  if (id == nullptr || context->HoldListedDevice(id, &device) != IPC_OK || device == nullptr) {
    // A device handed back together with a failing code is released too, so this path keeps no
    // reference.
    IPCDEVICE::Release(device);
    return IPC_ERR_NO_DEVICE;
  }
  IPCThreadTask* task = make(device);
  // The out queue has to be set before the post, because from then on the executor may already be
  // running the task. For the same reason the task is not touched after PostTask.
  task->SetOutQueue(context->GetAppOutQueue(sync != 0 ? 1 : 0));
  int32_t r = context->PostTask(task, 1);
  // The look-up's reference is held across make and PostTask, so the device cannot go away before
  // the task has its own.
  IPCDEVICE::Release(device);
  return r;
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqGetClientConnectionInfo(uint32_t* outId, const IPCDeviceId* id) {
  return MaintPostTask(this, id, 0, [&](IPCDEVICE* d) {
    return new IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK(outId, this, d, id->iListType);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetNumOfClientConnectionInfo(uint32_t* outId, const IPCDeviceId* id) {
  return MaintPostTask(this, id, 0, [&](IPCDEVICE* d) {
    return new IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK(outId, this, d, id->iListType);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetCurrentSwVersion(uint32_t* outId, int32_t channel, const IPCDeviceId* id,
                                                 int32_t sync) {
  // Channel -1 is let through as well as 0 to IPC_DEVICE_MAX_CHANNELS - 1; -2 is refused. The
  // caller picks the result queue with sync, where most of the functions here fix it.
  if (channel < -1 || channel >= IPC_DEVICE_MAX_CHANNELS) return IPC_ERR_ARGUMENT;
  return MaintPostTask(this, id, sync, [&](IPCDEVICE* d) {
    return new IPCAPPDEVICEGETCURRENTSWVERSIONTASK(outId, this, d, id->iListType, channel);
  });
}

int32_t IPCAPPCONTEXT::PostVideoPortRequest(uint32_t* outId, const IPCDeviceId* id, const void* ports, int32_t count) {
  if (count < 0 || (count > 0 && ports == nullptr)) return IPC_ERR_ARGUMENT;
  // The untyped pointer is taken as an array of count QZWShareEntry_s, and nothing here can check
  // that, so the caller must pass exactly this type. With count 0 the pointer is replaced by null,
  // whatever was passed.
  const QZWShareEntry_s* shares = count > 0 ? static_cast<const QZWShareEntry_s*>(ports) : nullptr;
  return MaintPostTask(this, id, 1, [&](IPCDEVICE* d) {
    return new IPCAPPDEVICEGETVIDEOPORTTASK(outId, this, d, id->iListType, shares, count);
  });
}

int32_t IPCAPPCONTEXT::DevReqDelDisplayPicInfo(uint32_t* outId, const IPCDeviceId* id, const int32_t* pictureIds,
                                               int32_t count) {
  // At least one picture id is required, and a list longer than kMaintMaxPictures is refused
  // instead of being cut.
  if (pictureIds == nullptr || count < 1 || count > kMaintMaxPictures) return IPC_ERR_ARGUMENT;
  return MaintPostTask(this, id, 0, [&](IPCDEVICE* d) {
    return new IPCAppDevDelDisplayPicInfoTask(outId, this, d, id->iListType, pictureIds, count);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetPort(uint32_t* outId, const IPCDeviceId* id) {
  return MaintPostTask(this, id, 0,
                       [&](IPCDEVICE* d) { return new IPCAppDevGetPortTask(outId, this, d, id->iListType); });
}

int32_t IPCAPPCONTEXT::DevReqSetPort(uint32_t* outId, const IPCDeviceId* id, const void* ports) {
  if (ports == nullptr) return IPC_ERR_ARGUMENT;
  QZWDevicePorts_s copy;
  // Reads sizeof(QZWDevicePorts_s) bytes whatever the caller's type, so the buffer behind ports
  // must be at least that large. The task is built from this copy and not from the caller's
  // memory.
  memcpy(&copy, ports, sizeof(copy));
  return MaintPostTask(this, id, 0, [&](IPCDEVICE* d) {
    return new IPCAppDevSetPortTask(outId, this, d, id->iListType, copy);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetCloudInfo(uint32_t* outId, const IPCDeviceId* id) {
  return MaintPostTask(this, id, 0, [&](IPCDEVICE* d) {
    // The channel comes from the id itself and is passed on without a range check, unlike the
    // separate channel argument of DevReqGetCurrentSwVersion.
    return new IPCAppDeviceGetCloudInfoTask(outId, this, d, id->iListType, id->iChannel);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetCloudStatus(uint32_t* outId, const IPCDeviceId* id) {
  return MaintPostTask(this, id, 0, [&](IPCDEVICE* d) {
    return new IPCAppDeviceGetCloudStatusTask(outId, this, d, id->iListType, id->iChannel);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetUserManagementRoot(uint32_t* outId, const IPCDeviceId* id, char* out,
                                                   size_t outSize) {
  // The size has to be checked here because the task gets the bare pointer and not outSize. Since
  // the task is only posted, the caller's buffer must stay valid while the task may still write to
  // it.
  if (out == nullptr || outSize < QZW_ROOT_PASSWORD_SIZE) return IPC_ERR_ARGUMENT;
  return MaintPostTask(this, id, 0, [&](IPCDEVICE* d) {
    return new IPCAppDeviceGetUserManagementRootTask(outId, this, d, id->iListType, out);
  });
}
