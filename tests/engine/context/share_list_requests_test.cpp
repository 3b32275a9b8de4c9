// The share requests made from a share and its listed device: the intimate
// share's fields and the social share's relay servers and stream addresses.
#include <gtest/gtest.h>

#include "tests/engine/context/share_list_kit.h"

#include <string.h>

#include <string>

namespace {

// Checks how an IPCShareInfo and the device its id names become the text fields of a
// QZWShareInfo_s. Each test first lists devices through AddDevice, since the builders look the
// device up by id and return -1 when it is not listed. A table of cases then runs the same share
// against cameras and recorders, so a difference in the expected text comes from the device. The
// social test also fills the context's relay table, and a later change to that table shows in the
// next request built.
class ShareRequests : public slkit::ShareListFixture {};

// The third AddDevice argument decides how channel 2 shows: with 1 the request carries sub-device
// "2" and the name prefix "Channel2-", with 0 it carries "0" and the bare alias. An empty alias
// gives a default recorder name behind the prefix. The name is cut to 31 characters, prefix
// included: 9 for "Channel2-" and the first 22 of the long alias.
TEST_F(ShareRequests, IntimateShareRequest) {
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
    // A bit mask holds no order, so the builder sets one: preview, voice, motor.
    share.permission = IPC_SHARE_PERMIT_MOTOR | IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_VOICE;
    share.periodCount = 1;
    // Comes out as "22000630-3": the last four values as two digits each, then a hyphen and the
    // first value.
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

// The camera gets type=video and no channel, although the share names channel 2; the recorders get
// type=nvr and the channel.
TEST_F(ShareRequests, SocialShareRequest) {
  ServiceUrlTable* table = ctx.GetServiceUrlTable(IPC_REGION_DEFAULT);
  strcpy(table->relays, "https://relays.cloud.test:7443");
  strcpy(table->relay, "http://relay.cloud.test:7080");
  strcpy(table->newCaRelays, "https://new-relays.cloud.test:8443");
  strcpy(table->newCaRelay, "http://new-relay.cloud.test:8080/x");
  IPCDEVICE* camera = AddDevice(1, "CLD CAM", 0, "Garden");  // an id that needs encoding
  IPCDEVICE* recorder = AddDevice(2, "CLD-NVR", 1, "Hall");
  // Of the three devices only this one lists an extra stream, and only its relay address lacks
  // resolution=VGA.
  recorder->GetOwnModuleSpec()->exstreams[0] = 4;
  recorder->GetOwnModuleSpec()->exstreams_count = 1;
  strcpy(recorder->GetOwnModuleSpec()->relay_support_versions[0], "1.2");
  recorder->GetOwnModuleSpec()->relay_count = 1;
  // The one device with this version set is the one given the newCaRelay and newCaRelays entries.
  // The path "/x" behind port 8080 ends up in neither host nor port.
  strcpy(recorder->GetOwnModuleSpec()->ssl_cer_version, "1.0");
  IPCDEVICE* newer = AddDevice(3, "CLD-NEW", 1, "Yard");
  // Version 2.0 is passed on as relayVersion and goes with the bare local address "/stream", while
  // the other recorder's 1.2 leaves relayVersion empty.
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
    // Joined as a four-digit year and two-digit fields, this becomes "209901020304". The far year
    // also keeps shareExpiresIn positive.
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
  // An unusable relay entry does not fail the build: it returns 0 with an empty server and port 0.
  ASSERT_EQ(shares->BuildSocialShareInfo(&r, &share), 0);
  EXPECT_STREQ(r.social.relayServer, "");
  EXPECT_EQ(r.social.relayPort, 0);
  share.deviceId = 9;
  EXPECT_EQ(shares->BuildSocialShareInfo(&r, &share), -1);
  // The longest cloud id, every character encoded, still makes a whole address.
  std::string spaces(64, ' ');
  AddDevice(4, spaces.c_str(), 0, "Roof");
  share.deviceId = 4;
  ASSERT_EQ(shares->BuildSocialShareInfo(&r, &share), 0);
  std::string encoded;
  for (int i = 0; i < 64; i++) encoded += "%20";
  // The 64 blanks grow to 192 characters; with 23 before them and 26 behind, relayRequestUrl must
  // hold 241 characters and the terminating NUL.
  EXPECT_EQ(std::string(r.social.relayRequestUrl), "/relayservice?deviceid=" + encoded + "&type=video&resolution=VGA");
}

}  // namespace
