// orvex-test-label: tsan
// The system module's own information end to end through the comm core
// against the stand-in devices: the recorder's channel count of its basic
// information, and the event information of a camera's utilities, each as
// the request the device received and what the reader made of the answer.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/device_peer_suite.h"
#include "tests/engine/requests/ipc_request_kit.h"
#include "tests/kit/peers/device_peer.h"
#include "vms-libs/util/password_encoder.h"

namespace {

using ipckit::kDirect;

class SystemInfoOverPeer : public DevicePeerSuite {
 protected:
  static void SetUpTestSuite() {
    StartPeer([](kit::DevicePeer* peer) {
      // The camera's system module also holds the section of its utilities'
      // events, which the request names and which carries no fields of ours.
      bool written = peer->WriteFixture("camera-events.json",
                                        R"({"includes": ["modules/camera", "camera.json"],)"
                                        R"( "modules": {"system": {"event_info_utility": {}}}})");
      peer->AddDevice("cam", "camera-events.json");
      peer->AddDevice("nvr", "recorder.json");
      return written;
    });
  }

  // The device object of a stand-in device, logged in.
  std::unique_ptr<ipckit::Objects> LoggedIn(const char* device, const char* password) {
    std::unique_ptr<ipckit::Objects> o(new ipckit::Objects(false, false, peer_->Port(device)));
    char keyed[64];
    EncodePasswordText(password, keyed);
    EXPECT_EQ(0, Result(o.get(), o->device->Login("admin", keyed, 1, &o->replies.q, kDirect)));
    return o;
  }
  static std::string LastBody(const char* device) {
    std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf(device);
    return seen.empty() ? "" : seen.back().body;
  }
};

TEST_F(SystemInfoOverPeer, TheRecorderTellsItsChannelCount) {
  auto o = LoggedIn("nvr", "Nvr-pass-1");
  const size_t before = peer_->RequestsOf("nvr").size();
  // Not asked for: nothing goes out.
  EXPECT_EQ(-1, o->device->GetSystemBasicInfo(0, &o->replies.q, kDirect));
  EXPECT_EQ(before, peer_->RequestsOf("nvr").size());
  int id = o->device->GetSystemBasicInfo(1, &o->replies.q, kDirect);
  ASSERT_EQ(0, Result(o.get(), id));
  EXPECT_EQ("{\"method\":\"get\",\"system\":{\"name\":[\"basic_info\"]}}", LastBody("nvr"));
  int amount = -1;
  EXPECT_EQ(0, o->device->OnGetChanAmount(id, &amount));
  EXPECT_EQ(4, amount);
  EXPECT_EQ(-1, o->device->OnGetChanAmount(id, nullptr));
  // An answer without the count leaves the caller's value.
  id = o->device->GetSysSection(&o->replies.q, kDirect);
  ASSERT_EQ(0, Result(o.get(), id));
  amount = 7;
  EXPECT_EQ(0, o->device->OnGetChanAmount(id, &amount));
  EXPECT_EQ(7, amount);
}

TEST_F(SystemInfoOverPeer, TheCameraIsAskedForItsUtilitiesEvents) {
  auto o = LoggedIn("cam", "Cam-pass-1");
  int id = o->device->GetEventInfoUtility(&o->replies.q, kDirect);
  EXPECT_EQ(0, Result(o.get(), id));
  EXPECT_EQ("{\"method\":\"get\",\"system\":{\"name\":[\"event_info_utility\"]}}", LastBody("cam"));
}

}  // namespace
