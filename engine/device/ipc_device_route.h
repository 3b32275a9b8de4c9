// The route of one device request, and the STUN and relay hosts of a
// device's cloud region.
//
// Every request to a device goes through the device's own request object
// and carries a DeviceRoute (device_route.h) by value: straight to the device, or through the
// cloud's passthrough, addressed to the device itself or to one channel, and
// forwarded through a recorder to the channel's camera or not. The device
// record fills routes for a key (IPCDEVICE::MakeRoute, GetRouteViaCloud in
// ipc_device_route.cpp); the request object turns a route into one of the
// route kinds below when it sends.
//
// The STUN hosts (one per region) and the relay host are deployment
// settings: IPCRegionHosts holds them, IPCRegionHostsDefault gives the
// shipped values, and the engine context hands its own copy to
// IPCDEVICE::SetRegionServers.
//
// Plain values; no state beyond the record's fields, which the caller reads
// and writes under the device-list lock.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"

// What the request object makes of a route when it sends.
enum DeviceRouteKind : int32_t {
  DEVICE_ROUTE_KIND_DIRECT = 0,
  DEVICE_ROUTE_KIND_NVR_FORWARD = 1,
  DEVICE_ROUTE_KIND_CPE_FORWARD = 2,
  DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH = 3,
  DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH_FOR_SHARE = 4,
};

// The channel of a route that addresses the device itself.
#define DEVICE_ROUTE_NO_CHANNEL (-1)
// The forward value of routes that tasks build themselves: any channel of
// 0 or more is forwarded.
#define DEVICE_ROUTE_FORWARD_ANY (-1)

// True when the request object forwards the request through a recorder
// (or through the bridge with the CPE flag): channel 0 or more with a
// non-zero forward value.
bool DeviceRouteForwards(const DeviceRoute& route, int32_t cpeFlag);

// True when the request's sections are named "chn%d_%s" with the channel
// id: a multi-sensor camera's channel (forward value 0, channel 2 or more).
bool DeviceRouteNamesChannelSections(const DeviceRoute& route);

// The kind of the outer request: the forward kinds first, then passthrough
// (for a share when shared is set) when viaCloud is non-zero, or -1 with a
// logged-in cloud engine; else direct.
int32_t DeviceRouteOuterKind(const DeviceRoute& route, int32_t cpeFlag, int32_t cloudLoggedIn, int32_t shared);

// ---- region hosts (settings) ----
#define IPC_REGION_HOST_BYTES 128

struct IPCRegionHosts {
  char stunAsiaPacific[IPC_REGION_HOST_BYTES];
  char stunEuropeWest[IPC_REGION_HOST_BYTES];
  char stunUs[IPC_REGION_HOST_BYTES];
  // The cloud's relay service, one host for every region.
  char relay[IPC_REGION_HOST_BYTES];
};

// The shipped hosts.
const IPCRegionHosts& IPCRegionHostsDefault();

// Sets one host of the table: which 0 STUN Asia-Pacific, 1 STUN Europe-West,
// 2 STUN US, 3 relay. -1 (no change) for another slot, a null or empty
// text, a text that does not fit (the relay host 12 characters less: its
// URLs must fit the record's fields whole), or one with a character no host name has
// (the relay host becomes part of two URLs).
int32_t IPCRegionHostsSet(IPCRegionHosts* hosts, int32_t which, const char* host);
