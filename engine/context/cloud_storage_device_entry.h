// CloudStorageDeviceEntry: how the cloud-storage requests name one device,
// or one channel of a device (a recorder's or a multi-sensor camera's).
//
// A plain value of 280 bytes, built and copied by the requests that use it.
#pragma once
#include <stdint.h>

class IPCDEVICE;
class IPCChannel;

#define CLOUD_STORAGE_ID_BYTES 65
#define CLOUD_STORAGE_CHANNEL_NAME_BYTES 128
#define CLOUD_STORAGE_DEVICE_NAME_BYTES 65

// A device channel as the cloud names it: cloud device id and channel.
struct CloudStorageDeviceChannelId {
  char cloudDeviceId[CLOUD_STORAGE_ID_BYTES];
  int32_t channelId;
};

struct CloudStorageDeviceEntry {
  int64_t deviceId;
  char cloudDeviceId[CLOUD_STORAGE_ID_BYTES];
  char channelName[CLOUD_STORAGE_CHANNEL_NAME_BYTES];  // empty for a whole device
  char deviceName[CLOUD_STORAGE_DEVICE_NAME_BYTES];    // display name of channel 0
  int32_t channelId;                                   // 0 for a whole device
  uint8_t sharedFlag;                                  // 1: shared out to other users
  int32_t kind;  // 0 camera, 1 recorder, 3 camera display, 4 doorbell camera

  // Every field zero or empty.
  CloudStorageDeviceEntry();

  // From a device (and one of its channels, or null for the whole device);
  // texts cut to their fields on a character boundary. The caller holds the
  // device-list lock. -1 for a null device (the entry is left as it was).
  int32_t FillFromDevice(IPCDEVICE* device, const IPCChannel* channel);
  void Assign(const CloudStorageDeviceEntry& other);
  // Zeroes out, then copies the cloud device id and the channel id (a
  // negative channel becomes 0). Nothing for a null out.
  void GetDeviceChannelId(CloudStorageDeviceChannelId* out) const;
};

static_assert(sizeof(CloudStorageDeviceEntry) == 280, "entries are copied as 280-byte records");

// Copies every field of source into target (CloudStorageDeviceEntry::Assign).
void CopyCloudStorageDeviceEntry(const CloudStorageDeviceEntry* source, CloudStorageDeviceEntry* target);
