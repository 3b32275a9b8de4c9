// Request functions of the capability, OSD-capability, ROI and login-lock
// tasks: each finds the device of the caller's id, builds its executor task
// and posts it; the result goes to appout.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/audio_image/ipc_imgset_tasks.h"
#include "engine/tasks/ipc_listed_device_post.h"

// The channel comes from the parameter, and id->iChannel is not read: with id->iChannel at 2 and
// channel at 0, the task is built for 0. DevReqGetOsdCapability does the same, while the ROI
// requests take the channel from id.
int32_t IPCAPPCONTEXT::DevReqGetCapability(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDeviceGetCapabilityTask(outId, this, device, id->iListType, channel);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetOsdCapability(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDeviceGetOsdCapabilityTask(outId, this, device, id->iListType, channel);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetROIRegionInfo(uint32_t* outId, const IPCDeviceId* id) {
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDeviceGetROIRegionInfoTask(outId, this, device, id->iListType, id->iChannel);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetROIRegionInfo(uint32_t* outId, const IPCDeviceId* id, const IPCRoiInfo* mainRoi,
                                              const IPCRoiInfo* minorRoi) {
  // Main and minor regions are set together, so both are required. A null one is refused before
  // the device lookup, and the caller gets IPC_ERR_ARGUMENT whether or not the device is listed.
  if (mainRoi == nullptr || minorRoi == nullptr) return IPC_ERR_ARGUMENT;
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDeviceSetROIRegionInfoTask(outId, this, device, id->iListType, id->iChannel, *mainRoi,
                                                *minorRoi);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetUnusualDetection(uint32_t* outId, const IPCDeviceId* id) {
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    // No channel is passed on, even if id names one: this request and its set counterpart address
    // the device as a whole.
    return new IPCAppDevGetUnusualDetectionTask(outId, this, device, id->iListType);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetUnusualDetection(uint32_t* outId, const IPCDeviceId* id,
                                                 const QZWLoginLock_s* lock) {
  // The lambda dereferences lock while building the task, so a null pointer has to be stopped
  // before PostListedDeviceTask is called.
  if (lock == nullptr) return IPC_ERR_ARGUMENT;
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDevSetUnusualDetectionTask(outId, this, device, id->iListType, *lock);
  });
}
