// The four service address tables a cloud login writes, their STUN and
// relay host settings, and the device-management endpoint kept across the
// rewrite so that the DM object is rebuilt on a host.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_cloud_address.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

constexpr int32_t kRelayHttpsPort = 443;

// "https://host:443": the relay is reached over TLS in every field, also
// in those the table names for plain relays, so no relay traffic of the
// road goes out unencrypted.
void WriteRelay(char* field, size_t size, const char* host) {
  if (host[0] == '\0') return;
  char url[IPC_SERVICE_URL_BYTES];
  int n = snprintf(url, sizeof(url), "https://%s:%d", host, kRelayHttpsPort);
  if (n > 0 && (size_t)n < sizeof(url)) UtilCopyText(field, size, url);
}

}  // namespace

int32_t IPCAPPCONTEXT::SetStunHost(int32_t region, const char* host) {
  if (region < 0 || region >= IPC_REGION_COUNT || host == nullptr) return IPC_ERR;
  std::lock_guard<std::mutex> hold(loginHostMutex);
  return UtilCopyWholeText(acStunHosts[region], sizeof(acStunHosts[region]), host) == 0 ? 0 : IPC_ERR;
}

int32_t IPCAPPCONTEXT::SetRelayHost(const char* host) {
  if (host == nullptr) return IPC_ERR;
  std::lock_guard<std::mutex> hold(loginHostMutex);
  return UtilCopyWholeText(acRelayHost, sizeof(acRelayHost), host) == 0 ? 0 : IPC_ERR;
}

int32_t IPCAPPCONTEXT::FillServiceUrlTables() {
  std::lock_guard<std::mutex> hold(loginHostMutex);
  // The order of the login: default, aps1, use1, euw1.
  const int32_t order[IPC_REGION_COUNT] = {IPC_REGION_DEFAULT, IPC_REGION_APS1, IPC_REGION_USE1, IPC_REGION_EUW1};
  for (int32_t region : order) {
    ServiceUrlTable& t = serviceUrls[region];
    IPCServiceEndpoint dm = t.deviceManager;
    memset(&t, 0, sizeof(t));
    // The DM endpoint is no entry of the login: a login that wiped it
    // would leave the DM object without a host.
    t.deviceManager = dm;
    WriteRelay(t.relay, sizeof(t.relay), acRelayHost);
    WriteRelay(t.relays, sizeof(t.relays), acRelayHost);
    WriteRelay(t.newCaRelay, sizeof(t.newCaRelay), acRelayHost);
    WriteRelay(t.newCaRelays, sizeof(t.newCaRelays), acRelayHost);
    WriteRelay(t.relayMaster, sizeof(t.relayMaster), acRelayHost);
    // The default table shares the Asia-Pacific STUN host.
    const char* stun = acStunHosts[region == IPC_REGION_DEFAULT ? IPC_REGION_APS1 : region];
    UtilCopyText(t.stun, sizeof(t.stun), stun);
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::RestoreDeviceManagerEndpoint() {
  IPCServiceEndpoint& dm = serviceUrls[IPC_REGION_DEFAULT].deviceManager;
  // The configured address, or what a service-address reply set.
  if (dm.host[0] != '\0') return IPC_OK;
  ServiceUrlTable stored;
  memset(&stored, 0, sizeof(stored));
  if (sqlContext.LoadServiceURLs(&stored) == 0 && stored.deviceManager.url[0] != '\0') {
    char host[IPC_SERVICE_HOST_BYTES];
    int32_t port = 0;
    // A stored row is outside input too: only a well-formed https address.
    if (IPCSplitCloudAddress(stored.deviceManager.url, host, sizeof(host), &port) == 0) {
      UtilCopyText(dm.url, sizeof(dm.url), stored.deviceManager.url);
      UtilCopyText(dm.host, sizeof(dm.host), host);
      dm.port = port;
      return IPC_OK;
    }
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: no device-management address\n");
  return IPC_ERR;
}

