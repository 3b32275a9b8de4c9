// Request functions of the people filters, target tracking and sensor
// linkages: each posts one handler task for a listed device; its result
// comes on appout.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/detect_alarm/ipc_detect_track_tasks.h"

namespace {

// IPC_OK and the key of a listed device.
int32_t TrackRequestRef(IPCAPPCONTEXT* context, const IPCDeviceId* id, DeviceRef* ref) {
  // Only checks that the id is listed and turns it into the plain key that a task carries. A null
  // id is an argument error, which callers can tell from a device that is not found.
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  int32_t r = context->HoldListedDevice(id, &device);
  // The device is held just long enough to prove that it is listed. The hold is given back at once
  // because the request passes on the key and not this pointer.
  IPCDEVICE::Release(device);
  // Whatever code the lookup failed with, the caller sees IPC_ERR_NO_DEVICE, and ref is left as it
  // was.
  if (r != IPC_OK) return IPC_ERR_NO_DEVICE;
  *ref = DeviceRef{id->llDeviceId, id->iListType, id->iChannel};
  return IPC_OK;
}

}  // namespace

// Takes a ready DeviceRef, so there is no id to resolve; the target and the switch go to the task
// as given.
int32_t IPCAPPCONTEXT::DevReqSetAIPeopleEnhanceOn(uint32_t* outId, int32_t target, int32_t enabled,
                                                  const DeviceRef& ref) {
  return PostTask(new IPCAppDevSetAIPeopleEnhanceOnTask(outId, this, ref, target, enabled), 0);
}

int32_t IPCAPPCONTEXT::DevReqGetTargetTrackStatus(uint32_t* outId, const IPCDeviceId* id) {
  DeviceRef ref{};
  int32_t r = TrackRequestRef(this, id, &ref);
  // The task is built only on IPC_OK, because ref still holds zeros after a failed lookup and
  // would name no real request target.
  return r != IPC_OK ? r : PostTask(new IPCAPPDEVICEGETTARGETTRACKSTATUSTASK(outId, this, ref), 0);
}

int32_t IPCAPPCONTEXT::DevReqSetTargetTrackStatus(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                                  int32_t people) {
  DeviceRef ref{};
  int32_t r = TrackRequestRef(this, id, &ref);
  return r != IPC_OK ? r : PostTask(new IPCAPPDEVICESETTARGETTRACKSTATUSTASK(outId, this, ref, enabled, people), 0);
}

int32_t IPCAPPCONTEXT::DevReqSetMultiSensorLinkageOn(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                                     int32_t entry, int32_t linkageKind) {
  DeviceRef ref{};
  int32_t r = TrackRequestRef(this, id, &ref);
  // As above, a failed lookup returns its code and posts nothing. The entry and the linkage kind
  // are not checked here.
  return r != IPC_OK
             ? r
             : PostTask(new IPCAppDevSetMultiSensorLinkageOnTask(outId, this, ref, enabled, entry, linkageKind), 0);
}
