// orvex-test-label: tsan
// The share capability task end to end through the started app context
// against the stand-in camera: the fish-eye answer fills the model with its
// loaded flag and one result with its text, the audio answer its block; a
// device error, and a device that left its list while its task waits, each
// post exactly one result.
#include <gtest/gtest.h>
#include "engine/device/ipc_device.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device_capability_table.h"
#include "engine/device/module_spec_info.h"
#include "engine/tasks/audio_image/ipc_imgset_fisheye_tasks.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/served_pair_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace imgset_fisheye_test {

// The last field picks a channel; -1 stands for the device itself.
const IPCDeviceId kCam{0x50C7BF000211, IPC_LIST_LOCAL, -1};
const IPCDeviceId kNvr{0x50C7BF000311, IPC_LIST_LOCAL, -1};

class ShareCapability : public taskkit::ServedPairEngine {
 protected:
  ShareCapability() : ServedPairEngine(kCam, kNvr) {}
  void SetUp() override {
    ServedPairEngine::SetUp();
    // Every test starts with the fish-eye lens offered, so that the task has something to ask, and
    // with a zeroed record and flag. A non-zero field seen later must therefore come from the
    // answer, and an all-zero text shows that nothing was stored.
    Model([&] {
      cam->GetOwnModuleSpec()->fish_eye = 1;
      memset(cam->GetFishEyeCapability(), 0, sizeof(FishEyeCapabilityInfo));
      cam->GetLoadedFlags()[IPCAPPDevGetShareCapabilityTask::kLoadedFishEye] = 0;
      return 0;
    });
  }
  std::pair<int32_t, std::string> Share() {
    return Run([&](uint32_t* id) { return ctx->DevReqGetShareCapability(id, cam, IPC_LIST_LOCAL, -1, 0); });
  }
  // The stored record as text, with the loaded flag.
  std::string FishEye() {
    // The text is built inside the Model call and returned by value, so no pointer into the record
    // is used after it. Only the first three top modes and the first wall mode are shown.
    return Model([&] {
      const FishEyeCapabilityInfo* f = cam->GetFishEyeCapability();
      char t[160];
      // Two decimals keep the float radius comparable as text: 0.45 has no exact float form but
      // still prints as 0.45.
      snprintf(t, sizeof(t), "loaded%d set%d,%d top%d:%d,%d,%d wall%d:%d type%d cal%d r%.2f",
               cam->GetLoadedFlags()[IPCAPPDevGetShareCapabilityTask::kLoadedFishEye], f->set_mode0, f->set_mode1,
               f->top_display_count, f->top_display_mode[0], f->top_display_mode[1], f->top_display_mode[2],
               f->wall_display_count, f->wall_display_mode[0], f->video_type_flag, f->center_calibration,
               (double)f->radius);
      return std::string(t);
    });
  }
};

TEST_F(ShareCapability, TheFishEyeAnswerFillsTheModelWithOneResult) {
  std::pair<int32_t, std::string> r = Share();
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Success", r.second);
  EXPECT_EQ(1, Count("cam", "\"fish_eye\":{\"name\":[\"capability\"]}"));
  // Read as a count and then its modes: top3:1,2,4 is three top modes, 1, 2 and 4, and wall1:3 is
  // one wall mode, 3.
  EXPECT_EQ("loaded1 set1,1 top3:1,2,4 wall1:3 type1 cal0 r0.45", FishEye());

  // A lens the device does not offer is not asked.
  Model([&] { return cam->GetOwnModuleSpec()->fish_eye = 0; });
  // The first run's request stays in the count, so the second run is judged by the count not
  // growing. The shorter pattern also catches a fish-eye request of another form.
  const int asked = Count("cam", "\"fish_eye\"");
  r = Share();
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(asked, Count("cam", "\"fish_eye\""));
}

// The stand-in camera's "audio_capability" answer: speaker volume 1 and
// rates "8" "16"; microphone volume, mute and aec 1, vad 0, encoder types
// "G711ulaw" (5) and "AAC" (0).
TEST_F(ShareCapability, TheAudioAnswerFillsTheAudioBlockAndItsLoadedFlag) {
  // The fish-eye switch stays on from SetUp, so this run has both capabilities to ask for.
  Model([&] {
    cam->GetOwnModuleSpec()->audio = IPC_AUDIO_SPEAKER | IPC_AUDIO_MICROPHONE;
    memset(cam->GetAudioCapability(), 0, sizeof(AudioCapabilityInfo));
    cam->GetLoadedFlags()[IPCAPPDevGetShareCapabilityTask::kLoadedAudio] = 0;
    return 0;
  });
  std::pair<int32_t, std::string> r = Share();
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(1, Count("cam", "\"audio_capability\""));
  const std::string kept = Model([&] {
    const AudioCapabilityInfo* c = cam->GetAudioCapability();
    char t[200];
    // The indices cross the two arrays: the speaker's rates are read from the microphone array,
    // and the microphone's codecs from the speaker array. Code that reads this block has to follow
    // the same layout.
    snprintf(t, sizeof(t), "loaded%d spk%d mic%d,%d,%d,%d rates%d:%d,%d,%d codecs%d:%d,%d,%d call%d",
             cam->GetLoadedFlags()[IPCAPPDevGetShareCapabilityTask::kLoadedAudio],
             c->speaker[AUDIO_CAP_SPEAKER_VOLUME], c->microphone[AUDIO_CAP_MIC_VOLUME],
             c->microphone[AUDIO_CAP_MIC_MUTE], c->microphone[AUDIO_CAP_MIC_VAD], c->microphone[AUDIO_CAP_MIC_AEC],
             c->microphone[AUDIO_CAP_SPEAKER_RATE_COUNT], c->microphone[AUDIO_CAP_SPEAKER_RATES],
             c->microphone[AUDIO_CAP_SPEAKER_RATES + 1], c->microphone[AUDIO_CAP_SPEAKER_RATES + 2],
             c->speaker[AUDIO_CAP_MIC_CODEC_COUNT], c->speaker[AUDIO_CAP_MIC_CODECS],
             c->speaker[AUDIO_CAP_MIC_CODECS + 1], c->speaker[AUDIO_CAP_MIC_CODECS + 2], cam->GetVoiceCallMode());
    return std::string(t);
  });
  // Rates are kept in hertz, so "8" becomes 8000. In codecs2:5,0,0 the first 0 is AAC and the
  // second an unfilled slot; only the count of 2 tells them apart.
  EXPECT_EQ("loaded1 spk1 mic1,1,0,1 rates2:8000,16000,0 codecs2:5,0,0 call1", kept);
}

TEST_F(ShareCapability, ADeviceErrorFailsTheTaskAndTheModelStays) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "fish_eye"}])"));
  std::pair<int32_t, std::string> r = Share();
  // Any failure code will do here; only the text is fixed.
  EXPECT_NE(IPC_OK, r.first);
  EXPECT_EQ("Failed", r.second);
  EXPECT_EQ("loaded0 set0,0 top0:0,0,0 wall0:0 type0 cal0 r0.00", FishEye());

  // Bad arguments are refused by the call's own return value, so no result is awaited. Channel -1
  // is valid, as Share uses it, while -2 is not.
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetShareCapability(&id, nullptr, IPC_LIST_LOCAL, -1, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetShareCapability(&id, cam, IPC_LIST_LOCAL, -2, 0));
}

TEST_F(ShareCapability, ADeviceThatLeftItsListEndsTheTaskWithOneResult) {
  // With times 0 the fault outlasts the first request. An answer would let the task finish before
  // the device leaves its list.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  uint32_t id = 0;
  // Started directly instead of through Share, which returns only with the result, because the
  // device has to leave while the task is still waiting.
  ASSERT_EQ(IPC_OK, ctx->DevReqGetShareCapability(&id, cam, IPC_LIST_LOCAL, -1, 0));
  Model([&] {
    cam->SetListOnline(-1, IPC_LIST_LOCAL);
    return 0;
  });
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  EXPECT_EQ(1, log.Count(id));
  EXPECT_EQ("loaded0 set0,0 top0:0,0,0 wall0:0 type0 cal0 r0.00", FishEye());
}

}  // namespace imgset_fisheye_test
