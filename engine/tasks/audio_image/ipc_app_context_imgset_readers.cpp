// The context's readers of the capability, OSD-capability and ROI answers,
// and two reads of the device on the caller's own run. As the image
// family's readers they parse into records of their own and reach the model
// only with an answer that parsed, under the device-list lock; a camera's
// answer never lands in a recorder's blocks, nor a recorder channel's in a
// camera's.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_detect_records.h"
#include "engine/requests/audio_image/qzwcommhlipc_imgset_records.h"
#include "engine/tasks/ipc_reader_wait.h"
#include "vms-libs/util/qzwlog.h"

namespace {

QZWCOMMHLIPC* ImgsetRequests(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// Holds the device-list lock for one scope; Held() false when it could not
// be taken.
class ImgsetListLock {
 public:
  explicit ImgsetListLock(IPCAPPCONTEXT* context) : list_(context->GetDeviceListContext()) {
    held_ = list_ != nullptr && list_->Lock() == 0;
  }
  ~ImgsetListLock() {
    if (held_) list_->Unlock();
  }
  ImgsetListLock(const ImgsetListLock&) = delete;
  ImgsetListLock& operator=(const ImgsetListLock&) = delete;
  bool Held() const { return held_; }

 private:
  IPCDeviceListContext* list_;
  bool held_ = false;
};

// What decides where an answer goes, read under the lock: the device kind
// (-1 when the lock cannot be taken), the module documents' words, and the
// route of the channel's request.
struct ImgsetTarget {
  int32_t kind = -1;
  int32_t h265 = 0;
  int32_t osdCapability = 0;
  DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0);
};

ImgsetTarget TargetOf(IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t channel) {
  ImgsetTarget t;
  ImgsetListLock lock(context);
  if (!lock.Held()) return t;
  t.kind = device->GetDeviceType();
  t.h265 = (device->GetOwnModuleSpec()->video_codec & 2) != 0 ? 1 : 0;
  t.osdCapability = device->GetCommonModuleSpec()->osd_capability;
  t.route = DeviceRouteOf(device->GetRouteViaCloud(-1, 0), ChannelIndexToId(channel), t.kind);
  return t;
}

// The AV capability lines of the camera readers.
int32_t CapabilityOutcome(int32_t status) {
  if (status != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek AV Capability Info\n");
    return IPC_ERR;
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: Get AV Capability Info Successful\n");
  return IPC_OK;
}

// A camera's main and minor stream records from read (stream 0, then 1),
// ORed into the status word, marked by mark, then stored as the device's
// two stream capability blocks.
template <typename Read, typename Mark>
int32_t PeekCameraStreams(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, int32_t channel, Read read,
                          Mark mark) {
  QZWCOMMHLIPC* ipc = ImgsetRequests(device);
  if (status == nullptr || ipc == nullptr) return IPC_ERR;
  const ImgsetTarget t = TargetOf(context, device, channel);
  // Another kind's streams are read by the recorder readers.
  if (t.kind != IPC_KIND_CAMERA) return *status == 0 && t.kind >= 0 ? IPC_OK : IPC_ERR;
  VideoCapabilityInfo main, minor;
  memset(&main, 0, sizeof(main));
  memset(&minor, 0, sizeof(minor));
  *status |= read(ipc, &main, 0, t.route) | read(ipc, &minor, 1, t.route);
  if (CapabilityOutcome(*status) != IPC_OK) return IPC_ERR;
  mark(&main, t);
  mark(&minor, t);
  ImgsetListLock lock(context);
  if (!lock.Held()) return IPC_ERR;
  device->SetMainVideoCapability(&main);
  device->SetMinorVideoCapability(&minor);
  return IPC_OK;
}

void StoreRoi(IPCRoiInfo* out, const ROIRegionInfo& in) {
  memset(out, 0, sizeof(*out));
  out->enabled = in.enabled;
  out->x = in.x;
  out->y = in.y;
  out->width = in.width;
  out->height = in.height;
  out->level = in.interestLevel;
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekVideoStreamCapability(int32_t* status, IPCDEVICE* device, int32_t commId,
                                                 int32_t channel) {
  return PeekCameraStreams(
      this, status, device, channel,
      [&](QZWCOMMHLIPC* p, VideoCapabilityInfo* c, int kind, DeviceRoute route) {
        return p->OnGetVideoStreamCapability(commId, c, kind, route);
      },
      [](VideoCapabilityInfo*, const ImgsetTarget&) {});
}

int32_t IPCAPPCONTEXT::PeekVideoConf(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  return PeekCameraStreams(
      this, status, device, channel,
      [&](QZWCOMMHLIPC* p, VideoCapabilityInfo* c, int kind, DeviceRoute route) {
        return p->OnGetVideoConf(commId, c, kind, route);
      },
      // The configuration answer names no codecs: every stream takes H.264,
      // and H.265 where the device's module document lists it.
      [](VideoCapabilityInfo* c, const ImgsetTarget& t) {
        c->codecs[0] = 1;
        if (t.h265 != 0) c->codecs[1] = 2;
      });
}

int32_t IPCAPPCONTEXT::PeekOsdCapability(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  QZWCOMMHLIPC* ipc = ImgsetRequests(device);
  if (status == nullptr || ipc == nullptr) return IPC_ERR;
  const ImgsetTarget t = TargetOf(this, device, channel);
  if (t.kind != IPC_KIND_CAMERA) return *status == 0 && t.kind >= 0 ? IPC_OK : IPC_ERR;
  OSDCapabilityInfo caps;
  memset(&caps, 0, sizeof(caps));
  *status |= ipc->OnGetOsdCapability(commId, &caps, t.osdCapability);
  if (CapabilityOutcome(*status) != IPC_OK) return IPC_ERR;
  ImgsetListLock lock(this);
  if (!lock.Held()) return IPC_ERR;
  device->SetVideoCapability(&caps);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekROIRegions(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  QZWCOMMHLIPC* ipc = ImgsetRequests(device);
  if (ipc == nullptr) return IPC_ERR;
  ROIRegionInfo main, minor;
  memset(&main, 0, sizeof(main));
  memset(&minor, 0, sizeof(minor));
  const int32_t r = ipc->OnGetROIRegions(commId, &main, &minor);
  if (status != nullptr) *status = r;
  if (r != 0) return IPC_ERR;
  IPCRoiInfo mainRoi, minorRoi;
  StoreRoi(&mainRoi, main);
  StoreRoi(&minorRoi, minor);
  ImgsetListLock lock(this);
  if (!lock.Held()) return IPC_ERR;
  if (device->GetDeviceType() == IPC_KIND_CAMERA) {
    device->SetMainROIRegion(&mainRoi);
    device->SetMinorROIRegion(&minorRoi);
    return IPC_OK;
  }
  IPCChannel* c = device->GetRoutedChannel(channel);
  if (c == nullptr) return IPC_ERR;
  c->SetMainROIRegion(&mainRoi);
  c->SetMinorROIRegion(&minorRoi);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekROIInfo(int32_t*, IPCDEVICE* device, int32_t commId, int32_t channel) {
  QZWCOMMHLIPC* ipc = ImgsetRequests(device);
  if (ipc == nullptr || channel < 0) return IPC_ERR;
  int enabled = 0;
  // The list holds one entry a channel, in channel order.
  const int32_t r = ipc->OnGetROIInfo(&enabled, commId, channel);
  if (r != 0) return r;
  ImgsetListLock lock(this);
  IPCChannel* c = lock.Held() ? device->GetRoutedChannel(channel) : nullptr;
  if (c != nullptr) c->GetMainROIRegion()->enabled = enabled;
  return r;
}

int32_t IPCAPPCONTEXT::DoGetImageOption(int32_t* status, int32_t sceneKind, int32_t withArea, IPCDEVICE* device,
                                        const DeviceRef& ref) {
  if (device == nullptr) return IPC_ERR;
  int32_t commId = 0, value = IPC_ERR;
  int32_t r = devreader::ReaderSendAndWait(
      this, device, ref,
      [&](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute) {
        // The channel's own sections: the route carries its id and the kind.
        DeviceRoute route;
        device->MakeRoute(&route, DeviceKey{ref.llDeviceId, ref.iListType, ref.iChannel});
        return ipc->GetImageOption(sceneKind, queue, route, withArea);
      },
      &commId, &value);
  if (status != nullptr) *status = value;
  if (r != IPC_OK) return r;
  int32_t parsed = 0;
  if (PeekImageOption(&parsed, device, commId, ref.iChannel, sceneKind) != IPC_OK) return IPC_ERR;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::DoSetMotionDetection(int32_t* status, const MotionDetectionSettings* settings,
                                            IPCDEVICE* device, const DeviceRef& ref) {
  if (settings == nullptr || device == nullptr) {
    if (status != nullptr) *status = IPC_ERR;
    return IPC_ERR;
  }
  const int32_t values[3] = {settings->enabled, settings->sensitivity, settings->digitalSensitivity};
  int32_t commId = 0, value = IPC_ERR;
  int32_t r = devreader::ReaderSendAndWait(
      this, device, ref,
      [&](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
        return ipc->SetMotionDetection(values, queue, route);
      },
      &commId, &value);
  if (status != nullptr) *status = value;
  // A refused set leaves the stored detection as the device still has it.
  if (r != IPC_OK || value != 0) return r != IPC_OK ? r : IPC_ERR;
  ImgsetListLock lock(this);
  if (!lock.Held()) return IPC_ERR;
  MotionDetectionConfig* motion = device->GetMotionDetection();
  motion->enabled = values[0];
  motion->sensitivity = values[1];
  motion->digitalSensitivity = values[2];
  return IPC_OK;
}
