// Device routes as tables of cases: the via-cloud choice over list types,
// list-state words and the LAN mark; the route of a key on cameras and
// recorders and what the request object makes of it (forwarding, channel
// sections, passthrough); the region hosts and their settings.
#include <gtest/gtest.h>
#include "engine/device/ipc_device.h"

#include "engine/device/ipc_device_route.h"

#include <string.h>

#include <memory>
#include <string>

namespace {

struct ViaCase {
  int32_t word;       // list-state word
  uint8_t reachable;  // locally-reachable mark
  int32_t listType;
  int32_t force;
  int32_t want;
};

TEST(IPCDeviceRouteTest, ViaCloudTable) {
  const ViaCase cases[] = {
      {0, 0, 1, 1, 0},       // force means nothing outside the cloud list
      {0, 0, 2, 0, 0},       {8, 0, 1, 0, 0},
      {0, 0, 3, 0, -1},      {0, 0, 4, 0, -1},  {0, 0, 5, 0, -1}, {0, 0, -1, 0, -1},
      {2 + 8, 1, 0, 1, 1},   // forced: through the cloud even when on the LAN
      {2, 0, 0, 0, 1},       // online in the cloud only
      {1, 0, 0, 0, 1},       // offline in the cloud list: still the cloud
      {2, 1, 0, 0, 0},       // reachable on the LAN
      {2 + 8, 0, 0, 0, 0},   // also online in the local list
      {2 + 32, 0, 0, 0, 0},  // also online in the direct list
      {2 + 4, 0, 0, 0, 1},   // offline in the local list does not count
      {0, 0, 0, 0, 0},       // not in the cloud list
  };
  for (const ViaCase& c : cases) {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    d->SetListState(c.word);
    d->SetLocallyReachable(c.reachable);
    EXPECT_EQ(c.want, d->GetRouteViaCloud(c.listType, c.force))
        << c.word << " " << int(c.reachable) << " " << c.listType << " " << c.force;
  }
}

struct RouteCase {
  int32_t kind;         // device kind
  int32_t keyChannel;   // 0-based index of the key
  int32_t listType;
  int32_t wantChannel;  // 1-based id
  int32_t wantForward;
  bool forwards;
  bool channelSections;
  int32_t outerKind;  // with no CPE flag, cloud engine logged out, not shared
};

TEST(IPCDeviceRouteTest, MakeRouteTable) {
  const RouteCase cases[] = {
      {IPC_KIND_CAMERA, -1, 1, -1, 0, false, false, DEVICE_ROUTE_KIND_DIRECT},
      {IPC_KIND_CAMERA, 0, 1, 1, 0, false, false, DEVICE_ROUTE_KIND_DIRECT},
      // A multi-sensor camera's second channel: its own API, named sections.
      {IPC_KIND_CAMERA, 1, 1, 2, 0, false, true, DEVICE_ROUTE_KIND_DIRECT},
      // A recorder's first channel is forwarded to the channel's camera.
      {IPC_KIND_RECORDER, 0, 1, 1, 1, true, false, DEVICE_ROUTE_KIND_NVR_FORWARD},
      {IPC_KIND_RECORDER, 3, 2, 4, 1, true, false, DEVICE_ROUTE_KIND_NVR_FORWARD},
      {IPC_KIND_RECORDER, -1, 1, -1, 1, false, false, DEVICE_ROUTE_KIND_DIRECT},
  };
  for (const RouteCase& c : cases) {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    d->SetDeviceType(c.kind);
    DeviceRoute r;
    memset(&r, 0xAB, sizeof(r));
    ASSERT_EQ(&r, d->MakeRoute(&r, DeviceKey{7, c.listType, c.keyChannel}));
    std::string at = std::to_string(c.kind) + "/" + std::to_string(c.keyChannel);
    EXPECT_EQ(0, r.viaCloud) << at;
    EXPECT_EQ(c.wantChannel, r.channel) << at;
    EXPECT_EQ(c.wantForward, r.nvrForward) << at;
    for (uint8_t b : r.reserved) ASSERT_EQ(0, b) << at;
    EXPECT_EQ(c.forwards, DeviceRouteForwards(r, 0)) << at;
    EXPECT_EQ(c.channelSections, DeviceRouteNamesChannelSections(r)) << at;
    EXPECT_EQ(c.outerKind, DeviceRouteOuterKind(r, 0, 0, 0)) << at;
  }
}

TEST(IPCDeviceRouteTest, OuterKindTable) {
  struct Case {
    int32_t via, channel, forward, cpe, loggedIn, shared, want;
  } cases[] = {
      {0, -1, -1, 0, 1, 0, DEVICE_ROUTE_KIND_DIRECT},
      {1, -1, -1, 0, 0, 0, DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH},
      {1, -1, -1, 0, 0, 1, DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH_FOR_SHARE},
      {-1, -1, -1, 0, 0, 0, DEVICE_ROUTE_KIND_DIRECT},
      {-1, -1, -1, 0, 1, 0, DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH},
      // Tasks' own routes (forward -1) forward any channel of 0 or more.
      {0, 0, -1, 0, 0, 0, DEVICE_ROUTE_KIND_NVR_FORWARD},
      {0, -1, 0, 1, 0, 0, DEVICE_ROUTE_KIND_CPE_FORWARD},
      {1, 2, 0, 0, 0, 0, DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH},
      {2, -1, -1, 0, 0, 0, DEVICE_ROUTE_KIND_CLOUD_PASSTHROUGH},
  };
  for (const Case& c : cases) {
    DeviceRoute r = DeviceRouteOf(c.via, c.channel, c.forward);
    EXPECT_EQ(c.want, DeviceRouteOuterKind(r, c.cpe, c.loggedIn, c.shared))
        << c.via << " " << c.channel << " " << c.forward << " " << c.cpe << " " << c.loggedIn;
  }
}

TEST(IPCDeviceRouteTest, RegionServersTable) {
  const IPCRegionHosts& h = IPCRegionHostsDefault();
  struct Case {
    const char* url;
    const char* wantStun;
  } cases[] = {
      {"https://aps1-app.example.test", h.stunAsiaPacific},
      {"https://euw1-app.example.test", h.stunEuropeWest},
      {"https://use1-app.example.test", h.stunUs},
      {"https://aps1-euw1.example.test", h.stunAsiaPacific},  // both: Asia-Pacific
      {"", h.stunUs},
      {nullptr, h.stunUs},
  };
  const std::string relayHttp = std::string("http://") + h.relay + ":80";
  const std::string relayHttps = std::string("https://") + h.relay + ":443";
  for (const Case& c : cases) {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    d->SetRegionServers(c.url);
    const char* url = c.url != nullptr ? c.url : "";
    EXPECT_STREQ(c.wantStun, d->GetStunHost()) << url;
    EXPECT_EQ(relayHttp, d->GetRelayHttpUrl()) << url;
    EXPECT_EQ(relayHttps, d->GetRelayHttpsUrl()) << url;
    EXPECT_STREQ(url, d->GetServerUrl());
    EXPECT_STREQ(url, d->GetServerAddress());
  }
}

TEST(IPCDeviceRouteTest, RegionHostsAreSettings) {
  IPCRegionHosts hosts = IPCRegionHostsDefault();
  EXPECT_EQ(0, IPCRegionHostsSet(&hosts, 0, "127.0.0.1"));
  EXPECT_EQ(0, IPCRegionHostsSet(&hosts, 3, "relay.test"));
  const std::string longest(IPC_REGION_HOST_BYTES - 1, 'a');
  const std::string longestRelay(IPC_REGION_HOST_BYTES - 13, 'b');
  const std::string tooLong = longest + "a", tooLongRelay = longestRelay + "b";
  struct Bad {
    int32_t which;
    const char* host;
  } bad[] = {{4, "x.test"}, {-1, "x.test"}, {1, nullptr},       {1, ""},
             {1, "a b"},    {3, "h/x"},     {3, "h?x"},         {3, "u@h"},
             {2, tooLong.c_str()},          {3, tooLongRelay.c_str()}};
  for (const Bad& b : bad) {
    IPCRegionHosts before = hosts;
    EXPECT_EQ(-1, IPCRegionHostsSet(&hosts, b.which, b.host)) << b.which;
    EXPECT_EQ(0, memcmp(&before, &hosts, sizeof(hosts))) << b.which;
  }
  EXPECT_EQ(0, IPCRegionHostsSet(&hosts, 2, longest.c_str()));
  EXPECT_EQ(0, IPCRegionHostsSet(&hosts, 3, longestRelay.c_str()));

  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  d->SetRegionServers("https://aps1.example.test", &hosts);
  EXPECT_STREQ("127.0.0.1", d->GetStunHost());
  // The longest relay host still gives whole URLs.
  EXPECT_EQ("https://" + longestRelay + ":443", d->GetRelayHttpsUrl());
  d->SetRegionServers("https://use1.example.test", &hosts);
  EXPECT_EQ(longest, d->GetStunHost());
  // The shipped table is unchanged by a copy's settings.
  EXPECT_STRNE("127.0.0.1", IPCRegionHostsDefault().stunAsiaPacific);
}

}  // namespace
