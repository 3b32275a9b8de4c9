// DeviceRoute: how one device request travels, passed by value to every
// builder of the device request object and on to its send operation. The
// device record fills it for a request (IPCDEVICE::MakeRoute); tasks that
// address a channel or force a route build their own.
#pragma once
#include <stdint.h>
#include <string.h>

// viaCloud values.
enum {
  DEVICE_ROUTE_FOLLOW_CLOUD = -1,  // through the cloud while its session is up, else directly
  DEVICE_ROUTE_DIRECT = 0,
  DEVICE_ROUTE_VIA_CLOUD = 1,      // any non-zero value other than -1 means the same
};

#define DEVICE_ROUTE_RESERVED_SIZE 64

struct DeviceRoute {
  int32_t viaCloud;    // DEVICE_ROUTE_*
  int32_t channel;     // 1-based channel number; -1 addresses the device itself
  uint8_t reserved[DEVICE_ROUTE_RESERVED_SIZE];  // zero, copied along unread
  int32_t nvrForward;  // non-zero with channel >= 0: forwarded by the recorder to that channel's camera
};

// A route with zeroed reserved bytes.
inline DeviceRoute DeviceRouteOf(int32_t viaCloud, int32_t channel, int32_t nvrForward) {
  DeviceRoute r;
  memset(&r, 0, sizeof(r));
  r.viaCloud = viaCloud;
  r.channel = channel;
  r.nvrForward = nvrForward;
  return r;
}
