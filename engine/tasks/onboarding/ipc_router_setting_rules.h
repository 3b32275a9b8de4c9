// The rules by which the router-settings fetch picks the maker's router a
// camera is connected to and the network it leaves in the onboarding
// context: the router found by its MAC among the account's routers, and
// the network name and key taken from the router's Wi-Fi answer.
//
// A router's radios answer under MACs a few above the one the cloud lists,
// so the camera's router MAC matches a listed router whose MAC is up to 3
// below it. The network: a band-steering router's own network when it is
// the expected one, encrypted, with the 2.4 GHz network on; else the
// 2.4 GHz network when it is on (its key only when it is encrypted); else
// none.
//
// Pure functions; any thread.
#pragma once
#include <stdint.h>

#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"

#define IPC_ROUTER_CLOUD_ID_BYTES 65
#define IPC_ROUTER_SSID_BYTES 33
#define IPC_ROUTER_KEY_BYTES 64
// How far above a listed router's MAC the camera's router MAC may be.
#define IPC_ROUTER_MAC_SPAN 3

struct IPCRouterRecord {
  int64_t mac;
  char cloudDeviceId[IPC_ROUTER_CLOUD_ID_BYTES];
};

// What the router's function spec tells of its radios.
struct IPCRouterFunctionSpec {
  int32_t bandSteering;  // 1 when "wlan_bs" is 1
  int32_t modes5g;       // number of "wireless5g_mode" entries
  int32_t modes5g4;      // number of "wireless5g_4_mode" entries
};

namespace IPCRouterRules {

// Orders records by MAC, ascending, then the index of the first whose MAC
// m has m .. m + 3 equal to macKey; -1 when none (or a bad argument).
int32_t FindRouterByMac(IPCRouterRecord* records, int32_t count, int64_t macKey);

// The network name and key (ssid IPC_ROUTER_SSID_BYTES, key
// IPC_ROUTER_KEY_BYTES, both emptied first) the router's answer gives for
// the expected name: 0, or -1 with both empty.
int32_t ChooseNetwork(const IPCRouterFunctionSpec& spec, const QZWWlanBandSteer_s& bandSteer,
                      const QZWWlanHost_s& host2g, const char* expectedName, char* ssid, char* key);

}  // namespace IPCRouterRules
