// The router-settings fetch's rules: the router found by its MAC (up to
// three above a listed router's), and the network taken from a router's
// band-steering and 2.4 GHz answers, row by row.
#include <gtest/gtest.h>
#include <string.h>

#include "engine/tasks/onboarding/ipc_router_setting_rules.h"

namespace {

// The match is one-sided: a key may equal a listed MAC or lie up to three above it. For r-a at
// 0x020A0B200000, the key ending in 3 still finds it, while the one ending in 4 and the one just
// below, 0x020A0B1FFFFF, give -1.
TEST(RouterSettingRules, TheRouterIsFoundByAMacUpToThreeAboveItsOwn) {
  struct Case {
    int64_t key;
    const char* found;  // null: none
  } cases[] = {
      {0x020A0B200000LL, "r-a"}, {0x020A0B200001LL, "r-a"}, {0x020A0B200003LL, "r-a"},
      {0x020A0B200004LL, nullptr}, {0x020A0B1FFFFFLL, nullptr}, {0x020A0B300002LL, "r-b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Listed out of order: the search runs over them by MAC.
    IPCRouterRecord records[] = {{0x020A0B300000LL, "r-b"}, {0x020A0B200000LL, "r-a"}, {0x020A0B400000LL, "r-c"}};
    // The index is read back through the same array that was passed in, and the array is built
    // anew for each key, so the check holds even if the search reorders the records.
    const int32_t i = IPCRouterRules::FindRouterByMac(records, 3, c.key);
    if (c.found == nullptr) {
      EXPECT_EQ(-1, i);
    } else {
      // A fatal check, since a negative index would read before the array on the next line.
      ASSERT_GE(i, 0);
      EXPECT_STREQ(c.found, records[i].cloudDeviceId);
    }
  }
  // A null array gives -1 even with a count of 3.
  EXPECT_EQ(-1, IPCRouterRules::FindRouterByMac(nullptr, 3, 1));
}

struct NetworkCase {
  const char* name;
  int32_t bandSteering, bsEnabled, bsEncryption;
  const char* bsSsid;
  int32_t enabled2g, encryption2g;
  int32_t result;
  const char* ssid;
  const char* key;
};

// With band steering supported and enabled, only its own network counts: it must bear the expected
// name, be encrypted and have 2.4 GHz on, and a mismatch does not fall back to the 2.4 GHz
// network. If either flag is 0, the 2.4 GHz network is taken when it is enabled.
TEST(RouterSettingRules, TheNetworkTakenFromTheRoutersAnswer) {
  const NetworkCase cases[] = {
      {"band steering, the expected network", 1, 1, 1, "home-net", 1, 1, 0, "home-net", "bs-key"},
      {"band steering, another name: none though 2.4 GHz is on", 1, 1, 1, "other-net", 1, 1, -1, "", ""},
      {"band steering, open: none", 1, 1, 0, "home-net", 1, 1, -1, "", ""},
      {"band steering, 2.4 GHz off: none", 1, 1, 1, "home-net", 0, 1, -1, "", ""},
      {"band steering off: the 2.4 GHz network", 1, 0, 1, "home-net", 1, 1, 0, "home-2g", "2g-key"},
      {"no band steering: the 2.4 GHz network", 0, 1, 1, "home-net", 1, 1, 0, "home-2g", "2g-key"},
      {"an open 2.4 GHz network: its name without a key", 0, 0, 0, "", 1, 0, 0, "home-2g", ""},
      {"nothing on: none", 0, 0, 0, "", 0, 1, -1, "", ""},
  };
  for (const NetworkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IPCRouterFunctionSpec spec = {c.bandSteering, 3, 2};
    QZWWlanBandSteer_s bs{};
    bs.bsEnabled = c.bsEnabled;
    bs.wifiEnabled = 1;
    strcpy(bs.ssid, c.bsSsid);
    bs.encryption = c.bsEncryption;
    strcpy(bs.key, "bs-key");
    QZWWlanHost_s host{};
    host.enabled = c.enabled2g;
    strcpy(host.ssid, "home-2g");
    host.encryption = c.encryption2g;
    strcpy(host.key, "2g-key");
    // Both buffers start as "x", so a row that expects an empty string proves the call cleared
    // them, also when it returns -1.
    char ssid[IPC_ROUTER_SSID_BYTES] = "x";
    char key[IPC_ROUTER_KEY_BYTES] = "x";
    EXPECT_EQ(c.result, IPCRouterRules::ChooseNetwork(spec, bs, host, "home-net", ssid, key));
    EXPECT_STREQ(c.ssid, ssid);
    EXPECT_STREQ(c.key, key);
  }
}

}  // namespace
