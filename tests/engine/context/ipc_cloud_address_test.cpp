// Cloud address splits, the regional-host allow-list and the routing of an
// application-server address to its region. The address texts here are
// inputs of the checks only; nothing connects to them.
#include <gtest/gtest.h>

#include "engine/context/ipc_cloud_address.h"

#include <string>

#include "engine/context/ipc_service_url_table.h"

namespace {

// Runs address texts through the splitter, the allow-list check and the region lookup, all without
// a network. The splitter turns a text into host and port, the allow-list decides on such a pair,
// and the region lookup names a region only for an https address whose host is on the list. Each
// table loop prints the address text when a row fails.
TEST(CloudAddress, SplitsSettingsIntoHostAndPort) {
  struct Case {
    const char* text;
    int result;
    const char* host;
    int port;
  } cases[] = {
      {"https://127.0.0.1:8443", 0, "127.0.0.1", 8443},
      {"https://127.0.0.1", 0, "127.0.0.1", 443},
      {"HTTPS://cloud.example.invalid/", 0, "cloud.example.invalid", 443},
      {"cloud.example.invalid:444", 0, "cloud.example.invalid", 444},
      {"", 0, "", 443},
      {"http://127.0.0.1", -1, "", 0},
      {"ftp://127.0.0.1", -1, "", 0},
      {"https://127.0.0.1/path", -1, "", 0},
      {"https://user@127.0.0.1", -1, "", 0},
      {"https://127.0.0.1:0", -1, "", 0},
      {"https://127.0.0.1:65536", -1, "", 0},
      {"https://127.0.0.1:", -1, "", 0},
      {"https://127.0.0.1:8x", -1, "", 0},
      {"https://127.0.0.1?x=aps1", -1, "", 0},
  };
  for (const Case& c : cases) {
    // The marker text shows that a rejected address leaves the host buffer unwritten; the port is
    // not compared for those rows.
    char host[64] = "untouched";
    int32_t port = 0;
    EXPECT_EQ(IPCSplitCloudAddress(c.text, host, sizeof(host), &port), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_STREQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_STREQ(host, "untouched") << c.text;
    }
  }
  // The host has 17 characters and cannot fit in 8 bytes with its terminator, so the split must
  // fail instead of cutting the name short.
  char small[8];
  int32_t port = 0;
  EXPECT_EQ(IPCSplitCloudAddress("https://longer-than-eight", small, sizeof(small), &port), -1);
  // Null is an error, unlike the empty text in the table, which succeeds with an empty host and
  // port 443.
  EXPECT_EQ(IPCSplitCloudAddress(nullptr, small, sizeof(small), &port), -1);
}

TEST(CloudAddress, AllowListNamesHostsWithOrWithoutPort) {
  // Entries are parted by a comma and a space or by a space alone. An entry without a port admits
  // any port, as 9000 does below; one with a port admits only that port.
  const char* list = "n-aps1-app.example.invalid, euw1.example.invalid:8443 127.0.0.1";
  EXPECT_TRUE(IPCCloudHostAllowed("n-aps1-app.example.invalid", 443, list));
  EXPECT_TRUE(IPCCloudHostAllowed("N-APS1-APP.example.invalid", 9000, list));
  EXPECT_TRUE(IPCCloudHostAllowed("euw1.example.invalid", 8443, list));
  EXPECT_FALSE(IPCCloudHostAllowed("euw1.example.invalid", 443, list));
  EXPECT_TRUE(IPCCloudHostAllowed("127.0.0.1", 1, list));
  // The whole host has to match: neither the parent domain nor a name with an extra label in front
  // is allowed.
  EXPECT_FALSE(IPCCloudHostAllowed("example.invalid", 443, list));
  EXPECT_FALSE(IPCCloudHostAllowed("x.n-aps1-app.example.invalid", 443, list));
  EXPECT_FALSE(IPCCloudHostAllowed("", 443, list));
  EXPECT_FALSE(IPCCloudHostAllowed("127.0.0.1", 1, ""));
}

TEST(CloudAddress, RoutesOnlyAllowedHttpsHostsByAWholeRegionTag) {
  // The hosts xaps1y and plain are listed on purpose, so their default region comes from the tag
  // rule and not from a refusal by the list.
  const char* list =
      "n-aps1-app.example.invalid n-euw1-use1.example.invalid use1.example.invalid xaps1y.example.invalid "
      "plain.example.invalid";
  struct Case {
    const char* url;
    int region;
  } cases[] = {
      {"https://n-aps1-app.example.invalid", IPC_REGION_APS1},
      {"https://n-aps1-app.example.invalid:8443/", IPC_REGION_APS1},
      {"https://use1.example.invalid", IPC_REGION_USE1},
      // Both tags: euw1 is asked before use1.
      {"https://n-euw1-use1.example.invalid", IPC_REGION_EUW1},
      // A tag inside a longer part names no region.
      {"https://xaps1y.example.invalid", IPC_REGION_DEFAULT},
      {"https://plain.example.invalid", IPC_REGION_DEFAULT},
      // Not an allowed host, whatever the text holds.
      {"https://aps1.attacker.invalid", IPC_REGION_DEFAULT},
      {"https://attacker.invalid/aps1", IPC_REGION_DEFAULT},
      {"https://attacker.invalid?host=n-aps1-app.example.invalid", IPC_REGION_DEFAULT},
      {"https://n-aps1-app.example.invalid.attacker.invalid", IPC_REGION_DEFAULT},
      // Not https.
      {"http://n-aps1-app.example.invalid", IPC_REGION_DEFAULT},
      {"n-aps1-app.example.invalid", IPC_REGION_DEFAULT},
      {"", IPC_REGION_DEFAULT},
      {nullptr, IPC_REGION_DEFAULT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IPCRegionOfServerUrl(c.url, list), c.region) << (c.url ? c.url : "(null)");
  }
  // The same address gives IPC_REGION_APS1 in the table; with an empty list no host is allowed and
  // the tag is not used.
  EXPECT_EQ(IPCRegionOfServerUrl("https://n-aps1-app.example.invalid", ""), IPC_REGION_DEFAULT);
  EXPECT_EQ(std::string(IPCRegionTag(IPC_REGION_EUW1)), "euw1");
  EXPECT_EQ(IPCRegionTag(IPC_REGION_DEFAULT), nullptr);
}

}  // namespace
