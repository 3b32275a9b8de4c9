// orvex-test-label: tsan
// The audio requests of a recorder against the stand-in recorder: a
// channel's microphone and speaker are asked and read under the channel's id
// (index 0 is chn1), and a channel camera's own audio settings come through
// the recorder's forward.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/device_peer_suite.h"
#include "tests/engine/requests/ipc_request_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/device_peer.h"
#include "vms-libs/util/password_encoder.h"

namespace {

using ipckit::kDirect;

// Signs in to one recorder peer before every test. The peer is shared by the whole suite, while o_
// and its login are made anew each time.
class AudioOverRecorder : public DevicePeerSuite {
 protected:
  static void SetUpTestSuite() {
    StartPeer([](kit::DevicePeer* peer) {
      peer->AddDevice("nvr", "recorder.json");
      return true;
    });
  }
  void SetUp() override {
    DevicePeerSuite::SetUp();
    // Without a running peer there is no port to ask for, so the login is left out.
    if (!started_) return;
    int port = peer_->Port("nvr");
    o_.reset(new ipckit::Objects(false, false, port, port));
    char keyed[64];
    EncodePasswordText("Nvr-pass-1", keyed);
    // Login takes the encoded password, not the plain text. If this assertion fails in SetUp,
    // gtest does not run the test body.
    ASSERT_EQ(0, Result(o_->device->Login("admin", keyed, 1, &o_->replies.q, kDirect)));
  }
  // The device's code for the reply of id on the recorder's object.
  int Result(int id) { return DevicePeerSuite::Result(o_.get(), id); }
  // Takes the newest request logged for the device. With none logged it gives an empty text, so a
  // find() on it fails the expectation instead of back() being called on an empty vector.
  static std::string LastBody(const char* device) {
    std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf(device);
    return seen.empty() ? std::string() : seen.back().body;
  }

  std::unique_ptr<ipckit::Objects> o_;
};

// The request and its reader both take the zero-based index: 0 looks for chn1, 1 for chn2. The id
// returned by the request ties the reader to its reply.
TEST_F(AudioOverRecorder, EachChannelsMicrophoneIsAskedAndReadUnderItsId) {
  QZWCOMMHLIPC* d = o_->device.get();
  int id = d->GetAudioMicrophone(0, &o_->replies.q, kDirect);
  ASSERT_EQ(0, Result(id));
  EXPECT_NE(std::string::npos, LastBody("nvr").find("chn1_device_microphone"));
  AudioChannelConfig first;
  // 0xff leaves no field at zero, so the zeros expected below for mute and aec must come from the
  // reply.
  memset(&first, 0xff, sizeof(first));
  ASSERT_EQ(0, d->OnGetAudioMicrophone(id, &first, 0));
  EXPECT_EQ(0, first.mute);
  EXPECT_EQ(1, first.volume);
  EXPECT_EQ(1, first.vad);
  EXPECT_EQ(0, first.aec);

  id = d->GetAudioMicrophone(1, &o_->replies.q, kDirect);
  ASSERT_EQ(0, Result(id));
  EXPECT_NE(std::string::npos, LastBody("nvr").find("chn2_device_microphone"));
  AudioChannelConfig second;
  // Zeros this time, because the values to prove are the ones: mute 1 and aec 1.
  memset(&second, 0, sizeof(second));
  ASSERT_EQ(0, d->OnGetAudioMicrophone(id, &second, 1));
  EXPECT_EQ(1, second.mute);
  EXPECT_EQ(0, second.vad);
  EXPECT_EQ(1, second.aec);
  // The reply holds the second channel only: the first one's read fails.
  EXPECT_NE(0, d->OnGetAudioMicrophone(id, &first, 0));
}

TEST_F(AudioOverRecorder, EachChannelsSpeakerIsAskedAndReadUnderItsId) {
  QZWCOMMHLIPC* d = o_->device.get();
  int id = d->GetAudioSpeaker(1, &o_->replies.q, kDirect);
  ASSERT_EQ(0, Result(id));
  EXPECT_NE(std::string::npos, LastBody("nvr").find("chn2_device_speaker"));
  AudioChannelConfig s;
  // Both expected values are 0, so a zeroed record would pass even if nothing had been read.
  memset(&s, 0xff, sizeof(s));
  ASSERT_EQ(0, d->OnGetAudioSpeaker(id, &s, 1));
  EXPECT_EQ(0, s.mute);
  EXPECT_EQ(0, s.volume);
}

TEST_F(AudioOverRecorder, AChannelCamerasAudioSettingsComeThroughTheForward) {
  QZWCOMMHLIPC* d = o_->device.get();
  // The shared peer may already have logged requests for nvr/ch1, so the count is compared with
  // before + 1 and not with 1.
  size_t before = peer_->RequestsOf("nvr/ch1").size();
  // The last two arguments are the channel and the recorder flag. With both at 1 the request is
  // logged under nvr/ch1 and marked as forwarded.
  int id = d->GetAudioConfig(&o_->replies.q, DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 1));
  ASSERT_EQ(0, Result(id));
  std::vector<kit::DeviceRequestSeen> inner = peer_->RequestsOf("nvr/ch1");
  ASSERT_EQ(before + 1, inner.size());
  EXPECT_EQ("forward", inner.back().via);
  AudioChannelConfig speaker, mic;
  memset(&speaker, 0, sizeof(speaker));
  memset(&mic, 0, sizeof(mic));
  // One reply fills both records, speaker first. Volume 40 against 35 and mute 0 against 1 would
  // expose a swap.
  ASSERT_EQ(0, d->OnGetAudioConfig(id, &speaker, &mic));
  EXPECT_EQ(40, speaker.volume);
  EXPECT_EQ(0, speaker.mute);
  EXPECT_EQ(35, mic.volume);
  EXPECT_EQ(1, mic.mute);
  EXPECT_EQ(4, mic.encodeType);       // G711alaw
  EXPECT_EQ(0, mic.inputDeviceType);  // LineIn
  EXPECT_EQ(1, mic.echoCancelling);
}

}  // namespace
