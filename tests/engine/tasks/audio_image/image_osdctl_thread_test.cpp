// orvex-test-label: tsan
// The screen-saver pictures of a camera with a screen, end to end through the
// started app context against the stand-in device: the request function,
// the task, the requests the stand-in received, the device model and
// exactly one result with its text; device errors, and (with the device
// control page) a device its list does not hold. The device control page is
// read in one combined get into the model: its result texts, a device
// error, a reply that lacks a section (the status light among them), and
// no answer at all.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/served_pair_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const IPCDeviceId kOsdctlCam{0x020A0B000051, IPC_LIST_LOCAL, -1};
const IPCDeviceId kOsdctlNvr{0x020A0B000052, IPC_LIST_LOCAL, -1};

class OsdctlEndToEnd : public taskkit::ServedPairEngine {
 protected:
  OsdctlEndToEnd() : ServedPairEngine(kOsdctlCam, kOsdctlNvr) {}
  // The camera's requests after the first skip whose body holds part.
  int CountSince(size_t skip, const std::string& part) {
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
    int n = 0;
    for (size_t i = skip; i < seen.size(); ++i) n += taskkit::Has(seen[i].body, part) ? 1 : 0;
    return n;
  }
};

struct SaverCase {
  const char* name;
  const char* faults;  // the stand-in's fault script
  int32_t result;
  const char* text;
  int pages;           // picture requests the stand-in received
  int32_t pictures;    // pictures in the model afterwards
  int32_t lastPicId;   // of the last one (when there is one)
};

const SaverCase kSaverCases[] = {
    {"two pictures in one page", "[]", IPC_OK, "Success", 1, 2, 101},
    {"twenty-three pictures in pages of twenty",
     R"([{"device": "cam", "kind": "reply", "match": "screensaver", "reply": {"error_code": 0, "display":
         {"screensaver": {"mode": "1", "enabled": "1", "base_pic_id": "100", "pic_total_count": "23",
          "pic_free_size": "0", "pic_total_size": "0"}}}}])",
     IPC_OK, "Success", 2, 23, 122},
    {"a page longer than asked for is read to its asked length",
     R"([{"device": "cam", "kind": "reply", "match": "screen_saver_get_pic_info", "reply": {"error_code": 0,
         "display": {"path": "/mnt/saver/pictures", "next_pic_id": "0", "screen_saver_pic_info": [
          {"screen_saver_pic_info_1": {"pic_id": "100", "pic_size": "1"}},
          {"screen_saver_pic_info_2": {"pic_id": "101", "pic_size": "1"}},
          {"screen_saver_pic_info_3": {"pic_id": "102", "pic_size": "1"}}]}}}])",
     IPC_OK, "Success", 1, 2, 101},
    {"no pictures asks for none",
     R"([{"device": "cam", "kind": "reply", "match": "screensaver", "reply": {"error_code": 0, "display":
         {"screensaver": {"mode": "1", "enabled": "1", "base_pic_id": "100", "pic_total_count": "0",
          "pic_free_size": "0", "pic_total_size": "0"}}}}])",
     IPC_OK, "Success", 0, 0, 0},
    {"a device error on the settings", R"([{"device": "cam", "kind": "code", "code": -40101, "match": "screensaver"}])",
     IPC_ERR_SERVER, "Unknown Error: -40101", 0, 0, 0},
    {"a device error on the second page keeps the first",
     R"([{"device": "cam", "kind": "reply", "match": "screensaver", "reply": {"error_code": 0, "display":
         {"screensaver": {"mode": "1", "enabled": "1", "base_pic_id": "100", "pic_total_count": "23",
          "pic_free_size": "0", "pic_total_size": "0"}}}},
        {"device": "cam", "kind": "code", "code": -40101, "nth": 2, "match": "screen_saver_get_pic_info"}])",
     IPC_ERR_SERVER, "Unknown Error: -40101", 2, 20, 119},
};

TEST_F(OsdctlEndToEnd, TheSaverPicturesArePagedIntoTheModel) {
  for (const SaverCase& c : kSaverCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer->SetFaults(c.faults));
    const size_t before = peer->RequestsOf("cam").size();
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqGetDisplaySaverPic(&id, &kOsdctlCam));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.text, TextOf(m));
    EXPECT_EQ(c.pages, CountSince(before, "screen_saver_get_pic_info"));
    EXPECT_EQ(c.pictures, Model([&] { return cam->GetSaverPictureList()->Count(); }));
    if (c.pictures > 0) {
      EXPECT_EQ(c.lastPicId, Model([&] { return cam->GetSaverPictureList()->Get(c.pictures - 1)->picId; }));
      EXPECT_EQ("/mnt/saver/pictures", Model([&] { return std::string(cam->GetDisplaySaverPath()); }));
    }
  }
}

struct ControlCase {
  const char* name;
  const char* faults;  // the stand-in's fault script
  int32_t result;
  const char* text;
  int32_t flipType;       // the camera's picture switch afterwards
  int32_t trackEnabled;   // its tracking switch afterwards
  int32_t ledStatus;      // its status light afterwards
};

// The model starts each case with flip type 0, tracking 9 and status
// light 9: the camera's document has flip "off" (3), tracking off (0) and
// the light on (1).
const ControlCase kControlCases[] = {
    {"every section into the model", "[]", IPC_OK, "Get device control information successfully.", 3, 0, 1},
    {"a device error changes nothing", R"([{"device": "cam", "kind": "code", "code": -40101, "match": "target_track_info"}])",
     IPC_ERR_SERVER, "Unknown Error: -40101", 0, 9, 9},
    {"a reply without the picture switch fails after the tracking is read",
     R"([{"device": "cam", "kind": "reply", "match": "target_track_info", "reply": {"error_code": 0,
         "target_track": {"target_track_info": {"enabled": "off", "people_enabled": "off", "vehicle_enabled": "off"}},
         "audio_config": {"speaker": {"mute": "off", "volume": "50"}, "microphone": {"mute": "off", "volume": "50"}},
         "image": {"common": {"luma": "50"}}}}])",
     IPC_ERR, "Failed to get device control information.", 0, 0, 9},
};

TEST_F(OsdctlEndToEnd, TheControlPageIsReadInOneGet) {
  for (const ControlCase& c : kControlCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer->SetFaults(c.faults));
    Model([&] {
      ModuleSpecInfo* spec = cam->GetModuleSpec(-1);
      spec->led = 1;
      spec->target_track = 1;
      spec->audio = 3;
      ImageSwitchInfo picture;
      memcpy(&picture, &cam->GetSettings()->imageSwitchConfig, sizeof(picture));
      picture.flipType = 0;
      memcpy(&cam->GetSettings()->imageSwitchConfig, &picture, sizeof(picture));
      cam->GetTargetTrackWords()->enabled = 9;
      cam->GetDeviceConfig()->ledStatus = 9;
      return 0;
    });
    const size_t before = peer->RequestsOf("cam").size();
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLoadDeviceControlInfo(&id, &kOsdctlCam));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.text, TextOf(m));
    EXPECT_EQ(1, CountSince(before,
                            "{\"method\":\"get\",\"led\":{\"name\":[\"config\"]},\"target_track\":{\"name\":"
                            "[\"target_track_info\"]},\"audio_config\":{\"name\":[\"microphone\",\"speaker\"]},"
                            "\"image\":{\"name\":[\"switch\",\"common\"]}}"));
    EXPECT_EQ(c.flipType, Model([&] {
                ImageSwitchInfo picture;
                memcpy(&picture, &cam->GetSettings()->imageSwitchConfig, sizeof(picture));
                return picture.flipType;
              }));
    EXPECT_EQ(c.trackEnabled, Model([&] { return cam->GetTargetTrackWords()->enabled; }));
    EXPECT_EQ(c.ledStatus, Model([&] { return cam->GetDeviceConfig()->ledStatus; }));
  }
}

TEST_F(OsdctlEndToEnd, AControlPageWithoutAnAnswerTimesOut) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLoadDeviceControlInfo(&id, &kOsdctlCam));
  // The stand-in never answers, so the clock may run on until the wait ends.
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout C326n device control information", TextOf(m));
  EXPECT_EQ(1, log.Count(id));
}

TEST_F(OsdctlEndToEnd, ADeviceThatLeftItsListIsNotFound) {
  const IPCDeviceId gone{0x020A0B0000FD, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetDisplaySaverPic(&id, &gone));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetDisplaySaverPic(&id, nullptr));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqLoadDeviceControlInfo(&id, &gone));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqLoadDeviceControlInfo(&id, nullptr));
}

}  // namespace
