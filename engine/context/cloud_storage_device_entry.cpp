/*
 * Builds a flat record of one device, or of one channel of it, for the cloud storage code to keep
 * and pass around. FillFromDevice reads the live device and channel into the record's own fields,
 * after which it no longer needs either object. Assign and the null-tolerant copy function
 * duplicate it byte by byte, and GetDeviceChannelId reduces it to the device and channel pair.
 */
#include "engine/context/cloud_storage_device_entry.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/util_text_copy.h"

// Zeroing the raw bytes, like the memcpy in Assign, works only while the class has no virtual
// methods and no members that manage memory.
CloudStorageDeviceEntry::CloudStorageDeviceEntry() { memset(static_cast<void*>(this), 0, sizeof *this); }

int32_t CloudStorageDeviceEntry::FillFromDevice(IPCDEVICE* device, const IPCChannel* channel) {
  if (device == nullptr) return IPC_ERR;
  UtilCopyText(cloudDeviceId, sizeof cloudDeviceId, device->GetCloudDeviceID());
  UtilCopyText(deviceName, sizeof deviceName, device->GetChannelDisplayName(0));
  // Emptied first, so an entry that is filled again without a channel does not keep the earlier
  // channel's name.
  channelName[0] = '\0';
  deviceId = device->GetDeviceID();
  kind = device->GetDeviceType();
  channelId = 0;
  // The device's own shared-out word (the device level of its share state).
  sharedFlag = device->GetBasicInfo()->sharedOut != 0 ? 1 : 0;
  if (channel != nullptr) {
    UtilCopyText(channelName, sizeof channelName, channel->GetDisplayName());
    channelId = channel->GetChannelId();
    // With a channel given, its own share state replaces the device's.
    sharedFlag = channel->IsSharedOut() != 0 ? 1 : 0;
  }
  return 0;
}

void CloudStorageDeviceEntry::Assign(const CloudStorageDeviceEntry& other) {
  // Assigning an entry to itself is skipped because memcpy must not be given overlapping memory.
  if (&other != this) memcpy(static_cast<void*>(this), &other, sizeof *this);
}

void CloudStorageDeviceEntry::GetDeviceChannelId(CloudStorageDeviceChannelId* out) const {
  if (out == nullptr) return;
  memset(out, 0, sizeof *out);
  UtilCopyText(out->cloudDeviceId, sizeof out->cloudDeviceId, cloudDeviceId);
  // A negative channel id is handed out as 0, so -1 becomes 0 while 3 stays 3.
  out->channelId = channelId < 0 ? 0 : channelId;
}

void CopyCloudStorageDeviceEntry(const CloudStorageDeviceEntry* source, CloudStorageDeviceEntry* target) {
  if (source != nullptr && target != nullptr) target->Assign(*source);
}
