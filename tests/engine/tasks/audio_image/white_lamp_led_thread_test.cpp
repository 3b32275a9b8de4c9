// orvex-test-label: tsan
// The white-lamp brightness and status-LED tasks end to end through the
// started app context against the stand-in camera: what each sends (the
// image module's switch or common section, the led module's config), the
// document the device keeps, what the model keeps, the one result with its
// text, and a refused set that leaves the model as it was; the LED read
// back alone and with the device control page.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_capability_table.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "tests/engine/tasks/served_pair_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace white_lamp_led_test {

const int64_t kCamId = 0x50C7BF000001;
const int64_t kNvrId = 0x50C7BF000100;
const DeviceRef kCam{kCamId, IPC_LIST_LOCAL, -1};
const DeviceRef kNvr{kNvrId, IPC_LIST_LOCAL, -1};

class WhiteLampLed : public taskkit::ServedPairEngine {
 protected:
  WhiteLampLed() : ServedPairEngine(kCam, kNvr) {}
  std::string LastBody() {
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
    return seen.empty() ? "" : seen.back().body;
  }
  int32_t SwitchLevel() {
    return Model([&] {
      ImageSwitchInfo s;
      memcpy(&s, &cam->GetSettings()->imageSwitchConfig, sizeof(s));
      return s.wtlIntensityLevel;
    });
  }
  IPCDeviceConfig Config() { return Model([&] { return *cam->GetDeviceConfig(); }); }
  // A camera whose module document lists the smart white lamp and whose
  // image capability says it has one.
  void MakeSmart() {
    Model([&] {
      cam->GetOwnModuleSpec()->image_capability = 1;
      cam->GetOwnModuleSpec()->image_list |= IPC_IMAGE_LIST_SMART_WHITE_LAMP;
      cam->GetImageCapability()->smart_white_lamp_supported = 1;
      return 0;
    });
  }
};

TEST_F(WhiteLampLed, EachSetGoesToItsSectionAndIsKept) {
  struct Case {
    const char* name;
    bool smart;
    std::function<int32_t(uint32_t*)> post;
    const char* body;
    const char* text;
    std::function<bool()> stored;
  };
  const Case cases[] = {
      // Without the smart lamp the level is the channel's intensity level,
      // whatever the mode; the smart settings stay.
      {"plain lamp", false, [&](uint32_t* id) { return ctx->DevReqSetWhiteLampLevel(id, &kCam, 2, 4, 0); },
       "{\"method\":\"set\",\"image\":{\"switch\":{\"wtl_intensity_level\":\"4\"}}}",
       "Set the brightness of the white light successfully.",
       [&] { return SwitchLevel() == 4 && Config().smartWtlMode == 0 && Config().smartWtlLevel == 0; }},
      // The smart lamp's manual mode carries its level.
      {"smart manual", true, [&](uint32_t* id) { return ctx->DevReqSetWhiteLampLevel(id, &kCam, 2, 5, 0); },
       "{\"method\":\"set\",\"image\":{\"common\":{\"smartwtl\":\"manual\",\"smartwtl_level\":\"5\"}}}",
       "Set the brightness of the white light successfully.",
       [&] { return Config().smartWtlMode == 2 && Config().smartWtlLevel == 5 && SwitchLevel() == 4; }},
      // Any other mode sends no level and keeps the last manual one.
      {"smart automatic", true, [&](uint32_t* id) { return ctx->DevReqSetWhiteLampLevel(id, &kCam, 1, 3, 0); },
       "{\"method\":\"set\",\"image\":{\"common\":{\"smartwtl\":\"auto_wtl_ae\"}}}",
       "Set the brightness of the white light successfully.",
       [&] { return Config().smartWtlMode == 1 && Config().smartWtlLevel == 5; }},
      {"LED off", false, [&](uint32_t* id) { return ctx->DevReqSetLedStatus(id, &kCam, 0, 0); },
       "{\"method\":\"set\",\"led\":{\"config\":{\"enabled\":\"off\"}}}", "Save the indicator status successfully.",
       [&] { return Config().ledStatus == 0; }},
      {"LED on", false, [&](uint32_t* id) { return ctx->DevReqSetLedStatus(id, &kCam, 7, 0); },
       "{\"method\":\"set\",\"led\":{\"config\":{\"enabled\":\"on\"}}}", "Save the indicator status successfully.",
       [&] { return Config().ledStatus == 1; }},
  };
  for (const Case& c : cases) {
    if (c.smart) MakeSmart();
    std::pair<int32_t, std::string> r = Run(c.post);
    EXPECT_EQ(IPC_OK, r.first) << c.name;
    EXPECT_EQ(c.text, r.second) << c.name;
    EXPECT_EQ(c.body, LastBody()) << c.name;
    EXPECT_TRUE(c.stored()) << c.name;
  }
}

TEST_F(WhiteLampLed, ARefusedSetLeavesTheModelAndPostsItsFailure) {
  const int32_t level = SwitchLevel();
  const int32_t led = Config().ledStatus;
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "wtl_intensity_level"},
                                  {"device": "cam", "kind": "code", "code": -40106, "match": "\"led\""}])"));
  std::pair<int32_t, std::string> r =
      Run([&](uint32_t* id) { return ctx->DevReqSetWhiteLampLevel(id, &kCam, 0, level == 2 ? 3 : 2, 0); });
  EXPECT_EQ(IPC_ERR_SERVER, r.first);
  EXPECT_EQ(level, SwitchLevel());
  r = Run([&](uint32_t* id) { return ctx->DevReqSetLedStatus(id, &kCam, led == 0 ? 1 : 0, 0); });
  EXPECT_EQ(IPC_ERR_SERVER, r.first);
  EXPECT_EQ(led, Config().ledStatus);
  // A device that left its list.
  const DeviceRef gone{0x50C7BF0000FF, IPC_LIST_LOCAL, -1};
  r = Run([&](uint32_t* id) { return ctx->DevReqSetLedStatus(id, &gone, 1, 0); });
  EXPECT_EQ(IPC_ERR_NO_DEVICE, r.first);
  EXPECT_EQ("Device not found.", r.second);
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetWhiteLampLevel(nullptr, nullptr, 0, 1, 0));
}

TEST_F(WhiteLampLed, TheLedIsReadBackAloneAndWithTheControlPage) {
  // A camera whose module document lists the LED.
  Model([&] { return cam->GetOwnModuleSpec()->led = 1; });
  ASSERT_EQ(1, Model([&] { return cam->IsSupportLED(-1); }));
  auto setModelLed = [&](int32_t v) { Model([&] { return cam->GetDeviceConfig()->ledStatus = v; }); };
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetLedStatus(id, &kCam, 0, 0); }).first);
  setModelLed(1);
  int32_t status = IPC_ERR;
  EXPECT_EQ(IPC_OK, ctx->DoGetLedStatus(&status, cam, kCam));
  EXPECT_EQ(0, status);
  EXPECT_EQ(0, Config().ledStatus);
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetLedStatus(id, &kCam, 1, 0); }).first);
  setModelLed(0);
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqLoadDeviceControlInfo(id, &kCam); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_NE(std::string::npos, LastBody().find("\"led\""));
  EXPECT_EQ(1, Config().ledStatus);
  // An answer without the led module fails the read and keeps the model.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "reply": {"error_code": 0}, "match": "led"}])"));
  status = 0;
  EXPECT_EQ(IPC_ERR, ctx->DoGetLedStatus(&status, cam, kCam));
  EXPECT_NE(0, status);
  EXPECT_EQ(1, Config().ledStatus);
}

}  // namespace white_lamp_led_test
