// orvex-test-label: tsan
// The system module's own information end to end through the comm core
// against the stand-in devices: the recorder's channel count of its basic
// information, and the event information of a camera's utilities, each as
// the request the device received and what the reader made of the answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/device_peer.h"
#include "vms-libs/util/password_encoder.h"

namespace {

using ipckit::kDirect;

class SystemInfoOverPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_ = new kit::DevicePeer();
    // The camera's system module also holds the section of its utilities'
    // events, which the request names and which carries no fields of ours.
    started_ = peer_->WriteFixture("camera-events.json",
                                   R"({"includes": ["modules/camera", "camera.json"],)"
                                   R"( "modules": {"system": {"event_info_utility": {}}}})");
    peer_->AddDevice("cam", "camera-events.json");
    peer_->AddDevice("nvr", "recorder.json");
    started_ = started_ && peer_->Start();
    if (!started_) error_ = peer_->Error();
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started_) << error_; }

  // The device object of a stand-in device, logged in.
  std::unique_ptr<ipckit::Objects> LoggedIn(const char* device, const char* password) {
    std::unique_ptr<ipckit::Objects> o(new ipckit::Objects(false, false, peer_->Port(device)));
    char keyed[64];
    EncodePasswordText(password, keyed);
    EXPECT_EQ(0, Result(o.get(), o->device->Login("admin", keyed, 1, &o->replies.q, kDirect)));
    return o;
  }
  // Ticks the engine until the reply of id is posted: its code, or 1 when
  // none came.
  static int Result(ipckit::Objects* o, int id) {
    EXPECT_GT(id, 0);
    if (id <= 0) return 1;
    int code = 1;
    EXPECT_EQ(0, reqtest::RunToResult(o->device->GetComm(), &o->replies, id, &code));
    return code;
  }
  static std::string LastBody(const char* device) {
    std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf(device);
    return seen.empty() ? "" : seen.back().body;
  }

  static kit::DevicePeer* peer_;
  static bool started_;
  static std::string error_;
};

kit::DevicePeer* SystemInfoOverPeer::peer_ = nullptr;
bool SystemInfoOverPeer::started_ = false;
std::string SystemInfoOverPeer::error_;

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
