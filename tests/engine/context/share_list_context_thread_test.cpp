// orvex-test-label: tsan
// The share lists over an app context with its device lists: conversion of
// cloud share records (owner shares take the listed device's values),
// replacement and removal, the look-ups, the intimate-share request, the
// share marks of the device records, weekly periods, and the two locks
// taken from several threads in their one order.
#include "engine/context/share_list_context.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/friend_list_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/context/device_list_kit.h"

namespace {

QZWShareInfo_s Record(const char* shareId, const char* cloudId, int32_t type = IPC_SHARE_INTIMATE) {
  QZWShareInfo_s r{};
  strcpy(r.shareId, shareId);
  strcpy(r.deviceId, cloudId);
  strcpy(r.ownerUserName, "owner@example.test");
  strcpy(r.sharerUserName, "sharer@example.test");
  strcpy(r.subDevice, "2");
  strcpy(r.shareCreatedTime, "1700000000123");
  strcpy(r.name, "hall");
  r.type = type;
  r.seqNum = 5;
  r.enable = 1;
  return r;
}

class Shares : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ctx.SetupDeviceListContext(nullptr), 0);
    ASSERT_EQ(ctx.SetupFriendListContext(), 0);
    ASSERT_EQ(ctx.SetupShareListContext(), 0);
    shares = ctx.GetShareListContext();
    lists = ctx.GetDeviceListContext();
    ASSERT_NE(shares, nullptr);
  }
  IPCDEVICE* AddDevice(int64_t id, const char* cloudId, int32_t kind, const char* alias) {
    IPCDEVICE* d = dlkit::NewDevice(id, IPC_LIST_CLOUD, 1, cloudId);
    d->SetDeviceType(kind);
    d->SetAlias(alias);
    EXPECT_EQ(lists->GetDeviceList()->Append(d), 0);
    return d;
  }
  IPCAPPCONTEXT ctx;
  ShareListContext* shares = nullptr;
  IPCDeviceListContext* lists = nullptr;
};

TEST_F(Shares, ConversionOfIntimateAndSocialRecords) {
  QZWShareInfo_s r = Record("S1", "CLD-1");
  const char* permissions[] = {"preview", "msg", "bogus", "motor"};
  for (int i = 0; i < 4; i++) strcpy(r.intimate.permissions[i], permissions[i]);
  r.intimate.permissionCount = 4;
  for (int i = 0; i < 9; i++) snprintf(r.intimate.periods[i], QZW_SHARE_TEXT_BYTES, "0%d000900-%d", i, 1 << (i % 7));
  r.intimate.periodCount = 9;
  QZWShareInfo_s social = Record("S2", "CLD-1", IPC_SHARE_SOCIAL);
  strcpy(social.social.password, "pw");
  strcpy(social.social.platforms[0], "weibo");
  strcpy(social.social.platforms[1], "wechat");
  social.social.platformCount = 2;
  strcpy(social.social.datetime, "202612312359");
  // The received form takes the device's values from the record.
  strcpy(social.alias, "Porch");
  social.deviceMac = 0x1234;
  strcpy(social.deviceType, "RORIR.NVR");
  social.isOnline = 1;

  IPCShareInfo a, b;
  ASSERT_EQ(shares->ConvertShare(&a, &r, 0), 0);
  EXPECT_STREQ(a.shareId, "S1");
  EXPECT_EQ(a.createdTime, 1700000000123LL);
  EXPECT_EQ(a.channel, 2);
  EXPECT_EQ(a.seqNum, 5);
  EXPECT_EQ(a.permission, IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_MSG | IPC_SHARE_PERMIT_MOTOR);
  ASSERT_EQ(a.periodCount, IPC_SHARE_MAX_PERIODS);  // the first seven
  EXPECT_EQ(a.periods[6].w[IPC_PERIOD_START_HOUR], 6);
  EXPECT_EQ(a.periods[6].w[IPC_PERIOD_END_HOUR], 9);
  EXPECT_EQ(a.periods[6].w[IPC_PERIOD_DAY_MASK], 64);
  EXPECT_STREQ(a.sharer, "sharer@example.test");
  ASSERT_EQ(shares->ConvertShare(&b, &social, 0), 0);
  EXPECT_STREQ(b.password, "pw");
  EXPECT_EQ(b.platforms, IPC_SHARE_PLATFORM_WEIBO | IPC_SHARE_PLATFORM_WECHAT);
  int32_t expiry[5] = {2026, 12, 31, 23, 59};
  for (int i = 0; i < 5; i++) EXPECT_EQ(b.expiry[i], expiry[i]) << i;
  EXPECT_STREQ(b.alias, "Porch");
  EXPECT_EQ(b.deviceId, 0x1234);
  EXPECT_EQ(b.deviceKind, 1);
  EXPECT_EQ(b.online, 1);

  // A record whose texts fill their fields is cut, never over-read.
  QZWShareInfo_s full = Record("S3", "CLD-1");
  memset(full.shareId, 'i', sizeof(full.shareId));
  memset(full.name, 'n', sizeof(full.name));
  IPCShareInfo c;
  ASSERT_EQ(shares->ConvertShare(&c, &full, 0), 0);
  EXPECT_EQ(strlen(c.shareId), sizeof(c.shareId) - 1);
  EXPECT_EQ(strlen(c.shareName), sizeof(full.name));  // a full field, no terminator of its own
}

TEST_F(Shares, OwnerSharesTakeTheListedDevice) {
  AddDevice(0x77, "CLD-7", 1, "Recorder");
  QZWShareInfo_s r = Record("S1", "CLD-7");
  ASSERT_EQ(shares->SetShareList(&r, 1, 1), 0);
  const IPCShareInfo* s = shares->FindShareById("S1", 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->deviceId, 0x77);
  EXPECT_EQ(s->deviceKind, 1);
  EXPECT_STREQ(s->alias, "Recorder");
  EXPECT_EQ(shares->FindShareById("S1", 0), nullptr);
  EXPECT_EQ(shares->SetShareList(nullptr, 1, 1), -1);
}

TEST_F(Shares, SameShareIdTwiceLeavesTheLaterOne) {
  QZWShareInfo_s r[3] = {Record("S1", "A"), Record("S2", "B"), Record("S1", "C")};
  ASSERT_EQ(shares->SetShareList(r, 3, 0), 0);
  QZArrayList<IPCShareInfo>* list = shares->GetShareList(0);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_STREQ(list->Get(0)->shareId, "S1");
  EXPECT_STREQ(list->Get(0)->cloudDeviceId, "C");
  // Merging appends, an empty id is left out.
  QZWShareInfo_s more[2] = {Record("S1", "D"), Record("", "E")};
  ASSERT_EQ(shares->MergeShareList(more, 2, 0), 0);
  EXPECT_EQ(list->Count(), 3);
}

TEST_F(Shares, RemovalAndLookUps) {
  QZWShareInfo_s r[4] = {Record("S1", "A"), Record("S2", "B"), Record("S3", "C"), Record("S4", "D")};
  strcpy(r[1].sharerUserName, "other@example.test");
  r[3].type = IPC_SHARE_SOCIAL;
  ASSERT_EQ(shares->SetShareList(r, 4, 0), 0);
  ASSERT_EQ(shares->SetShareList(r, 4, 1), 0);
  // An id given twice removes one entry; the rest keep their order.
  ASSERT_EQ(shares->RemoveShares({"S2", "S2", "S9"}, 0), 0);
  QZArrayList<IPCShareInfo>* received = shares->GetShareList(0);
  ASSERT_EQ(received->Count(), 3);
  EXPECT_STREQ(received->Get(1)->shareId, "S3");

  // The owner list loses the intimate shares of one sharer (not the social one).
  ASSERT_EQ(shares->FindSharesOfAccount("sharer@example.test"), 0);
  QZArrayList<IPCShareInfo>* owned = shares->GetShareList(1);
  ASSERT_EQ(owned->Count(), 2);
  EXPECT_STREQ(owned->Get(0)->shareId, "S2");
  EXPECT_STREQ(owned->Get(1)->shareId, "S4");

  EXPECT_NE(shares->FindOwnerShare("C", 2), nullptr);
  EXPECT_EQ(shares->FindOwnerShare("C", 3), nullptr);
  received->Get(1)->deviceId = 99;
  EXPECT_STREQ(shares->FindReceivedShare(99, 2)->shareId, "S3");
  char id[IPC_SHARE_TEXT_SIZE] = "";
  int32_t seq = 0;
  ASSERT_EQ(shares->GetReceivedShareId(id, sizeof(id), &seq, 99, 2), 0);
  EXPECT_STREQ(id, "S3");
  EXPECT_EQ(seq, 5);
  EXPECT_EQ(shares->GetReceivedShareId(id, sizeof(id), &seq, 98, 2), -1);
  EXPECT_EQ(shares->GetReceivedShareId(nullptr, 8, &seq, 99, 2), -1);
  ASSERT_EQ(shares->SetShareState("S3", 11), 0);
  EXPECT_EQ(shares->GetShareIndex(&seq, "S3"), 11);
  EXPECT_EQ(shares->SetShareState("S9", 1), -1);
  ASSERT_EQ(shares->SetIntimateShareEnabled("S2", 0), 0);
  EXPECT_EQ(shares->FindShareById("S2", 1)->enable, 0);
  EXPECT_EQ(shares->SetIntimateShareEnabled("S4", 0), -1);  // a social share
}

TEST_F(Shares, CollectionsAndGroupings) {
  QZWShareInfo_s r[3] = {Record("S1", "A"), Record("S2", "A"), Record("S3", "B")};
  strcpy(r[2].sharerUserName, "a@example.test");
  strcpy(r[2].subDevice, "1");
  ASSERT_EQ(shares->SetShareList(r, 3, 1), 0);
  for (int32_t i = 0; i < 3; i++) shares->GetShareList(1)->Get(i)->deviceId = i < 2 ? 10 : 20;
  std::vector<IPCShareInfo> out(4);
  ASSERT_EQ(shares->CollectSharesOfDevice(&out, 10, 2, 1), 0);
  EXPECT_EQ(out.size(), 2u);
  ASSERT_EQ(shares->CollectSharesById(&out, {"S3", "S1", "S7"}, 1), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_STREQ(out[0].shareId, "S3");
  ASSERT_EQ(shares->CollectSharesOfSharer(&out, "sharer@example.test"), 0);
  EXPECT_EQ(out.size(), 2u);
  IPCOwnerShareMap byDevice;
  ASSERT_EQ(shares->ToOwnerShareVector(&byDevice), 0);
  EXPECT_EQ(byDevice.size(), 2u);
  EXPECT_EQ(byDevice[std::make_pair(int64_t{10}, 2)].size(), 2u);
  IPCSharerShareMap bySharer;
  ASSERT_EQ(shares->ToSharerShareVector(&bySharer), 0);
  ASSERT_EQ(bySharer.size(), 2u);
  EXPECT_EQ(bySharer.begin()->first, "a@example.test");  // byte-wise order

  ASSERT_EQ(ctx.GetFriendListContext()->AddFriend("sharer@example.test", "Sam"), 0);
  ASSERT_EQ(shares->ExportSharersToFriends(), 0);
  EXPECT_STREQ(shares->FindShareById("S1", 1)->sharerAlias, "Sam");
  EXPECT_STREQ(shares->FindShareById("S3", 1)->sharerAlias, "");
}

TEST_F(Shares, IntimateShareRequest) {
  AddDevice(1, "CLD-NVR", 1, "Hall");
  AddDevice(2, "CLD-NVR2", 1, "");
  AddDevice(3, "CLD-CAM", 0, "Garden");
  AddDevice(4, "CLD-LONG", 1, "An alias well beyond the width of the name field");
  struct Case {
    int64_t deviceId;
    const char* cloudId;
    const char* subDevice;
    const char* name;
  } cases[] = {
      {1, "CLD-NVR", "2", "Channel2-Hall"},
      {2, "CLD-NVR2", "2", "Channel2-KORVAT NVR"},
      {3, "CLD-CAM", "0", "Garden"},
      {4, "CLD-LONG", "2", "Channel2-An alias well beyond t"},
  };
  for (const Case& c : cases) {
    IPCShareInfo share;
    share.deviceId = c.deviceId;
    share.channel = 2;
    share.permission = IPC_SHARE_PERMIT_MOTOR | IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_VOICE;
    share.periodCount = 1;
    share.periods[0] = IPCSharePeriod{{3, 22, 0, 6, 30}};
    strcpy(share.sharer, "sharer@example.test");
    QZWShareInfo_s request;
    ASSERT_EQ(shares->BuildDeviceShareInfo(&request, &share, 1234567890123LL), 0) << c.cloudId;
    EXPECT_STREQ(request.deviceId, c.cloudId);
    EXPECT_STREQ(request.subDevice, c.subDevice);
    EXPECT_STREQ(request.name, c.name);
    EXPECT_STREQ(request.category, "ipc");
    EXPECT_STREQ(request.version, "1.0.0");
    ASSERT_EQ(request.intimate.permissionCount, 3);
    EXPECT_STREQ(request.intimate.permissions[0], "preview");
    EXPECT_STREQ(request.intimate.permissions[1], "voice");
    EXPECT_STREQ(request.intimate.permissions[2], "motor");
    ASSERT_EQ(request.intimate.periodCount, 1);
    EXPECT_STREQ(request.intimate.periods[0], "22000630-3");
    EXPECT_STREQ(request.intimate.groupId, "1234567890123");
  }
  IPCShareInfo unknown;
  unknown.deviceId = 42;
  QZWShareInfo_s request;
  EXPECT_EQ(shares->BuildDeviceShareInfo(&request, &unknown, 1), -1);
  EXPECT_EQ(shares->BuildDeviceShareInfo(nullptr, &unknown, 1), -1);
}

TEST_F(Shares, SocialShareRequest) {
  ServiceUrlTable* table = ctx.GetServiceUrlTable(IPC_REGION_DEFAULT);
  strcpy(table->relays, "https://relays.cloud.test:7443");
  strcpy(table->relay, "http://relay.cloud.test:7080");
  strcpy(table->newCaRelays, "https://new-relays.cloud.test:8443");
  strcpy(table->newCaRelay, "http://new-relay.cloud.test:8080/x");
  IPCDEVICE* camera = AddDevice(1, "CLD CAM", 0, "Garden");  // an id that needs encoding
  IPCDEVICE* recorder = AddDevice(2, "CLD-NVR", 1, "Hall");
  recorder->GetOwnModuleSpec()->exstreams[0] = 4;
  recorder->GetOwnModuleSpec()->exstreams_count = 1;
  strcpy(recorder->GetOwnModuleSpec()->relay_support_versions[0], "1.2");
  recorder->GetOwnModuleSpec()->relay_count = 1;
  strcpy(recorder->GetOwnModuleSpec()->ssl_cer_version, "1.0");
  IPCDEVICE* newer = AddDevice(3, "CLD-NEW", 1, "Yard");
  strcpy(newer->GetOwnModuleSpec()->relay_support_versions[0], "2.0");
  newer->GetOwnModuleSpec()->relay_count = 1;
  (void)camera;
  struct Case {
    int64_t deviceId;
    const char* relayUrl;
    const char* localUrl;
    const char* relayVersion;
    const char* relayServer;
    int32_t relayPort;
    int32_t relaysPort;
  } cases[] = {
      {1, "/relayservice?deviceid=CLD%20CAM&type=video&resolution=VGA", "/stream/video/h264?resolution=VGA", "",
       "relay.cloud.test", 7080, 7443},
      {2, "/relayservice?deviceid=CLD-NVR&type=nvr&channel=2", "/stream/video/h264?channel=2", "",
       "new-relay.cloud.test", 8080, 8443},
      {3, "/relayservice?deviceid=CLD-NEW&type=nvr&resolution=VGA&channel=2", "/stream", "2.0", "relay.cloud.test",
       7080, 7443},
  };
  for (const Case& c : cases) {
    IPCShareInfo share;
    share.deviceId = c.deviceId;
    share.channel = 2;
    share.shareKind = IPC_SHARE_SOCIAL;
    strcpy(share.password, "pw-1");
    share.platforms = IPC_SHARE_PLATFORM_QQ | IPC_SHARE_PLATFORM_WECHAT | IPC_SHARE_PLATFORM_WEIBO;
    int32_t expiry[5] = {2099, 1, 2, 3, 4};
    memcpy(share.expiry, expiry, sizeof(expiry));
    QZWShareInfo_s r;
    ASSERT_EQ(shares->BuildSocialShareInfo(&r, &share), 0) << c.deviceId;
    EXPECT_STREQ(r.social.relayRequestUrl, c.relayUrl) << c.deviceId;
    EXPECT_STREQ(r.social.localRequestUrl, c.localUrl) << c.deviceId;
    EXPECT_STREQ(r.social.relayVersion, c.relayVersion) << c.deviceId;
    EXPECT_STREQ(r.social.relayServer, c.relayServer) << c.deviceId;
    EXPECT_EQ(r.social.relayPort, c.relayPort) << c.deviceId;
    EXPECT_EQ(r.social.relaysPort, c.relaysPort) << c.deviceId;
    EXPECT_EQ(strlen(r.social.uploaderKey), 32u);
    EXPECT_STREQ(r.social.tokenType, "socialTokenForPost");
    EXPECT_STREQ(r.name, "social share");
    EXPECT_STREQ(r.social.password, "pw-1");
    EXPECT_STREQ(r.social.datetime, "209901020304");
    EXPECT_GT(r.shareExpiresIn, 0);
    ASSERT_EQ(r.social.platformCount, 3);
    EXPECT_STREQ(r.social.platforms[0], "wechat");
    EXPECT_STREQ(r.social.platforms[1], "weibo");
    EXPECT_STREQ(r.social.platforms[2], "qq");
  }
  // A relay entry that is no host and port is left out, not read past.
  strcpy(table->relay, "http://no-port-here");
  IPCShareInfo share;
  share.deviceId = 1;
  QZWShareInfo_s r;
  ASSERT_EQ(shares->BuildSocialShareInfo(&r, &share), 0);
  EXPECT_STREQ(r.social.relayServer, "");
  EXPECT_EQ(r.social.relayPort, 0);
  share.deviceId = 9;
  EXPECT_EQ(shares->BuildSocialShareInfo(&r, &share), -1);
}

TEST_F(Shares, ShareMarksAndTheVideoShareFlag) {
  IPCDEVICE* recorder = AddDevice(1, "CLD-NVR", 1, "Hall");
  dlkit::AddChannels(recorder, 2, 0);
  recorder->GetBasicInfo()->sharedOut = 1;
  recorder->GetChannelList()->Get(1)->SetSharedOut(1);
  QZWShareInfo_s r = Record("S1", "CLD-NVR");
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

TEST_F(Shares, SharedOutMarksFromTheOwnerList) {
  IPCDEVICE* recorder = AddDevice(1, "CLD-NVR", 1, "Hall");
  dlkit::AddChannels(recorder, 2, 0);
  IPCDEVICE* camera = AddDevice(2, "CLD-CAM", 0, "Garden");
  IPCDEVICE* sharedIn = AddDevice(3, "CLD-IN", 0, "Theirs");
  sharedIn->GetBasicInfo()->sharedIn = 1;
  QZWShareInfo_s r[3] = {Record("S1", "CLD-NVR"), Record("S2", "CLD-CAM"), Record("S3", "CLD-IN")};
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

TEST_F(Shares, SharedInMarksFromTheReceivedList) {
  IPCDEVICE* recorder = AddDevice(1, "CLD-NVR", 1, "Their recorder");
  IPCDEVICE* camera = AddDevice(2, "CLD-CAM", 0, "Their camera");
  QZWShareInfo_s r[3] = {Record("S1", "CLD-NVR"), Record("S2", "CLD-NVR"), Record("S3", "CLD-CAM")};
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

TEST_F(Shares, LinkOfASocialShare) {
  AddDevice(1, "CLD-CAM", 0, "Garden");
  QZWShareInfo_s r[3] = {Record("a b&c", "CLD-CAM", IPC_SHARE_SOCIAL), Record("S2", "CLD-CAM"),
                         Record("S3", "CLD-GONE", IPC_SHARE_SOCIAL)};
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

TEST(SharePeriods, WeeklyPeriodsAcrossMidnight) {
  const int32_t kMonday = 0, kTuesday = 1, kSunday = 6;
  IPCSharePeriod night{{1, 22, 0, 6, 0}};    // Monday only, 22:00 to 06:00
  IPCSharePeriod day{{0x7f, 9, 0, 17, 30}};  // every day
  struct Case {
    const IPCSharePeriod* period;
    int32_t weekday;
    int32_t minute;
    int32_t running;
  } cases[] = {
      {&night, kTuesday, 5 * 60 + 59, 1}, {&night, kTuesday, 6 * 60, 0}, {&night, kMonday, 22 * 60, 1},
      {&night, kMonday, 21 * 60 + 59, 0}, {&night, kMonday, 3 * 60, 0},  {&night, kSunday, 23 * 60, 0},
      {&day, kSunday, 9 * 60, 1},         {&day, kSunday, 17 * 60 + 30, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShareListContext::IsInSharePeriodAt(*c.period, c.weekday, c.minute), c.running)
        << c.weekday << " " << c.minute;
  IPCShareInfo always;
  always.periodCount = 1;
  always.periods[0] = IPCSharePeriod{{0x7f, 0, 0, 0, 0}};  // start equals end: the whole day
  EXPECT_EQ(ShareListContext::ShareAllowsNow(&always), 1);
  IPCShareInfo none;
  EXPECT_EQ(ShareListContext::ShareAllowsNow(&none), 0);
}

TEST(ShareRequestIds, SequenceInTheTopByteOfTheLowWord) {
  PlatClockSetManual(1);
  int64_t a = ShareListContext::MakeShareRequestId();
  int64_t b = ShareListContext::MakeShareRequestId();
  PlatClockSetManual(0);
  EXPECT_EQ(a >> 32, b >> 32);
  EXPECT_EQ(static_cast<uint32_t>(b) - static_cast<uint32_t>(a), 1u << 24);
}

TEST_F(Shares, ListsSharedAcrossThreads) {
  AddDevice(0x77, "CLD-7", 1, "Recorder");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; i++) {
        char id[16];
        snprintf(id, sizeof(id), "S%d-%d", t, i % 5);
        QZWShareInfo_s r = Record(id, "CLD-7");
        shares->SetShareList(&r, 1, t % 2);
        shares->FindOwnerShare("CLD-7", 2);
        char out[IPC_SHARE_TEXT_SIZE];
        int32_t seq = 0;
        shares->GetReceivedShareId(out, sizeof(out), &seq, 0, 2);
        if (i % 10 == 9) shares->RefreshDeviceShareState(t % 2);
        shares->RemoveShares({id}, t % 2);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  ASSERT_EQ(shares->Lock(), 0);
  EXPECT_LE(shares->GetShareList(1)->Count(), 20);
  ASSERT_EQ(shares->Unlock(), 0);
}

}  // namespace
