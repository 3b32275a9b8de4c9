// The context's readers of the image, OSD and stream answers. Each parses
// into a zeroed record of its own, and only an answer that parsed reaches
// the model, under the device-list lock: a failed or partial answer never
// replaces good settings with zeros, and a reader stores nothing for a
// device kind or channel its answer does not cover.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

QZWCOMMHLIPC* ImageRequests(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// Runs store under the device-list lock; IPC_ERR when it cannot be taken.
template <typename Store>
int32_t StoreLocked(IPCAPPCONTEXT* context, Store store) {
  IPCDeviceListContext* list = context->GetDeviceListContext();
  if (list == nullptr || list->Lock() != 0) return IPC_ERR;
  int32_t r = store();
  list->Unlock();
  return r;
}

// The route a channel request went by: the channel's id and the device
// kind (read under the device-list lock into *kind).
DeviceRoute ChannelRouteOf(IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t channel, int32_t* kind) {
  StoreLocked(context, [&] {
    *kind = device->GetDeviceType();
    return IPC_OK;
  });
  return DeviceRouteOf(DEVICE_ROUTE_DIRECT, ChannelIndexToId(channel), *kind);
}

int32_t Parsed(int32_t* subCode, int32_t r, const char* what) {
  if (subCode != nullptr) *subCode = r;
  if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek %s\n", what);
  return r != 0 ? IPC_ERR : IPC_OK;
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekImageSwitch(int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel) {
  QZWCOMMHLIPC* ipc = ImageRequests(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t kind = IPC_KIND_CAMERA, multi = 0;
  StoreLocked(this, [&] {
    kind = device->GetDeviceType();
    multi = device->IsMultiSensor();
    return IPC_OK;
  });
  ImageSwitchInfo s;
  memset(&s, 0, sizeof(s));
  // A recorder answers for its channel under chn<n>_switch.
  const int32_t recorder = kind != IPC_KIND_CAMERA ? 1 : 0;
  const int32_t id = channel >= 0 && (recorder != 0 || multi != 0) ? ChannelIndexToId(channel) : 1;
  if (Parsed(subCode, ipc->OnGetImageSwitch(commId, &s, id, recorder), "image switch") != IPC_OK) return IPC_ERR;
  return StoreLocked(this, [&] {
    ImageSwitchConfig* block = device->GetImageSwitchBlock(channel);
    if (block == nullptr) return IPC_ERR;
    memcpy(block, &s, sizeof(s));
    return IPC_OK;
  });
}

int32_t IPCAPPCONTEXT::PeekOSDInfo(int32_t* subCode, IPCDEVICE* device, int32_t channel, int32_t commId,
                                   int32_t selector) {
  QZWCOMMHLIPC* ipc = ImageRequests(device);
  if (ipc == nullptr || channel < 0) return IPC_ERR;
  int32_t kind = IPC_KIND_CAMERA;
  StoreLocked(this, [&] {
    kind = device->GetDeviceType();
    return IPC_OK;
  });
  VideoOSDInfo osd;
  memset(&osd, 0, sizeof(osd));
  // The selector names how many labels the caller shows (the record holds
  // three); any other selector takes the labels the answer holds, so a
  // device with fewer labels than the record's room still reads.
  const int32_t camera = kind == IPC_KIND_CAMERA ? 1 : 0;
  const int32_t labels = selector > 0 && selector <= IMAGE_OSD_LABELS
                             ? selector
                             : ipc->OnGetVideoOSDLabelCount(commId, camera, (unsigned)channel);
  int32_t r = ipc->OnGetVideoOSD(commId, &osd, camera, (unsigned)channel, labels);
  if (Parsed(subCode, r, "OSD Info") != IPC_OK) return IPC_ERR;
  return StoreLocked(this, [&] {
    if (camera != 0) {
      device->SetVideoOSDInfo(&osd);
      return IPC_OK;
    }
    IPCChannel* c = device->GetRoutedChannel(channel);
    if (c == nullptr) return IPC_ERR;
    c->SetVideoOSDInfo(&osd);
    return IPC_OK;
  });
}

int32_t IPCAPPCONTEXT::PeekImageOption(int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel,
                                       int32_t sceneKind) {
  QZWCOMMHLIPC* ipc = ImageRequests(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t kind = IPC_KIND_CAMERA;
  const DeviceRoute route = ChannelRouteOf(this, device, channel, &kind);
  ImageOptionInfo info;
  memset(&info, 0, sizeof(info));
  if (Parsed(subCode, ipc->OnGetImageOption(commId, sceneKind, &info, route), "image option") != IPC_OK) return IPC_ERR;
  int32_t words[sizeof(info) / sizeof(int32_t)];
  memcpy(words, &info, sizeof(words));
  return StoreLocked(this, [&] {
    device->SetWideDynamic(words);
    device->SetImageOptionWords(words);
    if (kind != IPC_KIND_RECORDER) {
      device->SetImageOption(&info);
      return IPC_OK;
    }
    IPCChannel* c = device->GetRoutedChannel(channel);
    if (c == nullptr) return IPC_ERR;
    memcpy(c->GetImageOptions(), &info, sizeof(info));
    return IPC_OK;
  });
}

namespace {

// One stream of the answer into the device (a camera) or the channel's
// record (a recorder's channel of 0 or more); nothing for another case.
int32_t PeekStream(IPCAPPCONTEXT* context, int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel,
                   bool minor) {
  QZWCOMMHLIPC* ipc = ImageRequests(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t kind = IPC_KIND_CAMERA;
  DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0);
  StoreLocked(context, [&] {
    kind = device->GetDeviceType();
    route.channel = ChannelIndexToId(channel);
    route.nvrForward = kind;
    return IPC_OK;
  });
  if (kind != IPC_KIND_CAMERA && channel < 0) return IPC_ERR;  // a recorder's own answer holds no stream
  VideoStreamInfo s;
  memset(&s, 0, sizeof(s));
  int32_t r = ipc->OnGetVideoStreamPair(commId, minor ? nullptr : &s, minor ? &s : nullptr, route);
  if (Parsed(subCode, r, "AVInfo") != IPC_OK) return IPC_ERR;
  return StoreLocked(context, [&] {
    if (kind == IPC_KIND_CAMERA) {
      if (minor) {
        device->SetMinorStreamInfo(&s);
      } else {
        device->SetMainStreamInfo(&s);
      }
      return IPC_OK;
    }
    IPCChannel* c = device->GetRoutedChannel(channel);
    if (c == nullptr) return IPC_ERR;
    if (minor) {
      c->SetMinorStreamInfo(&s);
    } else {
      c->SetMainStreamInfo(&s);
    }
    return IPC_OK;
  });
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekAVInfo(int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel) {
  return PeekStream(this, subCode, device, commId, channel, false);
}

int32_t IPCAPPCONTEXT::PeekAVStreamPair(int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel) {
  return PeekStream(this, subCode, device, commId, channel, true);
}

// The privacy cover of a camera, or of a recorder's channel (its regions;
// the recorder answers the switch in its own list, PeekCoverInfo).
int32_t IPCAPPCONTEXT::PeekCoverRegions(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  QZWCOMMHLIPC* ipc = ImageRequests(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t kind = IPC_KIND_CAMERA;
  const DeviceRoute route = ChannelRouteOf(this, device, channel, &kind);
  CoverRegionInfo info;
  memset(&info, 0, sizeof(info));
  if (Parsed(status, ipc->OnGetCoverRegions(commId, &info, route), "cover regions") != IPC_OK) return IPC_ERR;
  return StoreLocked(this, [&] {
    if (kind == IPC_KIND_CAMERA) {
      device->SetCoverRegionInfo(&info);
      return IPC_OK;
    }
    IPCChannel* c = device->GetChannelList()->FindChannel(channel);
    if (c == nullptr) return IPC_ERR;
    c->SetCoverRegionInfo(&info);
    return IPC_OK;
  });
}

int32_t IPCAPPCONTEXT::PeekCoverInfo(int32_t*, IPCDEVICE* device, int32_t commId, int32_t channel) {
  QZWCOMMHLIPC* ipc = ImageRequests(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t enabled = 0;
  const int32_t r = ipc->OnGetCoverInfo(&enabled, commId, channel);
  if (r != 0) return r;
  StoreLocked(this, [&] {
    IPCChannel* c = device->GetChannelList()->FindChannel(channel);
    if (c != nullptr) memcpy(c->GetCoverRegionInfo(), &enabled, sizeof(enabled));
    return IPC_OK;
  });
  return r;
}
