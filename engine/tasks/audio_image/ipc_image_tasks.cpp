// The image, OSD and stream handler tasks (ipc_image_tasks.h).
#include "engine/tasks/audio_image/ipc_image_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The backlight's wide-dynamic mode, and its off.
const int32_t kBacklightWideDynamic = 2;
const int32_t kBacklightOff = 0;
// The channel's name keeps this much of the first label's text.
const size_t kChannelNameChars = 64;
// The manual mode of the smart white lamp, the one mode that carries a level.
const int32_t kImageSmartWtlManual = 2;

}  // namespace

IPCImageDeviceTask::IPCImageDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                       int32_t successText, int32_t failureText, int32_t timeoutText)
    : IPCBaseRemoteDeviceTask(outRequestId, context, ref),
      successText_(successText),
      failureText_(failureText),
      timeoutText_(timeoutText) {}

int32_t IPCImageDeviceTask::ReportResult() {
  return PostResultFormatted(successText_, failureText_, timeoutText_, -1, -1, -1, nullptr);
}

// Null when the device was not found or its comm object is not a QZWCOMMHLIPC. The Send methods
// turn that into IPC_ERR before anything is sent.
QZWCOMMHLIPC* IPCImageDeviceTask::Requests() const {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

RecordQueue* IPCImageDeviceTask::Answers() const { return pContext->GetCommOutQueue(1); }

// Addresses the channel named in deviceRef. The direct route with channel -1 is only the starting
// value, returned unchanged when there is no device.
DeviceRoute IPCImageDeviceTask::ChannelRoute() const {
  DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0);
  if (device != nullptr)
    device->MakeRoute(&route, DeviceKey{deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel});
  return route;
}

// Channel -1 addresses the device itself. The OSD requests use this route and carry the channel
// index as an argument of their own.
DeviceRoute IPCImageDeviceTask::DeviceOnlyRoute() const {
  return DeviceRouteOf(device != nullptr ? device->GetRouteViaCloud(deviceRef.iListType, 0) : DEVICE_ROUTE_DIRECT,
                       -1, 0);
}

// Returns -1 when there is no device or the list lock is not taken, so callers must test for a
// negative kind before comparing it. The lock is released before returning, so the kind is a
// snapshot.
int32_t IPCImageDeviceTask::Kind() {
  if (device == nullptr || !Lock()) return -1;
  int32_t kind = device->GetDeviceType();
  Unlock();
  return kind;
}

// True only when the list exists and its lock was taken. Unlock checks no pointers, so call it
// only after this returned true, and once on each path out.
bool IPCImageDeviceTask::Lock() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  return list != nullptr && list->Lock() == 0;
}

void IPCImageDeviceTask::Unlock() { pContext->GetDeviceListContext()->Unlock(); }

// ---- image switches ----

int32_t IPCAPPDEVGETIMAGESWITCHTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetImageSwitch(Answers(), ChannelRoute()) : IPC_ERR;
}

int32_t IPCAPPDEVGETIMAGESWITCHTASK::OnResponse() {
  // A request that failed has no answer to read, so its code is passed on. Otherwise the code of
  // the peek, which reads the answer by iCommRequestId, becomes the task's code.
  if (iErrorCode != IPC_OK) return iErrorCode;
  int32_t sub = 0;
  iErrorCode = pContext->PeekImageSwitch(&sub, device, iCommRequestId, deviceRef.iChannel);
  return iErrorCode;
}

int32_t IPCAppDevGetImageCapabilityTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetImageCapability(Answers(), ChannelRoute()) : IPC_ERR;
}

int32_t IPCAppDevGetImageCapabilityTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  int32_t sub = 0;
  iErrorCode = pContext->PeekImageCapability(&sub, device, iCommRequestId, deviceRef.iChannel);
  return iErrorCode;
}

int32_t IPCAppDevGetImageOptonTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr || !Lock()) return IPC_ERR;
  const ModuleSpecInfo* spec = device->GetModuleSpec(deviceRef.iChannel);
  // A channel without a spec asks without the area compensation. The value is copied out because
  // the spec pointer is used only under the lock.
  const int32_t withArea = spec != nullptr ? spec->custom_area_compensation : 0;
  Unlock();
  return ipc->GetImageOption(sceneKind, Answers(), ChannelRoute(), withArea);
}

int32_t IPCAppDevGetImageOptonTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  int32_t sub = 0;
  // The scene must be the one Send asked for, since the answer is filed under it.
  iErrorCode = pContext->PeekImageOption(&sub, device, iCommRequestId, deviceRef.iChannel, sceneKind);
  return iErrorCode;
}

int32_t IPCAPPDEVSETIMAGESWITCHTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  ImageSwitchInfo s;
  // Only two fields are filled and the rest stay 0. The flags go along with the record to tell
  // which of the two are meant.
  memset(&s, 0, sizeof(s));
  s.flipType = flipType;
  s.rotateType = rotateType;
  return ipc->SetImageFlipRotate(&s, flags, Answers(), ChannelRoute());
}

int32_t IPCAPPDEVSETIMAGESWITCHTASK::OnResponse() {
  return EditSwitchBlock([&](ImageSwitchInfo* s) {
    // Bit 0 of flags stands for the flip and bit 1 for the rotation. With flags 1 only flipType
    // changes in the model, with 3 both do, and the other switches keep their values.
    if ((flags & 1) != 0) s->flipType = flipType;
    if ((flags & 2) != 0) s->rotateType = rotateType;
  });
}

IPCAppDevSetImageAllSwicthTask::IPCAppDevSetImageAllSwicthTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const DeviceRef& ref, const ImageSwitchInfo& s)
    : IPCImageTextTask(outRequestId, context, ref), settings(s) {}

int32_t IPCAppDevSetImageAllSwicthTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetImageAllSwitch(&settings, Answers(), ChannelRoute()) : IPC_ERR;
}

int32_t IPCAppDevSetImageAllSwicthTask::OnResponse() {
  // The device's own block, whichever channel was set.
  return StoreAnswer([&] { memcpy(&device->GetSettings()->imageSwitchConfig, &settings, sizeof(settings)); });
}

int32_t IPCAPPDEVSETNIGHTVISIONTYPETASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  ImageSwitchInfo s;
  memset(&s, 0, sizeof(s));
  s.nightVisionMode = mode;
  return ipc->SetNightVisionMode(&s, Answers(), ChannelRoute());
}

int32_t IPCAPPDEVSETNIGHTVISIONTYPETASK::OnResponse() {
  // Changes this one field in the model, because the record built in Send holds 0 in the others
  // and must not be copied whole.
  return EditSwitchBlock([&](ImageSwitchInfo* s) { s->nightVisionMode = mode; });
}

int32_t IPCAPPDEVSETWIDEDYNAMICTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr || !Lock()) return IPC_ERR;
  // Kept in the task so that OnResponse stores the values in the same form in which the request
  // was built, without asking the device model again.
  coexistence_ = device->IsSupportBacklightCoexistence(deviceRef.iChannel);
  Unlock();
  return ipc->SetWideDynamic(coexistence_, value, gain, Answers(), ChannelRoute());
}

int32_t IPCAPPDEVSETWIDEDYNAMICTASK::OnResponse() {
  return StoreAnswer([&] {
    // The record's words: backlight, wide dynamic, its gain.
    int32_t* words = device->GetWideDynamic();
    // With coexistence, wide dynamic has its own word and the backlight word is left alone.
    // Without it the two share the backlight word: value 1 stores 2 there and value 0 stores 0,
    // replacing any other backlight mode.
    if (coexistence_ != 0) {
      words[1] = value;
    } else {
      words[0] = value != 0 ? kBacklightWideDynamic : kBacklightOff;
    }
    words[2] = gain;
  });
}

int32_t IPCAPPDEVSETLENSMASKTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  DeviceRoute route = ChannelRoute();
  // This task names its channel by index, so the channel that ChannelRoute took from deviceRef is
  // replaced by the id made from that index.
  route.channel = ChannelIndexToId(channelIndex);
  return ipc->SetLensMask(enabled, Answers(), route);
}

int32_t IPCAPPDEVSETWHITELAMPLEVELTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr || !Lock()) return IPC_ERR;
  // Decides both the form of the request and where OnResponse stores the level, so it is read once
  // here and kept.
  smartPath_ = device->IsSupportWhiteLampLevel(deviceRef.iChannel);
  Unlock();
  return ipc->SetWhiteLampLevel(mode, level, smartPath_, Answers(), ChannelRoute());
}

int32_t IPCAPPDEVSETWHITELAMPLEVELTASK::OnResponse() {
  // Without the smart path only the level is kept, in the switch block; the mode was sent but is
  // not stored here.
  if (smartPath_ == 0) return EditSwitchBlock([&](ImageSwitchInfo* s) { s->wtlIntensityLevel = level; });
  return StoreAnswer([&] {
    IPCDeviceConfig* config = device->GetDeviceConfig();
    config->smartWtlMode = mode;
    // Outside the manual mode the last manual level survives: mode 1 with level 80 stores the mode
    // and leaves smartWtlLevel as it was.
    if (mode == kImageSmartWtlManual) config->smartWtlLevel = level;
  });
}

int32_t IPCAPPDEVICESETLEDSTATUSTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  // Goes to the device itself, whichever channel deviceRef names, and the model likewise keeps one
  // LED state in the device's config.
  return ipc->SetLedStatus(enabled, Answers(), DeviceOnlyRoute());
}

int32_t IPCAPPDEVICESETLEDSTATUSTASK::OnResponse() {
  // The request carries on or off only; the model keeps what was sent.
  return StoreAnswer([&] { device->GetDeviceConfig()->ledStatus = enabled != 0 ? 1 : 0; });
}

// ---- on-screen display ----

int32_t IPCAppGetVideoOSDInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  // Kind takes the list lock and releases it again, so it must not be called with the lock held
  // unless that lock is known to be recursive.
  const int32_t kind = Kind();
  if (ipc == nullptr || kind < 0) return IPC_ERR;
  return ipc->GetVideoOSD(kind == IPC_KIND_CAMERA ? 1 : 0, channelIndex, Answers(), DeviceOnlyRoute(), &extraCommId);
}

int32_t IPCAppGetVideoOSDInfoTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  int32_t sub = 0;
  // Reads the answer for the same channelIndex that was asked for; its code becomes the task's
  // result.
  iErrorCode = pContext->PeekOSDInfo(&sub, device, channelIndex, iCommRequestId, selector);
  return iErrorCode;
}

int32_t IPCAppSetVideoOSDInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  const int32_t kind = Kind();
  // A negative index is refused for cameras as well, because the cast below would turn -1 into
  // 4294967295.
  if (ipc == nullptr || kind < 0 || channelIndex < 0) return IPC_ERR;
  return ipc->SetVideoOSD(&settings, kind == IPC_KIND_CAMERA ? 1 : 0, (unsigned)channelIndex, Answers(),
                          DeviceOnlyRoute(), &extraCommId, labelCount);
}

int32_t IPCAppSetVideoOSDInfoTask::OnResponse() {
  return StoreAnswer([&] {
    // A camera keeps the OSD record on the device itself and has no channel name to update;
    // otherwise the record belongs to the channel.
    if (device->GetDeviceType() == IPC_KIND_CAMERA) {
      device->SetVideoOSDInfo(&settings);
      return;
    }
    IPCChannel* channel = device->GetRoutedChannel(channelIndex);
    // The channel may not be found when the answer comes; then there is nothing to update,
    // although the device took the settings.
    if (channel == nullptr) return;
    channel->SetVideoOSDInfo(&settings);
    char name[kChannelNameChars + 1];
    UtilCopyText(name, sizeof(name), settings.labelTexts[0]);
    // On a channel the first OSD label is also its name, so setting the OSD renames the channel in
    // the model.
    channel->SetName(name);
    char display[128];
    // The display name is built from the index, the new name and the added state. If the
    // formatting fails, the former display name stays.
    if (IPCUtils::FormatChannelName(display, channelIndex, name, channel->IsAdded()) == 0)
      channel->SetDisplayName(display);
  });
}

// ---- streams ----

int32_t IPCAppSetVideoStreamInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr || !Lock()) return IPC_ERR;
  const int32_t kind = device->GetDeviceType();
  // The route, the kind and the smart codec support are read under one hold of the lock, so they
  // describe the same state of the device. The route carries the channel's id, while the recorder
  // request below takes the index.
  DeviceRoute route =
      DeviceRouteOf(device->GetRouteViaCloud(deviceRef.iListType, 0), ChannelIndexToId(channelIndex), kind);
  const int32_t smart = device->IsSupportSmartCodec(channelIndex);
  Unlock();
  if (kind == IPC_KIND_CAMERA) return ipc->SetVideoStream(&mainStream, &minorStream, route, smart, Answers());
  // Tested only after the camera case, since a camera's request takes no index and may be sent
  // with -1. For a recorder the cast to unsigned needs an index of 0 or more.
  if (channelIndex < 0) return IPC_ERR;
  return ipc->SetNVRVideoStream(&mainStream, &minorStream, (unsigned)channelIndex, route, smart, Answers());
}

int32_t IPCAppSetVideoStreamInfoTask::OnResponse() {
  return StoreAnswer([&] {
    if (device->GetDeviceType() == IPC_KIND_CAMERA) {
      // Both streams were sent in one request, so both records are replaced together, on the
      // device for a camera and on the channel otherwise.
      device->SetMainStreamInfo(&mainStream);
      device->SetMinorStreamInfo(&minorStream);
      return;
    }
    IPCChannel* channel = device->GetRoutedChannel(channelIndex);
    if (channel == nullptr) return;
    channel->SetMainStreamInfo(&mainStream);
    channel->SetMinorStreamInfo(&minorStream);
  });
}

IPCAppSetVideoForceIframeTask::IPCAppSetVideoForceIframeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const DeviceRef& ref)
    : IPCImageDeviceTask(outRequestId, context, ref, ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT) {}

int32_t IPCAppSetVideoForceIframeTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetVideoForceIframe(streamType, Answers(), DeviceOnlyRoute()) : IPC_ERR;
}

IPCAppDevGetVideoInfoTask::IPCAppDevGetVideoInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     const DeviceRef& ref)
    : IPCImageDeviceTask(outRequestId, context, ref, ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT) {}

int32_t IPCAppDevGetVideoInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  // extraCommId is filled here and used again in OnResponse to look up the peer address of a cloud
  // device.
  return ipc != nullptr ? ipc->GetVideoStreams(Answers(), ChannelRoute(), &extraCommId) : IPC_ERR;
}

int32_t IPCAppDevGetVideoInfoTask::OnResponse() {
  if (iErrorCode == IPC_OK) {
    int32_t sub = 0;
    iErrorCode = pContext->PeekAVInfo(&sub, device, iCommRequestId, deviceRef.iChannel);
    // The second reader runs even when the first failed, so whatever it can read still reaches the
    // model. The OR is 0 only when both answered 0.
    iErrorCode |= pContext->PeekAVStreamPair(&sub, device, iCommRequestId, deviceRef.iChannel);
  }
  // Runs after a failed request too, as it stands outside the check above. A cloud device has its
  // peer address fetched through the cloud comm, provided Requests gives an object; other list
  // types clear the statistics event instead.
  if (deviceRef.iListType != IPC_LIST_CLOUD) {
    ClearStatisticsEvent();
  } else if (QZWCOMMHLIPC* ipc = Requests()) {
    FetchPeerIpFromComm(ipc->GetCloudComm(), extraCommId);
  }
  return iErrorCode;
}

