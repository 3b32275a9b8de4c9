// Readers of target tracking and sensor linkage replies into the device
// model, under the device-list lock.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Null for a null device as well as for a comm that is not a QZWCOMMHLIPC, so callers need one
// test.
QZWCOMMHLIPC* TrackRequests(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekTargetTrackStatus(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = TrackRequests(device);
  IPCDEVICE::TargetTrackWords* words = device->GetTargetTrackWords();
  // Read into a copy: a failed read leaves the stored words as they were.
  IPCDEVICE::TargetTrackWords read = *words;
  // A missing request class takes the same path as a failed parse: IPC_ERR lands in status, one
  // line is logged and the stored words stay untouched.
  int32_t code = ipc != nullptr ? ipc->OnGetTargetTrack(&read.enabled, &read.peopleEnabled, &read.vehicleEnabled,
                                                         commId, DeviceRouteOf(DEVICE_ROUTE_FOLLOW_CLOUD, channel, 0))
                                : IPC_ERR;
  if (status != nullptr) *status = code;
  if (code != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek target track status\n");
    return IPC_ERR;
  }
  *words = read;
  return IPC_OK;
}

// Reads the two linkage kinds one after the other under a single lock. Kind 1 depends on the
// panorama close-up support and kind 2 on the stitching support.
int32_t IPCAPPCONTEXT::PeekMultiSensorLinkage(int32_t* status, IPCDEVICE* device, int32_t commId) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = TrackRequests(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t result = IPC_OK;
  const int32_t kinds[] = {1, 2};
  for (int32_t kind : kinds) {
    int32_t supported =
        kind == 1 ? device->IsSupportPanoramaCloseupLinkage() : device->IsSupportPanoramaStitchingLinkage();
    // An unsupported kind is passed over without touching status or the model, so a device with
    // neither linkage returns IPC_OK and leaves status as the caller set it.
    if (supported == 0) continue;
    // A fresh list for each kind keeps entries read for kind 1 from ending up in the list stored
    // for kind 2.
    QZArrayList<QZWMultiSensorLinkage_s> read;
    int32_t code = ipc->OnGetMultiSensorLinkage(kind, &read, commId);
    if (status != nullptr) *status = code;
    device->SetMultiSensorLinkage(kind, &read);
    result = IPCUtils::MapCommError(code);
  }
  return result;
}
