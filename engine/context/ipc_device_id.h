// The 16-byte name of a device in the engine's device lists: the 64-bit
// device id, the list it is looked up in (0 cloud account, 1 local, 2
// direct, 3 and 4 transient; 5 in queries means any list) and the channel
// (-1 for the whole device). Copied by value into tasks. The request side
// calls it DeviceRef.
#pragma once
#include <stdint.h>

struct IPCDeviceId {
  int64_t llDeviceId;
  int32_t iListType;
  int32_t iChannel;
};
static_assert(sizeof(IPCDeviceId) == 16, "device ids are 16-byte records");

typedef IPCDeviceId DeviceRef;

// The devices one list type holds at most, and so the most any batch over a
// list's devices (passwords, authority ids) takes.
#define IPC_LIST_DEVICE_LIMIT 304

// A device that is not in a list yet: {-1, list type, -1}.
inline IPCDeviceId IPCDeviceIdUnlisted(int32_t listType) { return IPCDeviceId{-1, listType, -1}; }
