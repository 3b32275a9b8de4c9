// Helpers of the cloud login road tests: a started engine whose account,
// device-management and cloud-service objects point at a running stand-in
// cloud (trusted through the test CA), and readers of the login's messages.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "tests/engine/context/context_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/cloud_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/sequence_id.h"

namespace loginkit {

constexpr char kUser[] = "installer@cloud.test";
constexpr char kPassword[] = "Installer-pass-1";
constexpr char kMobileUser[] = "13800000000";
constexpr char kMobilePassword[] = "Mobile-pass-2";
constexpr int32_t kProgress = 100;

// The text of a QZWCOMMHL getter of 64 or 288 bytes.
template <typename Getter>
std::string Text(Getter get) {
  char buffer[512] = {};
  get(buffer, sizeof(buffer));
  return buffer;
}

class CloudRoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  }
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }

  void SetUp() override {
    ASSERT_TRUE(cloud.Start()) << cloud.Error();
    StartEngine();
  }
  void TearDown() override {
    if (ctx) StopEngine();
    cloud.Stop();
  }
  // Settings a suite gives the context before it starts (the request
  // objects read theirs when they are made).
  virtual void BeforeStart() {}
  // A context on the test's data folder with every cloud address on the
  // stand-in, started through its waiting request.
  void StartEngine() {
    ctx.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    log.reset(new ctxkit::MessageLog());
    log->Attach(ctx.get());
    std::string main = cloud.Url("main");
    ASSERT_EQ(ctx->SetDefaultCloudUrl(main.c_str()), 0);
    ASSERT_EQ(ctx->SetDmCloudUrl(main.c_str()), 0);
    ASSERT_EQ(ctx->SetLogServerUrl(main.c_str()), 0);
    ASSERT_EQ(ctx->SetMsgAlarmCloudUrl(main.c_str()), 0);
    ASSERT_EQ(ctx->SetStunHost(IPC_REGION_APS1, "stun-ap.cloud.test"), 0);
    ASSERT_EQ(ctx->SetStunHost(IPC_REGION_USE1, "stun-us.cloud.test"), 0);
    ASSERT_EQ(ctx->SetStunHost(IPC_REGION_EUW1, "stun-eu.cloud.test"), 0);
    ASSERT_EQ(ctx->SetRelayHost("relay-ap.cloud.test"), 0);
    ctxkit::ShareBuiltinDeviceSchema(ctx.get());
    ASSERT_NO_FATAL_FAILURE(BeforeStart());
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqStart(&id, 1, 0), 0);
    ASSERT_EQ(ctx->IsStarted(), 1);
  }
  // The stop is posted without the request's own 15 s wait: these accounts
  // hold up to 300 devices, and under the thread checker freeing each
  // device's request object (the engine with its inline queue block) costs
  // milliseconds, which on a loaded machine adds up past that wait. What
  // these tests check is what the stop leaves, not how fast it is.
  void StopEngine() {
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqStop(&id, 0), 0);
    // Only a stop that ran through every step marks the context stopped.
    EXPECT_TRUE(kit::Eventually([&] { return ctx->IsStopped() != 0; }, 120000));
    ctx.reset();
  }

  // Every message of id delivered so far, in order.
  std::vector<QZMESSAGE> MessagesOf(uint32_t id) {
    std::vector<QZMESSAGE> out;
    for (const auto& d : log->All()) {
      if ((uint32_t)d.message.iID == id) out.push_back(d.message);
    }
    return out;
  }
  // The first message of id that is not a progress message.
  QZMESSAGE FinalOf(uint32_t id, int ms = 40000) {
    QZMESSAGE found;
    QZMessageClear(&found);
    bool seen = kit::Eventually(
        [&] {
          for (const QZMESSAGE& m : MessagesOf(id)) {
            if (m.iParam0 != kProgress) {
              found = m;
              return true;
            }
          }
          return false;
        },
        ms);
    EXPECT_TRUE(seen) << "no final message for " << id;
    return found;
  }
  std::string TextOf(const QZMESSAGE& m) { return ctxkit::StashedText(ctx.get(), m); }
  // With the engine's clock manual: moves it on by stepMs until a message
  // of id came (true), or ms of real time passed (false).
  bool EndsOnManualClock(uint32_t id, uint64_t stepMs, int ms = 30000) {
    return kit::Eventually(
        [&] {
          PlatClockAdvanceMs(stepMs);
          return !MessagesOf(id).empty();
        },
        ms);
  }

  // A full login of the installer's account through the request function.
  QZMESSAGE Login(const char* user = kUser, const char* password = kPassword, int32_t full = 1) {
    uint32_t id = 0;
    EXPECT_EQ(ctx->CloudReqLogin(&id, user, password, 0, full, 0, 0), 0);
    return FinalOf(id);
  }

  // The cloud list's load after a sign-in: its list-loaded broadcast came
  // and the cloud list is free again.
  bool CloudListLoaded(int ms = 60000) {
    bool broadcast = kit::Eventually(
        [&] {
          for (const auto& d : log->All())
            if (SequenceIdTag(static_cast<uint32_t>(d.message.iID)) == 255u && d.message.iParam0 == 8) return true;
          return false;
        },
        ms);
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    return broadcast && kit::Eventually([&] { return lists->GetListState(IPC_LIST_CLOUD) == 0; }, ms);
  }

  // Requests the stand-in recorded for a comm.
  std::vector<kit::CloudRequest> RequestsOf(const std::string& comm) {
    std::vector<kit::CloudRequest> out;
    for (const kit::CloudRequest& r : cloud.Requests()) {
      if (r.comm == comm) out.push_back(r);
    }
    return out;
  }

  std::string Token(QZWCOMMHL* o) {
    return o == nullptr ? std::string("(none)") : Text([&](char* b, size_t n) { o->GetToken(b, n); });
  }

  kit::CloudPeer cloud;
  kit::TempDir tmp{"orvex-cloud-road-"};
  std::unique_ptr<ctxkit::MessageLog> log;
  std::unique_ptr<IPCAPPCONTEXT> ctx;
};

}  // namespace loginkit
