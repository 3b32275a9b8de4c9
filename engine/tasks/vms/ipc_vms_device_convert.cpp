// The conversion of VMS device records into device records.
#include "engine/tasks/vms/ipc_vms_device_convert.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The first version of each streaming protocol a device speaks.
constexpr char kStreamingVersion[] = "1.0";
constexpr char kRelayVersion[] = "1.3";
constexpr char kP2pVersion[] = "1.1";
// Local, p2p and relay.
constexpr int32_t kAllRoutes = 7;

// An exact, case-sensitive match: any other text, an empty one included, counts as offline.
bool IsOnlineText(const char* text) { return strcmp(text, IPC_VMS_ONLINE_TEXT) == 0; }

// The host of the default cloud object (empty without one).
void DefaultCloudHost(IPCAPPCONTEXT* context, char* out, size_t size) {
  // Emptied before the lookup, so the caller can use the text even when there is no context or no
  // cloud object.
  out[0] = '\0';
  QZWCOMMHL* cloud = context != nullptr ? context->GetDefaultCloudComm() : nullptr;
  if (cloud != nullptr) cloud->GetHost(out, size);
}

}  // namespace

// Fills the plain values only. The module document, the capability groups and the address come
// from the later steps, which read the kind, channel, alias and parent id set here, so this must
// run first.
IPCDEVICE* IPCVmsConvertDevice(IPCAPPCONTEXT* context, const QZWRegionDevice_s& r,
                               const IPCVmsConvertOptions& options) {
  IPCDEVICE* d = new (std::nothrow) IPCDEVICE();
  if (d == nullptr) return nullptr;
  d->SetDeviceID(r.id);
  d->SetAlias(r.deviceName);
  if (options.withChannelName) d->SetChannelName(r.channelName);
  d->SetCloudDeviceID(r.devId);
  d->SetDevModel(r.deviceModel);
  d->SetChannelID(r.channel);
  int32_t kind = -1;
  int32_t subType = -1;
  // The kind split off here later decides between the recorder and camera branches of
  // IPCVmsApplyModuleSpec and which capability rows apply.
  IPCDeviceSplitTypeCode(&kind, &subType, IPCDeviceTypeTextToCode(r.deviceType));
  d->SetDeviceType(kind);
  d->SetSubType(subType);
  d->SetSwVersion(r.firmwareVersion);
  d->SetHwVersion(r.hardwareVersion);
  d->SetMac(r.macAddress);
  // The device record keeps the low 32 bits of the server's word.
  if (options.withCapability) d->SetCapability(static_cast<int32_t>(r.capability & 0xffffffff));
  d->SetListOnline(IsOnlineText(r.onlineStatus) ? 1 : 0, IPC_LIST_CLOUD);
  IPCDeviceBasicInfo* b = d->GetBasicInfo();
  UtilCopyText(b->vmsNameText, sizeof(b->vmsNameText), IPC_VMS_DEFAULT_NAME);
  UtilCopyText(b->siteUtc, sizeof(b->siteUtc), r.siteUtc);
  b->packageStatus = r.packageStatus;
  d->SetUsername(IPC_VMS_DEVICE_USER);
  d->SetPassword(r.password);
  // An id above 0 marks a recorder's channel; it later sizes the channel list and lets the
  // recorder audio step run.
  b->parentDeviceId = r.parentId;
  if (options.withChannelName) b->parentSiteId = r.parentSiteId;
  b->parentOnline = IsOnlineText(r.parentOnlineStatus) ? 1 : 0;
  UtilCopyText(b->organizationId, sizeof(b->organizationId), options.vmsId != nullptr ? options.vmsId : "");
  // The merge finds the listed devices of a site or region by this key when it empties their cloud
  // ids or replaces them.
  b->vmsRegionKey = options.regionKey;
  char host[sizeof(b->appServerUrl)];
  DefaultCloudHost(context, host, sizeof(host));
  d->SetAppServerUrl(host);
  d->SetRegionServers(host);
  return d;
}

// Call it only after the last record is converted, since the conversion still reads the password.
void IPCVmsWipeRecords(QZArrayList<QZWRegionDevice_s>* records) {
  for (int32_t i = 0; i < records->Count(); ++i) QZWRegionDeviceWipe(records->Get(i));
}

// Only the fields named here are written. The missing mark is set last, so a device without a
// module document is left unmarked.
void IPCVmsWriteMadeUpModuleSpec(IPCDEVICE* d) {
  ModuleSpecInfo* moduleSpec = d->GetModuleSpec(-1);
  if (moduleSpec == nullptr) return;
  moduleSpec->change_password = 1;
  // 7 is binary 111: one bit for each of the three routes.
  moduleSpec->preview = kAllRoutes;
  moduleSpec->playback = kAllRoutes;
  UtilCopyText(moduleSpec->streaming_support_versions[0], sizeof(moduleSpec->streaming_support_versions[0]), kStreamingVersion);
  moduleSpec->streaming_count = 1;
  UtilCopyText(moduleSpec->relay_support_versions[0], sizeof(moduleSpec->relay_support_versions[0]), kRelayVersion);
  moduleSpec->relay_count = 1;
  UtilCopyText(moduleSpec->p2p_support_versions[0], sizeof(moduleSpec->p2p_support_versions[0]), kP2pVersion);
  moduleSpec->p2p_count = 1;
  d->GetBasicInfo()->moduleSpecMissing = 1;
}

// Must run before IPCVmsApplyCapabilities, whose gates ask the module document stored here.
void IPCVmsApplyModuleSpec(IPCDEVICE* d, const QZWRegionDevice_s& r, bool unreadable) {
  // Cleared first, because the made-up writer sets it to 1 again.
  d->GetBasicInfo()->moduleSpecMissing = 0;
  if (unreadable) {
    IPCVmsWriteMadeUpModuleSpec(d);
  } else if (r.parentId < 1 || r.moduleSpecPresent != 0) {
    *d->GetOwnModuleSpec() = r.moduleSpec;
  } else {
    IPCVmsWriteMadeUpModuleSpec(d);
  }
  ModuleSpecInfo* common = d->GetModuleSpec(-1);
  if (common == nullptr) return;
  if (d->GetDeviceType() == IPC_KIND_RECORDER) {
    common->local_storage = 1;
    return;
  }
  if (d->GetDeviceType() != IPC_KIND_CAMERA) return;
  // A recorder's channel is the camera of that channel: its list reaches
  // up to it, and only it is added.
  int32_t channel = d->GetChannelID();
  // Channel 3 of a recorder gives 4 channels, indexes 0 to 3, so index 3 exists. A device without
  // a parent, or with a negative channel, gets 1. The count has to be set before the list is
  // resized.
  common->max_channels = d->GetBasicInfo()->parentDeviceId > 0 && channel >= 0 ? channel + 1 : 1;
  d->ResizeChannelList();
  IPCChannel* c = channel >= 0 ? d->GetChannelList()->Get(channel) : nullptr;
  if (c == nullptr) return;
  c->SetAdded(1);
  c->SetOnline(1);
  c->SetName(d->GetAlias());
  char display[IPC_CHANNEL_DISPLAY_NAME_SIZE];
  IPCUtils::FormatChannelName(display, channel, d->GetAlias(), 1);
  c->SetDisplayName(display);
}

void IPCVmsApplyAddress(IPCAPPCONTEXT* context, IPCDEVICE* d, const QZWRegionDevice_s& r) {
  IPCDeviceBasicInfo* b = d->GetBasicInfo();
  const DeviceManagerAddress& a = r.deviceManager;
  // A nonzero deviceUrl means direct access; the early return leaves the server and relay texts
  // untouched.
  if (a.deviceUrl != 0) {
    b->viaServer = 0;
    d->SetIP(a.url);
    d->SetVideoPort(a.port);
    return;
  }
  b->viaServer = 1;
  QZWCOMMHL* cloud = context != nullptr ? context->GetDefaultCloudComm() : nullptr;
  char host[128] = "";
  int32_t port = 0;
  if (cloud != nullptr) {
    cloud->GetHost(host, sizeof(host));
    port = cloud->GetPort();
  }
  // Formed whole, then copied within each field's size.
  char text[sizeof(a.url) + sizeof(host) + 32];
  snprintf(text, sizeof(text), "%s:%d", host, (int)port);
  UtilCopyText(b->serverAddress, sizeof(b->serverAddress), text);
  snprintf(text, sizeof(text), "http://%s:%d", a.url, (int)a.port);
  UtilCopyText(b->relayHttpUrl, sizeof(b->relayHttpUrl), text);
  snprintf(text, sizeof(text), "https://%s:%d", a.url, (int)a.port);
  UtilCopyText(b->relayHttpsUrl, sizeof(b->relayHttpsUrl), text);
}
