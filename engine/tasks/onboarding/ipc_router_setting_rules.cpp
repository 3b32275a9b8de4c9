// The router-settings fetch's choice of router and network
// (ipc_router_setting_rules.h).
#include "engine/tasks/onboarding/ipc_router_setting_rules.h"

#include <string.h>

#include <algorithm>

#include "vms-libs/util/util_text_copy.h"

namespace IPCRouterRules {

// Matches the camera's router MAC to a listed router, then picks the Wi-Fi name and key from that
// router's answer. The two functions share no state. Matching sorts the caller's array in place,
// so the returned index holds only for the new order; a listed MAC ending in 10 matches keys 10 to
// 13, not 14.
int32_t FindRouterByMac(IPCRouterRecord* records, int32_t count, int64_t macKey) {
  if (records == nullptr || count <= 0) return -1;
  std::sort(records, records + count,
            [](const IPCRouterRecord& a, const IPCRouterRecord& b) { return a.mac < b.mac; });
  for (int32_t i = 0; i < count; ++i) {
    const int64_t m = records[i].mac;
    if (macKey >= m && macKey - m <= IPC_ROUTER_MAC_SPAN) return i;
  }
  return -1;
}

int32_t ChooseNetwork(const IPCRouterFunctionSpec& spec, const QZWWlanBandSteer_s& bandSteer,
                      const QZWWlanHost_s& host2g, const char* expectedName, char* ssid, char* key) {
  if (ssid == nullptr || key == nullptr) return -1;
  ssid[0] = '\0';
  key[0] = '\0';
  if (spec.bandSteering != 0 && bandSteer.bsEnabled != 0) {
    const bool expected = expectedName != nullptr && strncmp(bandSteer.ssid, expectedName, sizeof(bandSteer.ssid)) == 0;
    // While band steering is on, a failed condition ends here with both texts empty; the 2.4 GHz
    // network below is not tried instead.
    if (!expected || bandSteer.encryption == 0 || host2g.enabled == 0) return -1;
    UtilCopyText(ssid, IPC_ROUTER_SSID_BYTES, expectedName);
    UtilCopyText(key, IPC_ROUTER_KEY_BYTES, bandSteer.key);
    return 0;
  }
  if (host2g.enabled == 0) return -1;
  UtilCopyText(ssid, IPC_ROUTER_SSID_BYTES, host2g.ssid);
  // An open network has no key to pass on.
  if (host2g.encryption != 0) UtilCopyText(key, IPC_ROUTER_KEY_BYTES, host2g.key);
  return 0;
}

}  // namespace IPCRouterRules
