// orvex-test-label: tsan
// The capability, OSD-capability, ROI and login-lock tasks end to end
// through the started app context against the stand-in device: a set
// changes the device's document and the model, a get reads it back through
// the readers; each task posts exactly one result with its text; a refused
// value, a device error, an expired session (one re-login), no answer (on
// the engine's clock) and a device that left its list.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_detect_records.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/requests/audio_image/qzwcommhlipc_imgset_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/served_pair_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace imgset_tasks_test {

const int64_t kCamId = 0x50C7BF000201;
const int64_t kNvrId = 0x50C7BF000300;
const IPCDeviceId kCam{kCamId, IPC_LIST_LOCAL, -1};
const IPCDeviceId kNvr{kNvrId, IPC_LIST_LOCAL, -1};

class ImgsetTasks : public taskkit::ServedPairEngine {
 protected:
  ImgsetTasks() : ServedPairEngine(kCam, kNvr) {}
  // Logins that carried a password (a challenge carries none).
  int Logins(const char* device) {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf(device))
      n += r.body.find("\"login\":") != std::string::npos && r.body.find("\"password\"") != std::string::npos;
    return n;
  }
  VideoCapabilityInfo CamCapability(bool minor) {
    return Model([&] {
      VideoCapabilityInfo c;
      memcpy(&c, minor ? cam->GetMinorVideoCapability() : cam->GetMainVideoCapability(), sizeof(c));
      return c;
    });
  }
  QZWLoginLock_s CamLock() {
    return Model([&] {
      QZWLoginLock_s l;
      memcpy(&l, cam->GetUnusualDetection(), sizeof(l));
      return l;
    });
  }
  IPCRoiInfo CamRoi() { return Model([&] { return *cam->GetMainROIRegion(); }); }

};

IPCRoiInfo Roi(int32_t enabled, int32_t x, int32_t level) {
  IPCRoiInfo r;
  memset(&r, 0, sizeof(r));
  r.enabled = enabled;
  r.x = x;
  r.y = 20;
  r.width = 300;
  r.height = 400;
  r.level = level;
  return r;
}

// A camera's capability from its stream capability, then, where that is
// refused, from its offered configurations; a recorder's channel from the
// recorder's limits. Then the OSD capability: a camera's, and nothing sent
// for a recorder.
TEST_F(ImgsetTasks, CapabilitiesFillTheModelOfTheirKind) {
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqGetCapability(id, &kCam, -1); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Get video stream information successfully.", r.second);
  VideoCapabilityInfo main = CamCapability(false);
  EXPECT_STREQ("1280*720", main.resolutions[1]);
  EXPECT_EQ(2, main.codecs[1]);
  EXPECT_EQ(4096, main.bitrates[1]);
  EXPECT_STREQ("640*360", CamCapability(true).resolutions[0]);
  EXPECT_EQ(2048, Model([&] { return cam->GetMainStreamInfo().bitrate; }));
  EXPECT_EQ(0, Count("cam", "main_conf"));

  // Firmware without the stream capability: the configurations stand in,
  // H.265 as the module document lists it.
  Model([&] { return cam->GetOwnModuleSpec()->video_codec = 3; });
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40210, "match": "video_capability"}])"));
  r = Run([&](uint32_t* id) { return ctx->DevReqGetCapability(id, &kCam, -1); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  main = CamCapability(false);
  EXPECT_STREQ("2560*1440", main.resolutions[0]);
  EXPECT_EQ(1, main.codecs[0]);
  EXPECT_EQ(2, main.codecs[1]);
  EXPECT_EQ(512, main.bitrates[0]);
  EXPECT_EQ(1, Count("cam", "main_conf"));

  // Neither read: the task fails with its own text, the model stays.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40210, "match": "video_capability"},
      {"device": "cam", "kind": "reply", "reply": {"error_code": 0}, "match": "main_conf"}])"));
  r = Run([&](uint32_t* id) { return ctx->DevReqGetCapability(id, &kCam, -1); });
  EXPECT_EQ(IPC_ERR, r.first);
  EXPECT_EQ("Failed to get video stream information.", r.second);
  EXPECT_STREQ("2560*1440", CamCapability(false).resolutions[0]);

  r = Run([&](uint32_t* id) { return ctx->DevReqGetCapability(id, &kNvr, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_STREQ("1280*720", Model([&] {
                 VideoCapabilityInfo c;
                 memcpy(&c, nvr->GetRoutedChannel(0)->GetMainVideoCapability(), sizeof(c));
                 return std::string(c.resolutions[1]);
               }).c_str());

  Model([&] { return cam->GetCommonModuleSpec()->osd_capability = 1; });
  r = Run([&](uint32_t* id) { return ctx->DevReqGetOsdCapability(id, &kCam, -1); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Success", r.second);
  OSDCapabilityInfo osd = Model([&] {
    OSDCapabilityInfo o;
    memcpy(&o, cam->GetVideoCapability(), sizeof(o));
    return o;
  });
  EXPECT_EQ(3, osd.labelInfoNum);
  EXPECT_EQ(16, osd.labelInfoMaxLength[1]);
  EXPECT_STREQ("48", osd.fontSizes[2]);
  const size_t sent = peer->RequestsOf("nvr").size();
  r = Run([&](uint32_t* id) { return ctx->DevReqGetOsdCapability(id, &kNvr, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(sent, peer->RequestsOf("nvr").size());
}

// Regions of interest: a set sends the switches only when they differ from
// the model's, changes the device's document and the model; a get reads it
// back. A refused switch ends the set before its regions.
TEST_F(ImgsetTasks, RoiSetChangesTheDeviceAndTheModelAndReadsBack) {
  const IPCRoiInfo main = Roi(1, 10, 3), minor = Roi(0, 0, 1);
  std::pair<int32_t, std::string> r =
      Run([&](uint32_t* id) { return ctx->DevReqSetROIRegionInfo(id, &kCam, &main, &minor); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Success", r.second);
  EXPECT_EQ(1, Count("cam", "\"roi_enable\":{\"main_enabled\":\"on\",\"minor_enabled\":\"off\"}"));
  EXPECT_EQ(1, Count("cam", "\"add_ROI_regions\":{\"main_roi\":[{\"x_coor\":\"10\""));
  EXPECT_EQ(10, CamRoi().x);

  Model([&] {
    IPCRoiInfo zero;
    memset(&zero, 0, sizeof(zero));
    cam->SetMainROIRegion(&zero);
    return 0;
  });
  r = Run([&](uint32_t* id) { return ctx->DevReqGetROIRegionInfo(id, &kCam); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  IPCRoiInfo back = CamRoi();
  EXPECT_EQ(1, back.enabled);
  EXPECT_EQ(10, back.x);
  EXPECT_EQ(400, back.height);
  EXPECT_EQ(3, back.level);

  // The switches match the model's: only the regions go out.
  const IPCRoiInfo moved = Roi(1, 55, 2);
  r = Run([&](uint32_t* id) { return ctx->DevReqSetROIRegionInfo(id, &kCam, &moved, &minor); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(1, Count("cam", "roi_enable\":{\"main_enabled"));
  EXPECT_EQ(55, CamRoi().x);

  // A refused switch: no regions are sent and the model keeps its record.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "roi_enable"}])"));
  const IPCRoiInfo off = Roi(0, 77, 2);
  const int regionsBefore = Count("cam", "add_ROI_regions");
  r = Run([&](uint32_t* id) { return ctx->DevReqSetROIRegionInfo(id, &kCam, &off, &minor); });
  EXPECT_EQ(IPC_ERR_SERVER, r.first);
  EXPECT_EQ(regionsBefore, Count("cam", "add_ROI_regions"));
  EXPECT_EQ(55, CamRoi().x);
  EXPECT_EQ(1, CamRoi().enabled);
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetROIRegionInfo(&id, &kCam, nullptr, &minor));

  // A recorder's channel: its camera's regions, then the channel's switch
  // from the recorder's own list, into the channel's record only.
  const IPCDeviceId channel2{kNvrId, IPC_LIST_LOCAL, 1};
  r = Run([&](uint32_t* id) { return ctx->DevReqGetROIRegionInfo(id, &channel2); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  IPCRoiInfo ch = Model([&] { return *nvr->GetRoutedChannel(1)->GetMainROIRegion(); });
  EXPECT_EQ(5, ch.x);
  EXPECT_EQ(4, ch.level);
  EXPECT_EQ(1, ch.enabled);  // the second entry of the recorder's list
  EXPECT_EQ(0, Model([&] { return nvr->GetRoutedChannel(0)->GetMainROIRegion()->x; }));
  EXPECT_EQ(0, Model([&] { return nvr->GetMainROIRegion()->x; }));
}

// The reads on the caller's own run: a motion set the device took is
// stored, a refused one is not; the scene's options read back.
TEST_F(ImgsetTasks, DoReadersStoreWhatTheDeviceTook) {
  MotionDetectionSettings motion = {1, 2, 70, 0, 0};
  int32_t status = -99;
  EXPECT_EQ(IPC_OK, ctx->DoSetMotionDetection(&status, &motion, cam, kCam));
  EXPECT_EQ(0, status);
  EXPECT_EQ(1, Count("cam", "\"digital_sensitivity\":\"70\""));
  EXPECT_EQ(70, Model([&] { return cam->GetMotionDetection()->digitalSensitivity; }));
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "motion_det"}])"));
  motion.digitalSensitivity = 20;
  EXPECT_NE(IPC_OK, ctx->DoSetMotionDetection(&status, &motion, cam, kCam));
  EXPECT_EQ(-40106, status);
  EXPECT_EQ(70, Model([&] { return cam->GetMotionDetection()->digitalSensitivity; }));

  Model([&] { return memset(cam->GetSettings()->imageOptions, 0, sizeof(ImageOptionInfo)) != nullptr; });
  EXPECT_EQ(IPC_OK, ctx->DoGetImageOption(&status, 0, 0, cam, kCam));
  EXPECT_EQ(0, status);
  EXPECT_NE(0, Model([&] {
              ImageOptionInfo o;
              memcpy(&o, cam->GetSettings()->imageOptions, sizeof(o));
              return o.luma;
            }));
}

// The login lock: a set changes the device's document and leaves the model;
// the get reads it into the model. Device error, expired session, time-out
// and a device that left its list.
TEST_F(ImgsetTasks, LoginLockSetReadsBackAndFailuresPostTheirTexts) {
  const QZWLoginLock_s lock = {0, 7};
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqSetUnusualDetection(id, &kCam, &lock); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Success", r.second);
  EXPECT_EQ(1, Count("cam", "\"login_error\":{\"enabled\":\"off\",\"max_num_err\":\"7\"}"));
  EXPECT_EQ(0, CamLock().maxErrors);  // a set leaves the model
  r = Run([&](uint32_t* id) { return ctx->DevReqGetUnusualDetection(id, &kCam); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(0, CamLock().enabled);
  EXPECT_EQ(7, CamLock().maxErrors);

  // The device refuses the get: the model keeps what it holds.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "login_error"}])"));
  Model([&] {
    const QZWLoginLock_s kept = {1, 4};
    cam->SetUnusualDetection(&kept);
    return 0;
  });
  r = Run([&](uint32_t* id) { return ctx->DevReqGetUnusualDetection(id, &kCam); });
  EXPECT_EQ(IPC_ERR_SERVER, r.first);
  EXPECT_EQ(4, CamLock().maxErrors);

  // An expired session: one re-login, the same request again, success.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "login_error"}])"));
  const int logins = Logins("cam");
  r = Run([&](uint32_t* id) { return ctx->DevReqGetUnusualDetection(id, &kCam); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(logins + 1, Logins("cam"));
  EXPECT_EQ(7, CamLock().maxErrors);

  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetUnusualDetection(&id, &kCam, nullptr));
  const IPCDeviceId gone{0x50C7BF0002FF, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetUnusualDetection(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetCapability(&id, &gone, -1));
  const IPCRoiInfo any = Roi(0, 0, 1);
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetROIRegionInfo(&id, &gone, &any, &any));

  // No answer: the engine's clock moves on until the command's wait has
  // passed; one time-out result with the task's text.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  PlatClockSetManual(1);
  ASSERT_EQ(IPC_OK, ctx->DevReqGetCapability(&id, &kCam, -1));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 60));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: get video stream information.", TextOf(m));
  EXPECT_EQ(1, log.Count(id));

  // The device leaves its list while its task waits: the task ends
  // cancelled with one result.
  ASSERT_EQ(IPC_OK, ctx->DevReqGetUnusualDetection(&id, &kCam));
  Model([&] {
    cam->SetListOnline(-1, IPC_LIST_LOCAL);
    return 0;
  });
  m = OneResult(id);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
}

// Answers of result 0 that the direct parsers cannot read: the task fails
// and the model keeps what it held (daylight saving, a log page), and a
// download without its address is no success.
TEST_F(ImgsetTasks, AnAnswerThatDoesNotReadFailsTheTask) {
  QZWDstConfig_s kept;
  memset(&kept, 0, sizeof(kept));
  kept.savings = 45;
  Model([&] {
    cam->SetDSTInfo(&kept);
    return 0;
  });
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "reply": {"error_code": 0, "system": {}},
      "times": 0}])"));
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqGetDSTInfo(id, &kCam); });
  EXPECT_EQ(IPC_ERR, r.first);
  EXPECT_EQ("Failed", r.second);
  EXPECT_EQ(45, Model([&] {
              QZWDstConfig_s d;
              memcpy(&d, cam->GetDSTInfo(), sizeof(d));
              return d.savings;
            }));

  QZWLogPage_s page;
  memset(&page, 0, sizeof(page));
  const QZWLogQuery_s query = {100, 200, 1, 8, 0};
  memcpy(page.caller, &query, sizeof(query));
  Model([&] { return memset(cam->GetDeviceLog(), 0x11, sizeof(QZWLogPage_s)) != nullptr; });
  r = Run([&](uint32_t* id) { return ctx->DevReqGetDeviceLog(id, &kCam, &page); });
  EXPECT_EQ(IPC_ERR, r.first);
  EXPECT_EQ(0x11, Model([&] { return cam->GetDeviceLog()[0]; }));

  char url[QZW_LOG_URL_SIZE] = "";
  r = Run([&](uint32_t* id) { return ctx->DevReqDownloadLog(id, &kCam, 100, 200, 1, url); });
  EXPECT_EQ(IPC_ERR, r.first);
  EXPECT_STREQ("", url);

  // The time zone's set answer carries nothing to read: result 0 is success.
  ASSERT_TRUE(peer->SetFaults("[]"));
  r = Run([&](uint32_t* id) { return ctx->DevReqSetTimeZone(id, &kCam, "Europe/Paris", "UTC+01:00"); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
}

}  // namespace imgset_tasks_test

namespace imgset_tasks_test {

// A recorder channel's privacy cover: the recorder answers for its channel,
// the regions and then the switch from its own cover list, into the
// channel's record only.
TEST_F(ImgsetTasks, ARecorderAnswersForItsChannelsCover) {
  const IPCDeviceId channel2{kNvrId, IPC_LIST_LOCAL, 1};
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqGetCoverRegionInfo(id, &channel2); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  CoverRegionInfo cover = Model([&] {
    CoverRegionInfo c;
    memcpy(&c, nvr->GetRoutedChannel(1)->GetCoverRegionInfo(), sizeof(c));
    return c;
  });
  EXPECT_EQ(1, cover.enabled);  // the second entry of the recorder's list
  EXPECT_EQ(2, cover.count);
  EXPECT_EQ(10, cover.regions[0].x);
  EXPECT_EQ(200, cover.regions[0].height);
  EXPECT_EQ(400, cover.regions[1].x);
  EXPECT_EQ(0, Model([&] {
              CoverRegionInfo c;
              memcpy(&c, nvr->GetRoutedChannel(0)->GetCoverRegionInfo(), sizeof(c));
              return c.count;
            }));
}

}  // namespace imgset_tasks_test
