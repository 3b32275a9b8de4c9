// The onboarding suites' base: a started engine beside a stand-in device
// program serving the suite's devices, the onboarding device aimed at one
// of them and logged in, and what a device (or a bridge's far unit)
// received.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/context/ipc_result.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace onbkit {

class OnboardEndToEnd : public taskkit::StartedEngine {
 protected:
  // (name, fixture) of each device served; test-local fixtures written first.
  virtual std::vector<std::pair<std::string, std::string>> Devices() const = 0;
  virtual std::vector<std::pair<std::string, std::string>> LocalFixtures() const { return {}; }

  void SetUp() override {
    StartedEngine::SetUp();
    for (const auto& f : LocalFixtures()) ASSERT_TRUE(peer.WriteFixture(f.first, f.second)) << f.first;
    for (const auto& d : Devices()) peer.AddDevice(d.first, d.second);
    ASSERT_TRUE(peer.Start()) << peer.Error();
  }
  void TearDown() override {
    PlatClockSetManual(0);
    StartedEngine::TearDown();
    peer.Stop();
  }
  // The onboarding device aimed at one stand-in and logged in (user null:
  // the onboarding user name).
  void Onboard(const char* device, const char* user, const char* password) {
    ASSERT_EQ(0, ctx->StartOnboard("127.0.0.1", peer.Port(device), 0));
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqOnboardLogin(&id, user, password, 0));
    QZMESSAGE m = OneResult(id);
    ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  }
  // The requests of device (a far unit: "<name>/cpe") whose body holds what.
  std::vector<kit::DeviceRequestSeen> Seen(const std::string& device, const char* what) {
    std::vector<kit::DeviceRequestSeen> seen;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf(device)) {
      if (taskkit::Has(r.body, what)) seen.push_back(r);
    }
    return seen;
  }

  kit::DevicePeer peer;
};

}  // namespace onbkit
