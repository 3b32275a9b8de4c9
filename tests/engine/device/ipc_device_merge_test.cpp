// Merging a fresh record into the stored one, and the device-level group
// values and video-share query.
#include <gtest/gtest.h>
#include <string.h>

#include "engine/device/ipc_device.h"

namespace {

// The mark goes into the channel's own module document, so channels made for the stored and the
// fresh record can be told apart. The channel is not deleted here once the list has it.
void AddChannel(IPCDEVICE* d, int32_t index, int32_t maxChannelsMark) {
  IPCChannel* c = new IPCChannel();
  c->SetChannelId(index);
  c->GetModuleSpec()->max_channels = maxChannelsMark;
  ASSERT_EQ(0, d->GetChannelList()->Append(c));
}

// Both records are plain members and die with the pair, so neither may be handed to a list or
// released.
struct Pair {
  IPCDEVICE stored, fresh;
};

TEST(DeviceMerge, KeepsWhatTheFreshAnswerCannotKnow) {
  Pair p;
  p.stored.SetIP("127.0.0.5");
  p.stored.SetCloudDeviceID("cloud-1");
  p.stored.SetHttpPort(8080);
  p.stored.SetListOnline(1, IPC_LIST_LOCAL);
  p.stored.SetListOnline(0, IPC_LIST_DIRECT);
  // The fresh record carries no address and no cloud id; those empty fields must not wipe the
  // stored ones, while the alias it does carry replaces the old.
  p.fresh.SetAlias("new name");
  p.fresh.SetHttpPort(80);
  p.fresh.SetListOnline(1, IPC_LIST_CLOUD);
  // The key's list type says which list gave the answer. Only that list's state is taken from the
  // fresh record; the stored states of the other lists stay.
  ASSERT_EQ(0, p.stored.MergeFrom(&p.fresh, DeviceKey{7, IPC_LIST_CLOUD, -1}));
  EXPECT_STREQ("new name", p.stored.GetAlias());
  EXPECT_STREQ("127.0.0.5", p.stored.GetIP());
  EXPECT_STREQ("cloud-1", p.stored.GetCloudDeviceID());
  EXPECT_EQ(8080, p.stored.GetHttpPort());  // a cloud answer keeps the port
  EXPECT_EQ(1, p.stored.GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ(1, p.stored.GetListOnline(IPC_LIST_LOCAL));
  EXPECT_EQ(0, p.stored.GetListOnline(IPC_LIST_DIRECT));
}

TEST(DeviceMerge, LocalAnswerTakesThePortAndTheNewAddress) {
  Pair p;
  p.stored.SetIP("127.0.0.5");
  p.stored.SetHttpPort(8080);
  p.fresh.SetIP("127.0.0.9");
  p.fresh.SetHttpPort(81);
  p.fresh.SetListOnline(1, IPC_LIST_LOCAL);
  // The same merge with the local list as source lets the port through, so 81 replaces 8080, and
  // an address that is present replaces the stored one.
  p.stored.MergeFrom(&p.fresh, DeviceKey{7, IPC_LIST_LOCAL, -1});
  EXPECT_STREQ("127.0.0.9", p.stored.GetIP());
  EXPECT_EQ(81, p.stored.GetHttpPort());
}

// A local answer normally brings its module document and channels along, giving 8 and two
// channels. If the stored record is online in the cloud, its own are kept, 4 and one channel.
TEST(DeviceMerge, CapabilitiesFollowTheRouteThatReachesTheDevice) {
  for (bool storedOnlineInCloud : {true, false}) {
    Pair p;
    p.stored.GetOwnModuleSpec()->max_channels = 4;
    AddChannel(&p.stored, 0, 11);
    if (storedOnlineInCloud) p.stored.SetListOnline(1, IPC_LIST_CLOUD);
    p.fresh.GetOwnModuleSpec()->max_channels = 8;
    AddChannel(&p.fresh, 0, 22);
    AddChannel(&p.fresh, 1, 22);
    p.fresh.SetListOnline(1, IPC_LIST_LOCAL);
    p.stored.MergeFrom(&p.fresh, DeviceKey{7, IPC_LIST_LOCAL, -1});
    SCOPED_TRACE(storedOnlineInCloud);
    EXPECT_EQ(storedOnlineInCloud ? 4 : 8, p.stored.GetOwnModuleSpec()->max_channels);
    EXPECT_EQ(storedOnlineInCloud ? 1 : 2, p.stored.GetChannelList()->Count());
  }
}

TEST(DeviceMerge, SharedInDeviceKeepsItsShareValues) {
  Pair p;
  p.stored.GetBasicInfo()->sharedIn = 1;
  p.stored.GetBasicInfo()->sharePermission = 0x12;
  p.stored.SetShareOwnerInfo("owner@example.test");
  p.stored.SetListOnline(1, IPC_LIST_CLOUD);
  p.fresh.GetBasicInfo()->sharedOut = 1;
  // The -1 must not overwrite the stored permission of a device shared in, whereas sharedOut still
  // follows the fresh record.
  p.fresh.GetBasicInfo()->sharePermission = -1;
  p.fresh.SetListOnline(1, IPC_LIST_CLOUD);
  p.stored.MergeFrom(&p.fresh, DeviceKey{7, IPC_LIST_CLOUD, -1});
  EXPECT_EQ(1, p.stored.GetBasicInfo()->sharedIn);
  EXPECT_EQ(0x12, p.stored.GetBasicInfo()->sharePermission);
  EXPECT_STREQ("owner@example.test", p.stored.GetShareOwnerInfo());
  EXPECT_EQ(1, p.stored.GetBasicInfo()->sharedOut);
}

// The 512 characters are two halves of 256, and a cloud answer may change only the second. The
// first keeps the stored '0's even though the fresh text is all '1'.
TEST(DeviceMerge, RecorderTakesOnlyTheMergedListsHalfOfHiddenChannels) {
  Pair p;
  p.fresh.SetDeviceType(IPC_KIND_RECORDER);
  std::string fresh(512, '1');
  p.fresh.SetChannelsHidden(fresh.c_str());
  p.stored.MergeFrom(&p.fresh, DeviceKey{7, IPC_LIST_CLOUD, -1});
  std::string hidden(p.stored.GetChannelsHidden(), 512);
  EXPECT_EQ(std::string(256, '0'), hidden.substr(0, 256));
  EXPECT_EQ(std::string(256, '1'), hidden.substr(256));
}

TEST(DeviceMerge, LoadedFlagsNameTheBlocksCopied) {
  Pair p;
  // Both blocks get values that differ from a new record's; otherwise a block that was not copied
  // would compare equal as well. Flag 2 alone is set, so the motor block is copied and the other
  // is not.
  p.fresh.GetMotorCapability()->preset = 5;
  p.fresh.GetPTZCapability()->preset_number_max = 6;
  p.fresh.GetLoadedFlags()[2] = 1;
  IPCDEVICE::MergeLoadedCapabilities(&p.stored, &p.fresh);
  EXPECT_EQ(0, memcmp(p.stored.GetMotorCapability(), p.fresh.GetMotorCapability(), sizeof(MotorCapabilityInfo)));
  EXPECT_NE(0, memcmp(p.stored.GetPTZCapability(), p.fresh.GetPTZCapability(), sizeof(PTZCapabilityInfo)));
}

// The second argument picks the slot: 1 and 2 keep separate A values. The C value written with 7
// is read back with 2. Once the record is a recorder the read gives 0, whatever was stored.
TEST(DeviceGroupValues, PairWordsByKindAndZeroOnRecorders) {
  IPCDEVICE d;
  d.SetGroupAttrA(3, 1);
  d.SetGroupAttrA(4, 2);
  d.SetGroupAttrC(9, 7);
  EXPECT_EQ(3, d.GetGroupAttrA(1));
  EXPECT_EQ(4, d.GetGroupAttrA(2));
  EXPECT_EQ(9, d.GetGroupAttrC(2));
  d.SetDeviceType(IPC_KIND_RECORDER);
  EXPECT_EQ(0, d.GetGroupAttrA(1));
}

// The module document's video_share is returned as it is when set, here 2. While it is 0, the
// device_share value 4 gives 1 instead.
TEST(DeviceVideoShare, SpecRuleThenDeviceShareBits) {
  IPCDEVICE d;
  EXPECT_EQ(0, d.IsSupportVideoShare(-1));
  d.GetOwnModuleSpec()->device_share = 4;
  EXPECT_EQ(1, d.IsSupportVideoShare(-1));
  d.GetOwnModuleSpec()->video_share = 2;
  EXPECT_EQ(2, d.IsSupportVideoShare(-1));

  IPCDEVICE multi;
  // On a multi-sensor device the answer comes from the asked channel's own module document, so -1
  // finds nothing at device level and a channel that does not exist gives 0.
  multi.GetOwnModuleSpec()->multi_sensor = 1;
  AddChannel(&multi, 1, 0);
  multi.GetChannelList()->FindChannel(1)->GetModuleSpec()->video_share = 1;
  EXPECT_EQ(0, multi.IsSupportVideoShare(-1));
  EXPECT_EQ(1, multi.IsSupportVideoShare(1));
  EXPECT_EQ(0, multi.IsSupportVideoShare(5));  // no such channel
}

}  // namespace
