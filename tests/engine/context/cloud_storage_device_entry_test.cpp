// Cloud-storage entries filled from device records and copied.
#include <gtest/gtest.h>
#include "engine/device/ipc_device.h"

#include "engine/context/cloud_storage_device_entry.h"

#include <string.h>

#include <string>

#include "engine/device/ipc_channel.h"

namespace {

// Checks how a CloudStorageDeviceEntry is filled from a device record, alone or with one of its
// channels, and then copied or reduced to a device-and-channel id. The tests build IPCDEVICE
// records by hand, call FillFromDevice and compare the entry's fields. This helper gives a
// recorder its channels; the recorder's list keeps what is appended, so a test uses the returned
// pointer only until it releases the recorder.
IPCChannel* AddChannel(IPCDEVICE* device, int32_t index, const char* displayName, int32_t sharedOut) {
  IPCChannel* channel = new IPCChannel();
  channel->SetChannelId(index);
  channel->SetDisplayName(displayName);
  channel->SetSharedOut(sharedOut);
  EXPECT_GE(device->GetChannelList()->Append(channel), 0);
  return channel;
}

TEST(CloudStorageEntry, StartsEmpty) {
  CloudStorageDeviceEntry entry;
  EXPECT_EQ(entry.deviceId, 0);
  EXPECT_STREQ(entry.cloudDeviceId, "");
  EXPECT_STREQ(entry.channelName, "");
  EXPECT_STREQ(entry.deviceName, "");
  EXPECT_EQ(entry.channelId, 0);
  EXPECT_EQ(entry.sharedFlag, 0);
  EXPECT_EQ(entry.kind, 0);
}

TEST(CloudStorageEntry, FromASingleCamera) {
  IPCDEVICE* camera = new IPCDEVICE();
  camera->SetDeviceID(0x0011AABBCCDDLL);
  camera->SetDeviceType(0);
  camera->SetAlias("Front door");
  camera->SetCloudDeviceID("CLD-0001");
  camera->GetBasicInfo()->sharedOut = 1;
  CloudStorageDeviceEntry entry;
  // Stands for text left by an earlier fill: with no channel given, FillFromDevice must empty
  // channelName, not merely skip it.
  strcpy(entry.channelName, "stale");
  ASSERT_EQ(entry.FillFromDevice(camera, nullptr), 0);
  EXPECT_EQ(entry.deviceId, 0x0011AABBCCDDLL);
  EXPECT_STREQ(entry.cloudDeviceId, "CLD-0001");
  EXPECT_STREQ(entry.deviceName, "Front door");
  EXPECT_STREQ(entry.channelName, "");
  EXPECT_EQ(entry.channelId, 0);
  EXPECT_EQ(entry.sharedFlag, 1);
  EXPECT_EQ(entry.kind, 0);
  EXPECT_EQ(entry.FillFromDevice(nullptr, nullptr), -1);
  EXPECT_STREQ(entry.cloudDeviceId, "CLD-0001");  // left as it was
  IPCDEVICE::Release(camera);
}

TEST(CloudStorageEntry, FromARecorderChannelAndCopied) {
  IPCDEVICE* recorder = new IPCDEVICE();
  recorder->SetDeviceID(0x0022);
  recorder->SetDeviceType(1);
  recorder->SetCloudDeviceID("CLD-NVR");
  // The recorder's own flag is 0 while Yard's is 1, so the sharedFlag of 1 expected below has to
  // come from the channel.
  recorder->GetBasicInfo()->sharedOut = 0;
  AddChannel(recorder, 0, "Gate", 0);
  IPCChannel* yard = AddChannel(recorder, 2, "Yard", 1);
  CloudStorageDeviceEntry entry;
  ASSERT_EQ(entry.FillFromDevice(recorder, yard), 0);
  EXPECT_STREQ(entry.deviceName, "Gate");  // channel 0's display name
  EXPECT_STREQ(entry.channelName, "Yard");
  EXPECT_EQ(entry.channelId, 2);
  EXPECT_EQ(entry.sharedFlag, 1);
  EXPECT_EQ(entry.kind, 1);

  CloudStorageDeviceEntry copy;
  copy.Assign(entry);
  // Compares the whole object, so bytes behind each text's terminator must match too, not just the
  // strings.
  EXPECT_EQ(memcmp(&copy, &entry, sizeof entry), 0);
  EXPECT_EQ(copy.kind, 1);
  EXPECT_EQ(copy.sharedFlag, 1);
  CloudStorageDeviceEntry second;
  CopyCloudStorageDeviceEntry(&entry, &second);
  EXPECT_STREQ(second.channelName, "Yard");
  CopyCloudStorageDeviceEntry(nullptr, &second);  // nothing
  IPCDEVICE::Release(recorder);
}

TEST(CloudStorageEntry, DeviceChannelId) {
  CloudStorageDeviceEntry entry;
  strcpy(entry.cloudDeviceId, "CLD-0042");
  // A negative channel is reported as 0: -1 gives 0, while 0 and 5 pass unchanged.
  struct Case {
    int32_t channel, id;
  } cases[] = {{-1, 0}, {0, 0}, {5, 5}};
  for (const Case& c : cases) {
    entry.channelId = c.channel;
    CloudStorageDeviceChannelId out;
    // Non-zero filler, so the zero expected in the last byte of the text must be written by the
    // call.
    memset(&out, 0x5A, sizeof out);
    entry.GetDeviceChannelId(&out);
    EXPECT_STREQ(out.cloudDeviceId, "CLD-0042");
    EXPECT_EQ(out.channelId, c.id) << c.channel;
    // The rest of the text field is zeroed, not left as it was.
    EXPECT_EQ(out.cloudDeviceId[sizeof out.cloudDeviceId - 1], 0);
  }
  // A null output has to be tolerated; reaching the end of the test is the check.
  entry.GetDeviceChannelId(nullptr);
}

}  // namespace
