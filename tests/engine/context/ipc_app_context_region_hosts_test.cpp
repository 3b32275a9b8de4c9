// orvex-test-label: tsan
// The region hosts as settings of the engine context: the shipped values
// until set, each slot set on its own, refused hosts changing nothing, and
// a device record taking the context's hosts for its region.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "engine/context/ipc_app_context.h"
#include "engine/device/ipc_device.h"

namespace {

TEST(IPCAppContextRegionHosts, SettingsWithShippedDefaults) {
  std::unique_ptr<IPCAPPCONTEXT> ctx(new IPCAPPCONTEXT());
  const IPCRegionHosts& shipped = IPCRegionHostsDefault();
  EXPECT_EQ(0, memcmp(&shipped, &ctx->GetRegionHosts(), sizeof(IPCRegionHosts)));
  struct Case {
    int32_t which;
    const char* host;
    int32_t want;
  } cases[] = {{0, "127.0.0.2", 0}, {1, "127.0.0.3", 0}, {2, "127.0.0.4", 0},  {3, "127.0.0.5", 0},
               {4, "127.0.0.6", -1}, {1, "bad host", -1}, {3, "a/b", -1},      {2, nullptr, -1}};
  for (const Case& c : cases) {
    IPCRegionHosts before = ctx->GetRegionHosts();
    EXPECT_EQ(c.want, ctx->SetRegionHost(c.which, c.host)) << c.which;
    if (c.want != 0) { EXPECT_EQ(0, memcmp(&before, &ctx->GetRegionHosts(), sizeof(before))) << c.which; }
  }
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  d->SetRegionServers("https://euw1-app.example.test", &ctx->GetRegionHosts());
  EXPECT_STREQ("127.0.0.3", d->GetStunHost());
  EXPECT_STREQ("http://127.0.0.5:80", d->GetRelayHttpUrl());
  EXPECT_STREQ("https://127.0.0.5:443", d->GetRelayHttpsUrl());
  // Another context keeps the shipped hosts.
  std::unique_ptr<IPCAPPCONTEXT> other(new IPCAPPCONTEXT());
  EXPECT_STREQ(shipped.stunEuropeWest, other->GetRegionHosts().stunEuropeWest);
}

}  // namespace
