// The share marks of the device records, from the owner list and the
// received list, and the link of a social share.
#include <gtest/gtest.h>
#include "engine/requests/qzwcommhlipc.h"

#include "tests/engine/context/share_list_kit.h"

#include <string.h>

#include <string>

#include "engine/context/friend_list_context.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_group_tree.h"

namespace {

class ShareMarks : public slkit::ShareListFixture {
 protected:
  // The share the record's request object reaches it for, "" for none.
  static std::string ShareOf(const IPCDEVICE* d, int32_t* sub = nullptr) {
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(d->GetComm());
    if (ipc == nullptr) return "(no object)";
    char id[QZWCOMMHLIPC_TEXT_SIZE] = {};
    int channel = -1;
    ipc->GetShareInfo(id, &channel);
    if (sub != nullptr) *sub = channel;
    return id;
  }
  static std::string TokenOf(const IPCDEVICE* d) {
    char token[64] = {};
    if (d->GetComm() != nullptr) d->GetComm()->GetToken(token);
    return token;
  }
  // A listed cloud record with a request object of its own (no share).
  IPCDEVICE* AddBound(int64_t id, const char* cloudId, int32_t kind) {
    IPCDEVICE* d = AddDevice(id, cloudId, kind, "Theirs");
    EXPECT_EQ(lists->RebindDevice(d), 0);
    return d;
  }
};

TEST_F(ShareMarks, ShareMarksAndTheVideoShareFlag) {
  IPCDEVICE* recorder = AddDevice(1, "CLD-NVR", 1, "Hall");
  dlkit::AddChannels(recorder, 2, 0);
  recorder->GetBasicInfo()->sharedOut = 1;
  recorder->GetChannelList()->Get(1)->SetSharedOut(1);
  QZWShareInfo_s r = slkit::Record("S1", "CLD-NVR");
  ASSERT_EQ(shares->SetShareList(&r, 1, 1), 0);
  ASSERT_EQ(shares->SetShareList(&r, 1, 0), 0);
  ASSERT_EQ(shares->RefreshDeviceShareState(1), 0);
  EXPECT_EQ(recorder->GetBasicInfo()->sharedOut, 0);
  EXPECT_EQ(recorder->GetChannelList()->Get(1)->IsSharedOut(), 0);
  EXPECT_EQ(shares->GetShareList(1)->Count(), 0);
  EXPECT_EQ(shares->GetShareList(0)->Count(), 1);
  ASSERT_EQ(shares->RefreshDeviceShareState(0), 0);
  EXPECT_EQ(shares->GetShareList(0)->Count(), 0);

  ASSERT_EQ(shares->SetDeviceSharedFlag("CLD-NVR", 1), 0);
  EXPECT_EQ(recorder->GetOwnModuleSpec()->video_share, 1);
  EXPECT_EQ(shares->SetDeviceSharedFlag("CLD-NONE", 1), -1);
}

TEST_F(ShareMarks, SharedOutMarksFromTheOwnerList) {
  IPCDEVICE* recorder = AddDevice(1, "CLD-NVR", 1, "Hall");
  dlkit::AddChannels(recorder, 2, 0);
  IPCDEVICE* camera = AddDevice(2, "CLD-CAM", 0, "Garden");
  IPCDEVICE* sharedIn = AddDevice(3, "CLD-IN", 0, "Theirs");
  sharedIn->GetBasicInfo()->sharedIn = 1;
  QZWShareInfo_s r[3] = {slkit::Record("S1", "CLD-NVR"), slkit::Record("S2", "CLD-CAM"), slkit::Record("S3", "CLD-IN")};
  strcpy(r[0].subDevice, "3");
  ASSERT_EQ(shares->SetShareList(r, 3, 1), 0);
  ASSERT_EQ(shares->RefreshShareFlags(1), 0);
  ASSERT_EQ(recorder->GetChannelList()->Count(), 4);  // grown to the shared channel
  EXPECT_EQ(recorder->GetOwnModuleSpec()->max_channels, 4);
  EXPECT_EQ(recorder->GetChannelList()->Get(3)->IsSharedOut(), 1);
  EXPECT_EQ(recorder->GetChannelList()->Get(1)->IsSharedOut(), 0);
  EXPECT_EQ(recorder->GetBasicInfo()->sharedOut, 0);
  EXPECT_EQ(camera->GetBasicInfo()->sharedOut, 1);
  EXPECT_EQ(sharedIn->GetBasicInfo()->sharedOut, 0);
  // A share the cloud no longer lists: its mark goes on the next pass.
  ASSERT_EQ(shares->RemoveShares({"S2"}, 1), 0);
  ASSERT_EQ(shares->RefreshShareFlags(1), 0);
  EXPECT_EQ(camera->GetBasicInfo()->sharedOut, 0);
}

TEST_F(ShareMarks, SharedInMarksFromTheReceivedList) {
  IPCDEVICE* recorder = AddDevice(1, "CLD-NVR", 1, "Their recorder");
  IPCDEVICE* camera = AddDevice(2, "CLD-CAM", 0, "Their camera");
  QZWShareInfo_s r[3] = {slkit::Record("S1", "CLD-NVR"), slkit::Record("S2", "CLD-NVR"),
                        slkit::Record("S3", "CLD-CAM")};
  strcpy(r[0].subDevice, "1");
  strcpy(r[1].subDevice, "3");
  r[1].enable = 0;
  const char* perms[] = {"preview", "playback"};
  for (int i = 0; i < 2; i++) strcpy(r[2].intimate.permissions[i], perms[i]);
  r[2].intimate.permissionCount = 2;
  r[0].deviceMac = 1;
  r[1].deviceMac = 1;
  r[2].deviceMac = 2;
  ASSERT_EQ(shares->SetShareList(r, 3, 0), 0);
  ASSERT_EQ(shares->RefreshShareFlags(0), 0);
  EXPECT_EQ(recorder->IsSharedIn(IPC_LIST_CLOUD), 1);
  EXPECT_STREQ(recorder->GetShareOwnerInfo(), "owner@example.test");
  ASSERT_EQ(shares->MarkSharedDevices(), 0);
  IPCChannelList* channels = recorder->GetChannelList();
  ASSERT_EQ(channels->Count(), 4);
  struct Case {
    int32_t channel;
    int32_t sharedIn;
    int32_t mode;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 0}, {3, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(channels->Get(c.channel)->IsSharedIn(), c.sharedIn) << c.channel;
    EXPECT_EQ(channels->Get(c.channel)->GetShareMode(), c.mode) << c.channel;
  }
  EXPECT_EQ(camera->GetBasicInfo()->sharePermission, IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_PLAYBACK);
  EXPECT_EQ(camera->GetBasicInfo()->shareMode, 1);

  // The camera's share goes: its record leaves the cloud list.
  ASSERT_EQ(shares->RemoveShares({"S3"}, 0), 0);
  ASSERT_EQ(shares->SaveShareIds(), 0);
  EXPECT_EQ(camera->IsInList(IPC_LIST_CLOUD), 0);
  EXPECT_EQ(recorder->IsInList(IPC_LIST_CLOUD), 1);
}

TEST_F(ShareMarks, LinkOfASocialShare) {
  AddDevice(1, "CLD-CAM", 0, "Garden");
  QZWShareInfo_s r[3] = {slkit::Record("a b&c", "CLD-CAM", IPC_SHARE_SOCIAL), slkit::Record("S2", "CLD-CAM"),
                         slkit::Record("S3", "CLD-GONE", IPC_SHARE_SOCIAL)};
  ASSERT_EQ(shares->SetShareList(r, 3, 1), 0);
  char link[128];
  EXPECT_EQ(shares->BuildShareLink(link, sizeof(link), "a b&c"), -1);  // no hls address yet
  strcpy(ctx.GetServiceUrlTable(IPC_REGION_DEFAULT)->hls, "https://127.0.0.1:9/hls");
  struct Case {
    const char* id;
    size_t size;
    int32_t result;
    const char* link;
  } cases[] = {
      {"a b&c", sizeof(link), 0, "https://127.0.0.1:9/hls?shareId=a%20b%26c"},
      {"a b&c", 20, -1, ""},  // whole or not at all
      {"S2", sizeof(link), -1, ""},  // an intimate share has no link
      {"S3", sizeof(link), -1, ""},  // its device is not listed
      {"S9", sizeof(link), -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shares->BuildShareLink(link, c.size, c.id), c.result) << c.id;
    EXPECT_STREQ(link, c.link) << c.id;
  }
}

TEST_F(ShareMarks, AReceivedShareOfAnUnlistedDeviceGetsASharedInRecord) {
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->AppendChild(dlkit::GroupNode(IPC_DEFAULT_GROUP_ID, "Default")), 0);
  QZWShareInfo_s r[2] = {slkit::Record("S1", "CLD-THEIRS"), slkit::Record("S2", "CLD-NO-ID")};
  strcpy(r[0].subDevice, "0");
  strcpy(r[0].intimate.permissions[0], "preview");
  r[0].intimate.permissionCount = 1;
  r[0].deviceMac = 0x50C7BF0000B1;
  r[0].isOnline = 1;
  strcpy(r[0].deviceType, "IPC");
  r[1].deviceMac = 0;  // no device id: no record
  ASSERT_EQ(shares->SetShareList(r, 2, 0), 0);
  ASSERT_EQ(shares->RefreshShareFlags(0), 0);
  ASSERT_EQ(shares->MarkSharedDevices(), 0);
  ASSERT_EQ(shares->ApplySharerPermissions(), 0);
  IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, "CLD-THEIRS");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetDeviceID(), 0x50C7BF0000B1);
  EXPECT_EQ(d->IsSharedIn(IPC_LIST_CLOUD), 1);
  EXPECT_STREQ(d->GetShareOwnerInfo(), "owner@example.test");
  EXPECT_STREQ(d->GetUsername(), "admin");
  EXPECT_EQ(d->GetDeviceType(), IPC_KIND_CAMERA);
  EXPECT_EQ(d->GetSharePermission(-1), IPC_SHARE_PERMIT_PREVIEW);  // a camera keeps them itself
  EXPECT_EQ(lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, "CLD-NO-ID"), nullptr);
  EXPECT_NE(root->FindGroup(IPC_DEFAULT_GROUP_ID, false)->ContainsDevice("CLD-THEIRS"), 0);
  const IPCShareInfo* noId = shares->FindShareById("S2", 0);
  ASSERT_NE(noId, nullptr);
  EXPECT_EQ(shares->AddSharedDevice(noId), -1);
  EXPECT_EQ(shares->AddSharedDevice(nullptr), -1);
  // A second pass finds it listed: no second record.
  ASSERT_EQ(shares->RefreshShareFlags(0), 0);
  EXPECT_EQ(lists->CountDevicesInList(IPC_LIST_CLOUD), 1);
}

TEST_F(ShareMarks, AListedRecordThatBecomesSharedInGetsItsShareObjectOnceNothingHoldsIt) {
  IPCDEVICE* free = AddBound(1, "CLD-FREE", 1);
  IPCDEVICE* held = AddBound(2, "CLD-HELD", 0);
  IPCDEVICE* both = AddBound(3, "CLD-BOTH", 0);
  both->SetListOnline(1, IPC_LIST_LOCAL);
  ASSERT_EQ(both->GetComm()->SetToken("local-session"), 0);
  QZWShareInfo_s r[4] = {slkit::Record("S-FREE", "CLD-FREE"), slkit::Record("S-FREE-2", "CLD-FREE"),
                         slkit::Record("S-HELD", "CLD-HELD"), slkit::Record("S-BOTH", "CLD-BOTH")};
  strcpy(r[0].subDevice, "1");
  strcpy(r[1].subDevice, "3");
  strcpy(r[2].subDevice, "0");
  strcpy(r[3].subDevice, "0");
  ASSERT_EQ(shares->SetShareList(r, 4, 0), 0);
  const QZWCOMMHL* heldBefore = held->GetComm();
  // A task holds this record while the refresh runs.
  IPCDeviceHold task(held);
  ASSERT_EQ(shares->RefreshShareFlags(0), 0);

  int32_t sub = -1;
  EXPECT_EQ(ShareOf(free, &sub), "S-FREE");  // the first share of its device
  EXPECT_EQ(sub, 1);
  EXPECT_EQ(free->IsShareBindPending(), 0);
  EXPECT_EQ(ShareOf(both), "S-BOTH");
  EXPECT_EQ(TokenOf(both), "local-session");
  // The held record is shared in but keeps the object the task may use.
  EXPECT_EQ(held->IsSharedIn(IPC_LIST_CLOUD), 1);
  EXPECT_EQ(held->GetComm(), heldBefore);
  EXPECT_EQ(ShareOf(task.Get()), "");
  EXPECT_EQ(held->IsShareBindPending(), 1);
  // Neither a second refresh nor a list pass replaces it while held.
  ASSERT_EQ(shares->RefreshShareFlags(0), 0);
  ASSERT_EQ(shares->MarkSharedDevices(), 0);
  EXPECT_EQ(held->GetComm(), heldBefore);
  EXPECT_EQ(held->IsShareBindPending(), 1);

  task.Reset();
  ASSERT_EQ(shares->MarkSharedDevices(), 0);
  EXPECT_EQ(ShareOf(held, &sub), "S-HELD");
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(held->IsShareBindPending(), 0);
  // Bound: a later refresh leaves the shared-in records alone (a new
  // object of a cloud-only record would have no session).
  ASSERT_EQ(held->GetComm()->SetToken("cloud-session"), 0);
  ASSERT_EQ(shares->RefreshShareFlags(0), 0);
  EXPECT_EQ(TokenOf(held), "cloud-session");
}

TEST_F(ShareMarks, AnOwedShareObjectIsDroppedWithTheShareState) {
  IPCDEVICE* d = AddBound(1, "CLD-HELD", 0);
  QZWShareInfo_s r = slkit::Record("S-HELD", "CLD-HELD");
  ASSERT_EQ(shares->SetShareList(&r, 1, 0), 0);
  {
    IPCDeviceHold task(d);
    ASSERT_EQ(shares->RefreshShareFlags(0), 0);
    EXPECT_EQ(d->IsShareBindPending(), 1);
  }
  // The shares go (sign-out, a new account) before any pass made it.
  ASSERT_EQ(shares->RefreshDeviceShareState(0), 0);
  EXPECT_EQ(d->IsSharedIn(IPC_LIST_CLOUD), 0);
  EXPECT_EQ(d->IsShareBindPending(), 0);
  // And a record outside the array, or no share, is refused.
  IPCDEVICE* loose = dlkit::NewDevice(9, IPC_LIST_CLOUD, 1, "CLD-LOOSE");
  ASSERT_EQ(lists->Lock(), 0);
  EXPECT_EQ(lists->BindShareWhenFree(loose, "S9", 0), IPC_ERR);
  EXPECT_EQ(lists->BindShareWhenFree(d, nullptr, 0), IPC_ERR);
  EXPECT_EQ(lists->BindShareWhenFree(nullptr, "S9", 0), IPC_ERR);
  lists->Unlock();
  IPCDEVICE::Release(loose);
}

}  // namespace
