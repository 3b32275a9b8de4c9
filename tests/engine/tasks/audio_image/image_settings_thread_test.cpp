// orvex-test-label: tsan
// The image, OSD and stream tasks end to end through the started app
// context against the stand-in device: a set changes the device's document
// (read back through the readers) and the model; a recorder's channel OSD
// renames the channel; each task posts exactly one result with its text;
// a refused value, an answer that does not parse, an expired session (one
// re-login, one resend), no answer (on the engine's clock) and a device
// that left its list.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/served_pair_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace image_settings_test {

const int64_t kCamId = 0x50C7BF000001;
const int64_t kNvrId = 0x50C7BF000100;
const DeviceRef kCam{kCamId, IPC_LIST_LOCAL, -1};
const DeviceRef kNvr{kNvrId, IPC_LIST_LOCAL, -1};

class ImageSettings : public taskkit::ServedPairEngine {
 protected:
  ImageSettings() : ServedPairEngine(kCam, kNvr) {}
  ImageSwitchInfo CamSwitch() {
    return Model([&] {
      ImageSwitchInfo s;
      memcpy(&s, &cam->GetSettings()->imageSwitchConfig, sizeof(s));
      return s;
    });
  }
  std::string LastBody(const char* device) {
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf(device);
    return seen.empty() ? "" : seen.back().body;
  }
};

VideoStreamInfo Stream(int codec, const char* resolution, int64_t bitrate) {
  VideoStreamInfo s;
  memset(&s, 0, sizeof(s));
  s.codec = codec;
  snprintf(s.resolution, sizeof(s.resolution), "%s", resolution);
  snprintf(s.bitrateType, sizeof(s.bitrateType), "vbr");
  s.quality = 4;
  s.frameRate = 65556;
  s.bitrate = bitrate;
  return s;
}

VideoOSDInfo Osd(const char* label) {
  VideoOSDInfo o;
  memset(&o, 0, sizeof(o));
  o.displayFlagB = 1;
  o.color = 1;
  o.date = {1, 100, 200};
  o.week = {1, 300, 400};
  o.labels[0] = {1, 500, 600};
  snprintf(o.labelTexts[0], sizeof(o.labelTexts[0]), "%s", label);
  return o;
}

TEST_F(ImageSettings, ACameraSetChangesTheDeviceAndTheModelAndReadsBack) {
  struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    const char* body;
    const char* text;
    std::function<bool()> stored;
  };
  const VideoStreamInfo mainStream = Stream(2, "2560*1440", 4096), minorStream = Stream(1, "640*360", 512);
  const VideoOSDInfo osd = Osd("Porch");
  ImageSwitchInfo all;
  memset(&all, 0, sizeof(all));
  all.switchMode = 2;
  all.flipType = 3;
  all.scheduleStartTime = 3600;
  all.scheduleEndTime = 7200;
  all.nightVisionMode = 1;
  const Case cases[] = {
      // Every switch at once; the scene only where the device lists scenes.
      {"every switch", [&](uint32_t* id) { return ctx->DevReqSetImageAllSwitch(id, &kCam, &all, 0); },
       "{\"method\":\"set\",\"image\":{\"switch\":{\"switch_mode\":\"schedule_switch\",\"rotate_type\":"
       "\"clockwise_90\",\"flip_type\":\"off\",\"schedule_start_time\":\"3600\",\"schedule_end_time\":\"7200\","
       "\"night_vision_mode\":\"md_night_vision\"}}}",
       "Set image switch configuration successfully.",
       [&] { return CamSwitch().switchMode == 2 && CamSwitch().scheduleEndTime == 7200 && CamSwitch().flipType == 3; }},
      {"flip only", [&](uint32_t* id) { return ctx->DevReqSetImageSwitch(id, &kCam, 1, 1, 2, 0); },
       "{\"method\":\"set\",\"image\":{\"switch\":{\"flip_type\":\"up_and_down\"}}}",
       "Set image switch configuration successfully.",
       [&] { return CamSwitch().flipType == 1 && CamSwitch().rotateType == 0; }},
      {"night vision", [&](uint32_t* id) { return ctx->DevReqSetNightVisionType(id, &kCam, 2, 0); },
       "{\"method\":\"set\",\"image\":{\"switch\":{\"night_vision_mode\":\"wtl_night_vision\"}}}",
       "Set night vision mode successfully. ", [&] { return CamSwitch().nightVisionMode == 2; }},
      {"wide dynamic by the backlight", [&](uint32_t* id) { return ctx->DevReqSetWideDynamic(id, &kCam, 5, 40, 0); },
       "{\"method\":\"set\",\"image\":{\"common\":{\"backlight\":\"wide_dynamic\",\"wd_gain\":\"40\"}}}",
       "Set wide dynamic successfully.", [&] {
         return Model([&] { return cam->GetWideDynamic()[0] == 2 && cam->GetWideDynamic()[2] == 40; });
       }},
      {"lens mask", [&](uint32_t* id) { return ctx->DevReqSetLensMask(id, &kCam, 1, -1, 0); },
       "{\"method\":\"set\",\"lens_mask\":{\"lens_mask_info\":{\"enabled\":\"on\"}}}", "Privacy Mask successful. ",
       [] { return true; }},
      {"status light", [&](uint32_t* id) { return ctx->DevReqSetLedStatus(id, &kCam, 1, 0); },
       "{\"method\":\"set\",\"led\":{\"config\":{\"enabled\":\"on\"}}}", "Save the indicator status successfully.",
       [&] { return Model([&] { return cam->GetDeviceConfig()->ledStatus == 1; }); }},
      {"streams", [&](uint32_t* id) { return ctx->DevReqSetVideoStreamInfo(id, &kCam, -1, &mainStream, &minorStream, 0); },
       "{\"method\":\"set\",\"video\":{\"main\":{\"encode_type\":\"H265\",\"frame_rate\":\"65556\",\"bitrate\":"
       "\"4096\",\"bitrate_type\":\"vbr\",\"resolution\":\"2560%2a1440\",\"quality\":\"4\"},\"minor\":{"
       "\"encode_type\":\"H264\",\"frame_rate\":\"65556\",\"bitrate\":\"512\",\"bitrate_type\":\"vbr\","
       "\"resolution\":\"640%2a360\",\"quality\":\"4\"}}}",
       "Success", [&] { return Model([&] { return cam->GetMainStreamInfo().bitrate == 4096; }); }},
      {"OSD", [&](uint32_t* id) { return ctx->DevReqSetVideoOSDInfo(id, &kCam, 0, 1, &osd, 0); },
       "{\"method\":\"set\",\"OSD\":{\"date\":{\"enabled\":\"on\",\"x_coor\":\"100\",\"y_coor\":\"200\"},\"week\":"
       "{\"enabled\":\"on\",\"x_coor\":\"300\",\"y_coor\":\"400\"},\"font\":{\"display\":\"ntb\",\"size\":\"auto\","
       "\"color_type\":\"auto\",\"color\":\"white\"},\"label_info_1\":{\"x_coor\":\"500\",\"y_coor\":\"600\","
       "\"enabled\":\"on\",\"text\":\"Porch\"}}}",
       "Successfully set OSD information.", [&] {
         return Model([&] { return strcmp(reinterpret_cast<VideoOSDInfo*>(cam->GetSettings()->osdInfo)->labelTexts[0], "Porch") == 0; });
       }},
      // The caller's mode goes out and is kept, not one of the task's own.
      {"screen saver", [&](uint32_t* id) { return ctx->DevReqSetScreenSaver(id, &kCam, 0, 1); },
       "{\"method\":\"set\",\"display\":{\"screensaver\":{\"mode\":\"0\",\"enabled\":\"1\"}}}", "Success",
       [&] { return Model([&] { return cam->GetDisplayWord(IPCDEVICE::DISPLAY_SAVER_MODE) == 0 &&
                                  cam->GetDisplayWord(IPCDEVICE::DISPLAY_SAVER_ENABLED) == 1; }); }},
  };
  for (const Case& c : cases) {
    std::pair<int32_t, std::string> r = Run(c.post);
    EXPECT_EQ(IPC_OK, r.first) << c.name;
    EXPECT_EQ(c.text, r.second) << c.name;
    EXPECT_EQ(c.body, LastBody("cam")) << c.name;
    EXPECT_TRUE(c.stored()) << c.name;
  }
  // The device kept them: a cleared model reads them back.
  Model([&] {
    memset(&cam->GetSettings()->imageSwitchConfig, 0, sizeof(ImageSwitchConfig));
    memset(cam->GetSettings()->osdInfo, 0, sizeof(cam->GetSettings()->osdInfo));
    memset(cam->GetSettings()->mainStreamInfo, 0, sizeof(cam->GetSettings()->mainStreamInfo));
    return 0;
  });
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqGetImageSwitch(id, &kCam, 0); });
  EXPECT_EQ(IPC_OK, r.first);
  EXPECT_EQ("Get image switch configuration successfully.", r.second);
  EXPECT_EQ(1, CamSwitch().flipType);
  EXPECT_EQ(2, CamSwitch().nightVisionMode);
  r = Run([&](uint32_t* id) { return ctx->DevReqGetVideoOSDInfo(id, &kCam, 0, 1, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Get OSD information successfully.", r.second);
  VideoOSDInfo back = Model([&] {
    VideoOSDInfo o;
    memcpy(&o, cam->GetSettings()->osdInfo, sizeof(o));
    return o;
  });
  EXPECT_STREQ("Porch", back.labelTexts[0]);
  EXPECT_EQ(1, back.displayFlagB);
  EXPECT_EQ(300, back.week.xCoor);
  r = Run([&](uint32_t* id) { return ctx->DevReqGetImageOption(id, &kCam, 0, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Get image settings successfully.", r.second);
  ImageOptionInfo option = Model([&] {
    ImageOptionInfo o;
    memcpy(&o, cam->GetSettings()->imageOptions, sizeof(o));
    return o;
  });
  EXPECT_EQ(50, option.luma);
  EXPECT_EQ(2, option.backlight);
  EXPECT_EQ(40, option.wdGain);
  r = Run([&](uint32_t* id) { return ctx->DevReqGetVideoInfo(id, &kCam, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  VideoStreamInfo m = Model([&] { return cam->GetMainStreamInfo(); });
  EXPECT_EQ(2, m.codec);
  EXPECT_STREQ("2560*1440", m.resolution);
  EXPECT_EQ(4096, m.bitrate);
}

TEST_F(ImageSettings, ARecorderChannelsOsdRenamesTheChannelAndItsStreamsGoThroughTheRecorder) {
  const VideoOSDInfo osd = Osd("Gate");
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqSetVideoOSDInfo(id, &kNvr, 1, 1, &osd, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("{\"method\":\"set\",\"OSD\":{\"chn2_date\":{\"enabled\":\"on\",\"x_coor\":\"100\",\"y_coor\":\"200\"},"
            "\"chn2_week\":{\"enabled\":\"on\",\"x_coor\":\"300\",\"y_coor\":\"400\"},\"chn2_font\":{\"display\":"
            "\"ntb\",\"size\":\"auto\",\"color_type\":\"auto\",\"color\":\"white\"},\"chn2_label_info_1\":{\"x_coor\":"
            "\"500\",\"y_coor\":\"600\",\"enabled\":\"on\",\"text\":\"Gate\"}}}",
            LastBody("nvr"));
  // Channel index 1 is the route's chn2: its record, not its neighbour's.
  EXPECT_EQ("Gate", Model([&] { return std::string(nvr->GetChannelList()->FindChannel(1)->GetName()); }));
  EXPECT_EQ("Channel 2-Gate", Model([&] { return std::string(nvr->GetChannelList()->FindChannel(1)->GetDisplayName()); }));
  EXPECT_EQ("", Model([&] { return std::string(nvr->GetChannelList()->FindChannel(0)->GetName()); }));

  // A channel's scene goes into that channel's record, by the recorder's name of it.
  const DeviceRef channel1{kNvrId, IPC_LIST_LOCAL, 0};
  r = Run([&](uint32_t* id) { return ctx->DevReqGetImageOption(id, &channel1, 0, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("{\"method\":\"get\",\"image\":{\"name\":[\"chn1_common\"]}}", LastBody("nvr"));
  EXPECT_EQ(50, Model([&] {
              ImageOptionInfo o;
              memcpy(&o, nvr->GetChannelList()->FindChannel(0)->GetImageOptions(), sizeof(o));
              return o.luma;
            }));
  const VideoStreamInfo mainStream = Stream(1, "1920*1080", 2048), minorStream = Stream(2, "640*360", 256);
  r = Run([&](uint32_t* id) { return ctx->DevReqSetVideoStreamInfo(id, &kNvr, 0, &mainStream, &minorStream, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  // Forwarded to the channel's camera, which names its streams plainly.
  EXPECT_NE(std::string::npos, LastBody("nvr/ch1").find("\"main\":{\"frame_rate\":\"65556\",\"bitrate\":\"2048\""))
      << LastBody("nvr/ch1");
  VideoStreamInfo stored = Model([&] {
    VideoStreamInfo s;
    memcpy(&s, nvr->GetChannelList()->FindChannel(0)->GetMinorStreamInfo(), sizeof(s));
    return s;
  });
  EXPECT_EQ(256, stored.bitrate);
  EXPECT_EQ(2, stored.codec);
}

TEST_F(ImageSettings, FailuresLeaveTheModelAndPostTheirTexts) {
  const ImageSwitchInfo before = CamSwitch();
  // The device refuses the value.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "flip_type"}])"));
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqSetImageSwitch(id, &kCam, 3, 2, 1, 0); });
  EXPECT_EQ(IPC_ERR_SERVER, r.first);
  EXPECT_EQ(before.flipType, CamSwitch().flipType);
  EXPECT_EQ(before.rotateType, CamSwitch().rotateType);
  // An answer without the switch section does not parse: a failure, and
  // the model keeps what it had.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "reply": {"error_code": 0, "image": {}}, "match": "switch"}])"));
  r = Run([&](uint32_t* id) { return ctx->DevReqGetImageSwitch(id, &kCam, 0); });
  EXPECT_EQ(IPC_ERR, r.first);
  EXPECT_EQ("Failed to get image switch configuration.", r.second);
  EXPECT_EQ(before.nightVisionMode, CamSwitch().nightVisionMode);
  // An expired session: one re-login, then the request is built and sent again.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "rotate_type"}])"));
  int sent = Count("cam", "rotate_type");
  r = Run([&](uint32_t* id) { return ctx->DevReqSetImageSwitch(id, &kCam, 2, 0, 1, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(2, Count("cam", "rotate_type") - sent);
  EXPECT_EQ(1, CamSwitch().rotateType);
  const VideoStreamInfo mainStream = Stream(1, "1280*720", 1024), minorStream = Stream(1, "640*360", 256);
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "bitrate"}])"));
  r = Run([&](uint32_t* id) { return ctx->DevReqSetVideoStreamInfo(id, &kCam, -1, &mainStream, &minorStream, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(1024, Model([&] { return cam->GetMainStreamInfo().bitrate; }));
  // A device that left its list.
  const DeviceRef gone{0x50C7BF0000FF, IPC_LIST_LOCAL, -1};
  r = Run([&](uint32_t* id) { return ctx->DevReqSetNightVisionType(id, &gone, 1, 0); });
  EXPECT_EQ(IPC_ERR_NO_DEVICE, r.first);
  EXPECT_EQ("Device not found.", r.second);
  // No answer: the engine's clock moves on until the task's wait (and the
  // request's own time-out) has passed; a move before the request is sent
  // only starts its wait later.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetWideDynamic(&id, &kCam, 0, 10, 0));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: set wide dynamic.", TextOf(m));
  EXPECT_EQ(1, log.Count(id));
}

}  // namespace image_settings_test

namespace image_settings_test {

// The capability readers: the scene-mode list flag through its task, and a
// recorder channel's stream limits and settings from one answer. A camera's
// channel records are no recorder's: they keep what they hold.
TEST_F(ImageSettings, CapabilityReadersFillARecorderChannelOnly) {
  auto channelSwitch = [&] {
    return Model([&] {
      ImageSwitchInfo s;
      memcpy(&s, nvr->GetImageSwitchBlock(1), sizeof(s));
      return s;
    });
  };
  Model([&] {
    ImageSwitchInfo s;
    memcpy(&s, nvr->GetImageSwitchBlock(1), sizeof(s));
    s.flipType = 2;
    memcpy(nvr->GetImageSwitchBlock(1), &s, sizeof(s));
    return 0;
  });
  const DeviceRef channel1{kNvrId, IPC_LIST_LOCAL, 1};
  std::pair<int32_t, std::string> r =
      Run([&](uint32_t* id) { return ctx->DevReqGetImageCapability(id, &channel1, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Get image switch configuration successfully.", r.second);
  EXPECT_NE(std::string::npos, LastBody("nvr").find("chn2_image_list"));
  EXPECT_EQ(1, channelSwitch().listSceneMode);
  EXPECT_EQ(2, channelSwitch().flipType);

  // One answer holds channel 1's limits, settings and resolutions.
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(nvr->GetComm());
  ASSERT_NE(nullptr, ipc);
  RecordQueue* queue = ctx->GetCommOutQueue(1);
  const int commId = ipc->GetVideoCapability(0, queue, DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0));
  ASSERT_GT(commId, 0);
  QZMESSAGE m;
  QZMessageClear(&m);
  ASSERT_EQ(IPC_OK, IPCUtils::WaitForTaskResult(nullptr, (uint32_t)commId, 15000, &m, queue));
  int32_t status = 0;
  EXPECT_EQ(IPC_OK, ctx->PeekVideoCapability(&status, nvr, commId, 0));
  EXPECT_EQ(IPC_OK, ctx->PeekVideoStreams(&status, nvr, commId, 0));
  EXPECT_EQ(0, status);
  VideoCapabilityInfo mainCap, minorCap;
  VideoStreamInfo mainStream;
  Model([&] {
    IPCChannel* c = nvr->GetRoutedChannel(0);
    memcpy(&mainCap, c->GetMainVideoCapability(), sizeof(mainCap));
    memcpy(&minorCap, c->GetMinorVideoCapability(), sizeof(minorCap));
    memcpy(&mainStream, c->GetMainStreamInfo(), sizeof(mainStream));
    return 0;
  });
  EXPECT_EQ(2, mainCap.codecs[1]);
  EXPECT_STREQ("1280*720", mainCap.resolutions[1]);
  EXPECT_EQ(QZWCOMMHLIPC::FrameRateCode(25), mainCap.frameRates[5]);
  EXPECT_EQ(768, mainCap.bitrates[5]);
  EXPECT_STREQ("640*360", minorCap.resolutions[0]);
  EXPECT_EQ(0, minorCap.codecs[1]);
  EXPECT_STREQ("1920*1080", mainStream.resolution);
  EXPECT_EQ(2048, mainStream.bitrate);

  // A failed earlier step fails the read and the channel keeps its record.
  status = -1;
  EXPECT_EQ(IPC_ERR, ctx->PeekVideoCapability(&status, nvr, commId, 1));
  EXPECT_EQ(0, Model([&] { return nvr->GetRoutedChannel(1)->GetMainVideoCapability()[0]; }));

  // A camera's channel is not a recorder's: its record stays.
  Model([&] {
    IPCChannel* c = new IPCChannel();
    c->SetChannelId(0);
    VideoStreamInfo kept = Stream(2, "2560*1440", 4096);
    c->SetMainStreamInfo(&kept);
    return cam->GetChannelList()->Append(c);
  });
  status = 0;
  EXPECT_EQ(IPC_OK, ctx->PeekVideoStreams(&status, cam, 12345, 0));
  EXPECT_EQ(IPC_OK, ctx->PeekVideoCapability(&status, cam, 12345, 0));
  EXPECT_EQ(4096, Model([&] {
              VideoStreamInfo s;
              memcpy(&s, cam->GetRoutedChannel(0)->GetMainStreamInfo(), sizeof(s));
              return s.bitrate;
            }));
}

}  // namespace image_settings_test

namespace image_settings_test {

// The executor requests: one image option and the mains frequency change the
// stand-in's document and the model, and read back; a refused value sends
// nothing; a set the device refused leaves the model.
TEST_F(ImageSettings, ExecutorSetsChangeTheDeviceAndTheModelAndReadBack) {
  auto camOption = [&] {
    return Model([&] {
      ImageOptionInfo o;
      memcpy(&o, cam->GetSettings()->imageOptions, sizeof(o));
      return o;
    });
  };
  auto camHz = [&] {
    return Model([&] {
      FlickerSettingInfo f;
      memcpy(&f, cam->GetSettings()->mainsFrequency, sizeof(f));
      return f;
    });
  };
  ImageOptionInfo options;
  memset(&options, 0, sizeof(options));
  options.sharpness = 70;
  std::pair<int32_t, std::string> r = Run(
      [&](uint32_t* id) { return ctx->DevReqSetImageOption(id, &kCam, &options, IMAGE_OPT_SHARPNESS, 0, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Set image settings successfully.", r.second);
  EXPECT_EQ("{\"method\":\"set\",\"image\":{\"common\":{\"sharpness\":\"70\"}}}", LastBody("cam"));
  EXPECT_EQ(70, camOption().sharpness);
  Model([&] { return memset(cam->GetSettings()->imageOptions, 0, sizeof(ImageOptionInfo)) != nullptr; });
  r = Run([&](uint32_t* id) { return ctx->DevReqGetImageOption(id, &kCam, 0, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(70, camOption().sharpness);

  FlickerSettingInfo hz;
  memset(&hz, 0, sizeof(hz));
  snprintf(hz.flicker, sizeof(hz.flicker), "60Hz");
  hz.sensorFramerate = 30;
  r = Run([&](uint32_t* id) { return ctx->DevReqSetHZ(id, &kCam, &hz); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Success", r.second);
  EXPECT_EQ("{\"method\":\"set\",\"video\":{\"common\":{\"sensor_framerate\":\"30\"}}}", LastBody("cam"));
  EXPECT_EQ(1, Count("cam", "\"flicker\":\"60Hz\""));
  EXPECT_STREQ("60Hz", camHz().flicker);
  Model([&] { return memset(cam->GetSettings()->mainsFrequency, 0, sizeof(FlickerSettingInfo)) != nullptr; });
  r = Run([&](uint32_t* id) { return ctx->DevReqGetHZ(id, &kCam); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_STREQ("60Hz", camHz().flicker);
  EXPECT_EQ(30, camHz().sensorFramerate);

  // The lens mask comes back as the result's value (the caller's channel).
  r = Run([&](uint32_t* id) { return ctx->DevReqSetLensMask(id, &kCam, 1, -1, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetLensMask(&id, &kCam, -1, 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(1, m.iParam1);  // a value result carries the value, not a text slot
  EXPECT_EQ("{\"method\":\"get\",\"lens_mask\":{\"name\":[\"lens_mask_info\"]}}", LastBody("cam"));

  // The privacy cover: the switch and the regions, then read back.
  CoverRegionInfo cover;
  memset(&cover, 0, sizeof(cover));
  cover.enabled = 1;
  cover.regions[0].x = 10;
  cover.regions[0].width = 200;
  // More regions than the record holds are refused, with nothing sent.
  const int32_t bodiesBefore = Count("cam", "add_cover_regions");
  for (int32_t bad : {-1, 5, 9}) {
    cover.count = bad;
    uint32_t refused = 0;
    EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetCoverRegionInfo(&refused, &kCam, &cover)) << bad;
  }
  EXPECT_EQ(bodiesBefore, Count("cam", "add_cover_regions"));
  cover.count = 4;
  r = Run([&](uint32_t* id) { return ctx->DevReqSetCoverRegionInfo(id, &kCam, &cover); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Set privacy mask successfully.", r.second);
  EXPECT_EQ(1, Count("cam", "\"cover\":{\"cover\":{\"enabled\":\"on\"}}"));
  EXPECT_NE(std::string::npos, LastBody("cam").find("\"add_cover_regions\":{\"region_info\":[{\"x_coor\":\"10\","
                                                     "\"y_coor\":\"0\",\"width\":\"200\""));
  auto camCover = [&] {
    return Model([&] {
      CoverRegionInfo c;
      memcpy(&c, cam->GetCoverRegionInfo(), sizeof(c));
      return c;
    });
  };
  EXPECT_EQ(4, camCover().count);
  Model([&] { return memset(cam->GetCoverRegionInfo(), 0, sizeof(CoverRegionInfo)) != nullptr; });
  r = Run([&](uint32_t* id) { return ctx->DevReqGetCoverRegionInfo(id, &kCam); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Get privacy mask settings successfully.", r.second);
  EXPECT_EQ(1, camCover().enabled);

  // A refused value sends nothing.
  const size_t sent = peer->RequestsOf("cam").size();
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetImageOption(&id, &kCam, &options, IMAGE_OPT_KINDS, 0, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetHZ(&id, &kCam, nullptr));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetCoverRegionInfo(&id, &kCam, nullptr));
  EXPECT_EQ(sent, peer->RequestsOf("cam").size());

  // The device refuses: the model keeps what the device holds.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "sharpness"}])"));
  options.sharpness = 20;
  r = Run([&](uint32_t* id) { return ctx->DevReqSetImageOption(id, &kCam, &options, IMAGE_OPT_SHARPNESS, 0, 0); });
  EXPECT_EQ(IPC_ERR_SERVER, r.first);
  EXPECT_EQ("Unknown Error: -40106", r.second);  // the device's code, as for every set
  EXPECT_EQ(70, camOption().sharpness);
}

}  // namespace image_settings_test

namespace image_settings_test {

// The selector only tells the reader what to take from the answer: every
// selector asks the device.
TEST_F(ImageSettings, AnOsdGetAsksTheDeviceWhateverItsSelector) {
  for (int32_t selector : {0, 1}) {
    SCOPED_TRACE(selector);
    const int asked = Count("cam", "\"OSD\"");
    std::pair<int32_t, std::string> r =
        Run([&](uint32_t* id) { return ctx->DevReqGetVideoOSDInfo(id, &kCam, 0, selector, 0); });
    EXPECT_EQ(IPC_OK, r.first) << r.second;
    EXPECT_EQ("Get OSD information successfully.", r.second);
    EXPECT_EQ(asked + 1, Count("cam", "\"OSD\""));
    EXPECT_NE(std::string::npos, LastBody("cam").find("\"method\":\"get\"")) << LastBody("cam");
  }
}

// A recorder's channel OSD as the recorder's document gives it: the font,
// date and week sections of the channel, and the labels as the recorder's
// JSON texts of its "label_info" field (texts URL-encoded). The get names
// the channel's three sections and that field; the channel's record keeps
// each value, a name by its position in the device's list.
TEST_F(ImageSettings, ARecorderChannelsOsdIsReadFromTheRecordersLabelTexts) {
  const int asked = Count("nvr", "\"OSD\"");
  std::pair<int32_t, std::string> r =
      Run([&](uint32_t* id) { return ctx->DevReqGetVideoOSDInfo(id, &kNvr, 0, 2, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Get OSD information successfully.", r.second);
  ASSERT_EQ(asked + 1, Count("nvr", "\"OSD\""));
  const std::string body = LastBody("nvr");
  for (const char* section : {"chn1_font", "chn1_week", "chn1_date", "label_info"}) {
    EXPECT_NE(std::string::npos, body.find(std::string("\"") + section + "\"")) << section << " in " << body;
  }
  EXPECT_EQ(std::string::npos, body.find("chn1_label_info")) << body;
  VideoOSDInfo o = Model([&] {
    VideoOSDInfo v;
    memset(&v, 0, sizeof(v));
    IPCChannel* c = nvr->GetRoutedChannel(0);
    if (c != nullptr) memcpy(&v, c->GetVideoOSDInfo(), sizeof(v));
    return v;
  });
  EXPECT_EQ(1, o.displayFlagT);  // tnb
  EXPECT_EQ(0, o.displayFlagB);
  EXPECT_EQ(0, o.colorType);  // auto
  EXPECT_EQ(1, o.color);      // white
  EXPECT_EQ(0, o.size);       // auto
  EXPECT_EQ(1, o.date.enabled);
  EXPECT_EQ(1, o.week.enabled);
  struct Label {
    int enabled, x, y;
    const char* text;
  } labels[] = {{1, 100, 9000, "Channel 1 camera"}, {0, 5000, 200, "Gate"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(labels[i].enabled, o.labels[i].enabled);
    EXPECT_EQ(labels[i].x, o.labels[i].xCoor);
    EXPECT_EQ(labels[i].y, o.labels[i].yCoor);
    EXPECT_STREQ(labels[i].text, o.labelTexts[i]);
  }
}

// A recorder's channel 2 scene as the recorder's document gives it under
// chn2_common: the get asks the recorder itself for that section, and the
// channel's record keeps each value, a name by its position in the
// device's list.
TEST_F(ImageSettings, ARecorderChannelsSceneKeepsEveryValueOfItsSection) {
  const DeviceRef channel2{kNvrId, IPC_LIST_LOCAL, 1};
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqGetImageOption(id, &channel2, 0, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_NE(std::string::npos, LastBody("nvr").find("\"chn2_common\"")) << LastBody("nvr");
  ImageOptionInfo o = Model([&] {
    ImageOptionInfo v;
    memset(&v, 0, sizeof(v));
    IPCChannel* c = nvr->GetChannelList()->FindChannel(1);
    if (c != nullptr) memcpy(&v, c->GetImageOptions(), sizeof(v));
    return v;
  });
  const struct {
    const char* key;
    int32_t want, got;
  } rows[] = {
      {"luma", 61, o.luma},
      {"contrast", 62, o.contrast},
      {"saturation", 63, o.saturation},
      {"chroma", 64, o.chroma},
      {"sharpness", 65, o.sharpness},
      {"exp_type manual", 1, o.expType},
      {"exp_level -1", 2, o.expLevel},
      {"shutter 1/250", 5, o.shutter},
      {"exp_gain", 400, o.expGain},
      {"inf_type schedule", 1, o.infType},
      {"inf_start_time", 64800, o.infStartTime},
      {"inf_end_time", 21600, o.infEndTime},
      {"inf_sensitivity", 6, o.infSensitivity},
      {"inf_delay", 10, o.infDelay},
      {"backlight wide_dynamic", 2, o.backlight},
      {"wide_dynamic on", 1, o.wideDynamic},
      {"wd_gain", 70, o.wdGain},
      {"wb_type warm", 5, o.wbType},
      {"wb_R_gain", 40, o.wbRGain},
      {"wb_G_gain", 41, o.wbGGain},
      {"wb_B_gain", 42, o.wbBGain},
      {"smartwtl manual", 2, o.smartWtl},
      {"smartwtl_digital_level", 80, o.smartWtlDigitalLevel},
      {"smartir auto_ir_ae", 4, o.smartIr},
      {"smartir_level", 90, o.smartIrLevel},
      {"area_compensation custom", 6, o.areaCompensation},
  };
  for (const auto& row : rows) EXPECT_EQ(row.want, row.got) << row.key;
}

// A channel camera's stream offer asked through the recorder: its
// capability lists are kept as the camera gives them (the codec names as
// 1 H.264 and 2 H.265), and its configuration ranges as the standard frame
// rates (coded, 5 before 4) and bitrates within them.
TEST_F(ImageSettings, AChannelCamerasStreamOfferIsReadThroughTheRecorder) {
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(nvr->GetComm());
  ASSERT_NE(nullptr, ipc);
  RecordQueue* queue = ctx->GetCommOutQueue(1);
  const DeviceRoute channel1 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 1);
  auto answered = [&](int commId) {
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_GE(commId, 0);
    if (commId < 0) return false;
    EXPECT_EQ(IPC_OK, IPCUtils::WaitForTaskResult(nullptr, (uint32_t)commId, 15000, &m, queue));
    EXPECT_EQ(IPC_OK, m.iParam0);
    return m.iParam0 == IPC_OK;
  };
  const size_t before = peer->RequestsOf("nvr/ch1").size();
  int commId = ipc->GetVideoStreamCapability(queue, channel1);
  ASSERT_TRUE(answered(commId));
  VideoCapabilityInfo cap;
  memset(&cap, 0, sizeof(cap));
  EXPECT_EQ(0, ipc->OnGetVideoStreamCapability(commId, &cap, 0, channel1));
  EXPECT_EQ(1, cap.codecs[0]);
  EXPECT_EQ(2, cap.codecs[1]);
  EXPECT_STREQ("1920*1080", cap.resolutions[0]);
  EXPECT_STREQ("1280*720", cap.resolutions[1]);
  EXPECT_STREQ("cbr", cap.bitrateTypes[0]);
  EXPECT_STREQ("vbr", cap.bitrateTypes[1]);
  const int32_t qualities[] = {1, 3, 5};
  const int32_t rates[] = {65537, 65541, 65546, 65561};
  const int64_t bitrates[] = {1024, 2048, 4096};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qualities[i], cap.qualities[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rates[i], cap.frameRates[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bitrates[i], cap.bitrates[i]) << i;

  int passthrough = -1;
  commId = ipc->GetVideoConf(queue, channel1, &passthrough);
  ASSERT_TRUE(answered(commId));
  VideoCapabilityInfo conf;
  memset(&conf, 0, sizeof(conf));
  EXPECT_EQ(0, ipc->OnGetVideoConf(commId, &conf, 0, channel1));
  EXPECT_STREQ("1920*1080", conf.resolutions[0]);
  EXPECT_STREQ("1280*720", conf.resolutions[1]);
  const int standardRates[] = {1, 2, 5, 4, 8, 10, 15, 20, 25};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(65536 + standardRates[i], conf.frameRates[i]) << i;
  const int64_t standardBitrates[] = {256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(standardBitrates[i], conf.bitrates[i]) << i;
  EXPECT_EQ(0, conf.bitrates[9]);
  EXPECT_EQ(before + 2, peer->RequestsOf("nvr/ch1").size());
}

// A recorder channel's streams: the set and the get of channel index 0 go
// the same way, to the channel's camera through the recorder, and the get
// reads back what the set wrote.
TEST_F(ImageSettings, ARecorderChannelsStreamSetAndGetAgree) {
  const VideoStreamInfo mainStream = Stream(2, "2560*1440", 3072), minorStream = Stream(1, "640*360", 384);
  const size_t before = peer->RequestsOf("nvr/ch1").size();
  std::pair<int32_t, std::string> r =
      Run([&](uint32_t* id) { return ctx->DevReqSetVideoStreamInfo(id, &kNvr, 0, &mainStream, &minorStream, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("nvr/ch1");
  ASSERT_EQ(before + 1, seen.size()) << "the set reaches the channel's camera";
  EXPECT_EQ("forward", seen.back().via);
  EXPECT_NE(std::string::npos, seen.back().body.find("\"method\":\"set\"")) << seen.back().body;
  EXPECT_NE(std::string::npos, seen.back().body.find("\"bitrate\":\"3072\"")) << seen.back().body;

  Model([&] {
    VideoStreamInfo none;
    memset(&none, 0, sizeof(none));
    nvr->SetMainStreamInfo(&none);
    nvr->GetChannelList()->FindChannel(0)->SetMainStreamInfo(&none);
    return 0;
  });
  const DeviceRef channel1{kNvrId, IPC_LIST_LOCAL, 0};
  r = Run([&](uint32_t* id) { return ctx->DevReqGetVideoInfo(id, &channel1, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  seen = peer->RequestsOf("nvr/ch1");
  ASSERT_EQ(before + 2, seen.size()) << "the get reaches the channel's camera";
  EXPECT_EQ("forward", seen.back().via);
  EXPECT_NE(std::string::npos, seen.back().body.find("\"method\":\"get\"")) << seen.back().body;
  // Read into the channel's record or the recorder's, the streams are those set.
  EXPECT_TRUE(Model([&] {
    VideoStreamInfo s;
    memcpy(&s, nvr->GetChannelList()->FindChannel(0)->GetMainStreamInfo(), sizeof(s));
    return s.bitrate == 3072 || nvr->GetMainStreamInfo().bitrate == 3072;
  }));
}

}  // namespace image_settings_test

namespace image_settings_test {

// A forced key frame goes to the device as its one command and changes
// nothing in the model; a stream type that fills its record without an end
// is refused before anything is posted.
TEST_F(ImageSettings, AForcedKeyFrameIsAskedOfTheDevice) {
  VideoForceIframeInfo record;
  memset(&record, 0, sizeof(record));
  snprintf(record.streamType, sizeof(record.streamType), "main");
  std::pair<int32_t, std::string> r =
      Run([&](uint32_t* id) { return ctx->DevReqSetVideoForceIframe(id, &kCam, &record, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Success", r.second);
  EXPECT_EQ("{\"method\":\"do\",\"video\":{\"force_iframe\":{\"stream_type\":\"main\"}}}", LastBody("cam"));

  const int sent = Count("cam", "force_iframe");
  memset(record.streamType, 'm', sizeof(record.streamType));
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetVideoForceIframe(&id, &kCam, &record, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetVideoForceIframe(&id, &kCam, nullptr, 0));
  EXPECT_EQ(sent, Count("cam", "force_iframe"));
}

}  // namespace image_settings_test

namespace image_settings_test {

// The camera's image documents as the device keeps them, read into the
// model: every value is the document's, a switch or a name by its position
// in the device's list. The camera is fresh for the test.
class ImageDocumentReadBack : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    own.AddDevice("cam", "camera.json");
    ASSERT_TRUE(own.Start()) << own.Error();
    cam = taskkit::ListServedDevice(ctx.get(), own.Port("cam"), kCam, 0, "Cam-pass-1");
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", "Cam-pass-1", 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  void TearDown() override {
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
    own.Stop();
  }
  kit::DevicePeer own;
  IPCDEVICE* cam = nullptr;
};

TEST_F(ImageDocumentReadBack, EachReaderKeepsTheDocumentsValues) {
  struct Row {
    const char* name;
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    std::function<void(IPCDEVICE*)> check;  // runs under the device-list lock
  } rows[] = {
      {"image switches", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetImageSwitch(id, &kCam, 0); },
       [](IPCDEVICE* d) {
         ImageSwitchInfo s;
         memcpy(&s, &d->GetSettings()->imageSwitchConfig, sizeof(s));
         EXPECT_EQ(1, s.switchMode);  // auto_switch
         EXPECT_EQ(3, s.rotateType);  // off
         EXPECT_EQ(3, s.flipType);    // off
         EXPECT_EQ(1, s.mainSceneMode);  // outdoor
         EXPECT_EQ(3600, s.scheduleStartTime);
         EXPECT_EQ(68400, s.scheduleEndTime);
         EXPECT_EQ(3, s.nightVisionMode);  // auto
         EXPECT_EQ(3, s.wtlIntensityLevel);
         EXPECT_EQ(0, s.clearLicencePlateMode);
       }},
      {"the common scene", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetImageOption(id, &kCam, 0, 0); },
       [](IPCDEVICE* d) {
         ImageOptionInfo o;
         memcpy(&o, d->GetSettings()->imageOptions, sizeof(o));
         EXPECT_EQ(50, o.luma);
         EXPECT_EQ(52, o.contrast);
         EXPECT_EQ(45, o.saturation);
         EXPECT_EQ(55, o.chroma);
         EXPECT_EQ(48, o.sharpness);
         EXPECT_EQ(0, o.expType);   // auto
         EXPECT_EQ(5, o.expLevel);  // "2" of "-3" .. "3"
         EXPECT_EQ(2, o.shutter);   // 1/100
         EXPECT_EQ(320, o.expGain);
         EXPECT_EQ(0, o.infType);
         EXPECT_EQ(6, o.infSensitivity);
         EXPECT_EQ(5, o.infDelay);
         EXPECT_EQ(0, o.backlight);
         EXPECT_EQ(0, o.wideDynamic);
         EXPECT_EQ(50, o.wdGain);
         EXPECT_EQ(6, o.wbType);  // manual
         EXPECT_EQ(61, o.wbRGain);
         EXPECT_EQ(0, o.smartWtl);  // auto_wtl
         EXPECT_EQ(50, o.smartWtlDigitalLevel);
         EXPECT_EQ(3, o.smartIr);  // auto_ir
         EXPECT_EQ(70, o.smartIrLevel);
         EXPECT_EQ(5, o.areaCompensation);  // middle
       }},
      {"streams", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetVideoInfo(id, &kCam, 0); },
       [](IPCDEVICE* d) {
         VideoStreamInfo m = d->GetMainStreamInfo();
         EXPECT_EQ(1, m.codec);  // H264
         EXPECT_STREQ("1920*1080", m.resolution);
         EXPECT_STREQ("cbr", m.bitrateType);
         EXPECT_EQ(3, m.quality);
         EXPECT_EQ(2048, m.bitrate);
       }},
      {"OSD", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetVideoOSDInfo(id, &kCam, 0, 1, 0); },
       [](IPCDEVICE* d) {
         VideoOSDInfo o;
         memcpy(&o, d->GetSettings()->osdInfo, sizeof(o));
         EXPECT_EQ(1, o.displayFlagT);  // tnb
         EXPECT_EQ(0, o.displayFlagB);
         EXPECT_EQ(0, o.colorType);  // auto
         EXPECT_EQ(1, o.color);      // white
         EXPECT_EQ(0, o.size);       // auto
         EXPECT_EQ(1, o.week.enabled);
         EXPECT_EQ(120, o.week.xCoor);
         EXPECT_EQ(40, o.week.yCoor);
         EXPECT_EQ(1, o.date.enabled);
         EXPECT_EQ(1, o.labels[0].enabled);
         EXPECT_EQ(500, o.labels[0].yCoor);
         EXPECT_STREQ("Front door", o.labelTexts[0]);
       }},
      {"multicast of the main stream", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetMulticast(id, &kCam, 0); },
       [](IPCDEVICE* d) {
         MulticastInfo mc;
         memcpy(&mc, d->GetSettings()->multicast[0], sizeof(mc));
         EXPECT_EQ(1, mc.enabled);
         EXPECT_STREQ("239.1.2.3", mc.address);
         EXPECT_EQ(5000, mc.port);
         EXPECT_EQ(0, mc.random);
       }},
  };
  PostEachAndCheck(cam, rows);
}

}  // namespace image_settings_test
