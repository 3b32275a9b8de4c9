// Device routes: how a request of a list type reaches the device, and the
// STUN and relay hosts of the device's cloud region.
#include "engine/device/ipc_device_route.h"

#include <stdio.h>
#include <string.h>

#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The three region tags of an app-server address, tested in this order: a
// text naming two regions gets the first.
const char kTagAsiaPacific[] = "aps";
const char kTagEuropeWest[] = "euw";

const int32_t kRegionHostSlots = 4;
const int32_t kRelaySlot = 3;
// The relay host goes into "https://%s:443" inside a field of the same
// width: a longer host would leave a cut URL naming another host.
const size_t kRelayUrlOverhead = sizeof("https://") - 1 + sizeof(":443") - 1;

// Host names and addresses: letters, digits, '.', '-', and ':' '[' ']' of an
// IPv6 literal. Nothing that could end the URL's authority early.
bool IsHostText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

char* RegionHostSlot(IPCRegionHosts* hosts, int32_t which) {
  switch (which) {
    case 0: return hosts->stunAsiaPacific;
    case 1: return hosts->stunEuropeWest;
    case 2: return hosts->stunUs;
    case 3: return hosts->relay;
  }
  return nullptr;
}

IPCRegionHosts MakeDefaultHosts() {
  IPCRegionHosts h;
  memset(&h, 0, sizeof(h));
  UtilCopyText(h.stunAsiaPacific, sizeof(h.stunAsiaPacific), "stun-aps1.orvex-cloud.net");
  UtilCopyText(h.stunEuropeWest, sizeof(h.stunEuropeWest), "stun-euw1.orvex-cloud.net");
  UtilCopyText(h.stunUs, sizeof(h.stunUs), "stun-use1.orvex-cloud.net");
  UtilCopyText(h.relay, sizeof(h.relay), "relay-beta.orvex-cloud.net");
  return h;
}

}  // namespace

bool DeviceRouteForwards(const DeviceRoute& route, int32_t cpeFlag) {
  return cpeFlag != 0 || (route.channel >= 0 && route.nvrForward != 0);
}

bool DeviceRouteNamesChannelSections(const DeviceRoute& route) { return route.nvrForward == 0 && route.channel >= 2; }

int32_t DeviceRouteOuterKind(const DeviceRoute& route, int32_t cpeFlag, int32_t cloudLoggedIn, int32_t shared) {
  if (cpeFlag != 0) return DEVICE_ROUTE_KIND_CPE_FORWARD;
  if (DeviceRouteForwards(route, 0)) return DEVICE_ROUTE_KIND_NVR_FORWARD;
  // Any other non-zero value goes through the cloud as 1 does.
  bool cloud = route.viaCloud == DEVICE_ROUTE_FOLLOW_CLOUD ? cloudLoggedIn != 0 : route.viaCloud != DEVICE_ROUTE_DIRECT;
  if (!cloud) return DEVICE_ROUTE_KIND_DIRECT;
  return shared != 0 ? DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH_FOR_SHARE : DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH;
}

const IPCRegionHosts& IPCRegionHostsDefault() {
  static const IPCRegionHosts hosts = MakeDefaultHosts();
  return hosts;
}

int32_t IPCRegionHostsSet(IPCRegionHosts* hosts, int32_t which, const char* host) {
  if (hosts == nullptr || which < 0 || which >= kRegionHostSlots || host == nullptr || host[0] == '\0') return -1;
  size_t limit = IPC_REGION_HOST_BYTES - 1 - (which == kRelaySlot ? kRelayUrlOverhead : 0);
  if (strlen(host) > limit || !IsHostText(host)) return -1;
  UtilCopyText(RegionHostSlot(hosts, which), IPC_REGION_HOST_BYTES, host);
  return 0;
}

int32_t IPCDEVICE::GetRouteViaCloud(int32_t listType, int32_t force) const {
  if (listType == IPC_LIST_LOCAL || listType == IPC_LIST_DIRECT) return DEVICE_ROUTE_DIRECT;
  if (listType != IPC_LIST_CLOUD) return DEVICE_ROUTE_FOLLOW_CLOUD;
  if (force != 0) return DEVICE_ROUTE_VIA_CLOUD;
  // A cloud-list device that the engine reaches on the LAN goes direct.
  bool reachedLocally = IsOnline(IPC_LIST_LOCAL) != 0 || IsOnline(IPC_LIST_DIRECT) != 0 ||
                        state.basic.locallyReachable != 0;
  return IsInList(IPC_LIST_CLOUD) != 0 && !reachedLocally ? DEVICE_ROUTE_VIA_CLOUD : DEVICE_ROUTE_DIRECT;
}

DeviceRoute* IPCDEVICE::MakeRoute(DeviceRoute* out, const DeviceKey& key) const {
  if (out == nullptr) return nullptr;
  *out = DeviceRouteOf(GetRouteViaCloud(key.listType, 0), ChannelIndexToId(key.channel), state.basic.kind);
  return out;
}

void IPCDEVICE::SetRegionServers(const char* url, const IPCRegionHosts* hosts) {
  const IPCRegionHosts& h = hosts != nullptr ? *hosts : IPCRegionHostsDefault();
  const char* text = url != nullptr ? url : "";
  const char* stun = h.stunUs;
  if (strstr(text, kTagAsiaPacific) != nullptr) {
    stun = h.stunAsiaPacific;
  } else if (strstr(text, kTagEuropeWest) != nullptr) {
    stun = h.stunEuropeWest;
  }
  IPCDeviceBasicInfo& b = state.basic;
  UtilCopyText(b.stunHost, sizeof(b.stunHost), stun);
  // The relay is the same for every region.
  char relay[sizeof(b.relayHttpsUrl) + 16];
  snprintf(relay, sizeof(relay), "http://%s:80", h.relay);
  UtilCopyText(b.relayHttpUrl, sizeof(b.relayHttpUrl), relay);
  snprintf(relay, sizeof(relay), "https://%s:443", h.relay);
  UtilCopyText(b.relayHttpsUrl, sizeof(b.relayHttpsUrl), relay);
  UtilCopyText(b.serverUrl, sizeof(b.serverUrl), text);
  UtilCopyText(b.serverAddress, sizeof(b.serverAddress), text);
}
