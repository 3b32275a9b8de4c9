// orvex-test-label: tsan
// Target tracking, the people filters and the sensor linkages end to end
// through the started app context against the stand-in camera: the
// tracking switch set and read back, each filter target sent and kept in
// the model, a linkage entry switched, and the ways a task fails (a
// refused value, the device's refusal, a device no longer listed), each
// task with exactly one result and its text.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_capability_table.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/detect_alarm/ipc_detect_track_tasks.h"
#include "tests/engine/tasks/ptz_gallery/gallery_tasks_kit.h"

namespace detect_track_test {

using gallerykit::kCam;
using gallerykit::kCamId;

// The camera fixture of the device task tests, with the code and text of
// a task's one result.
class DetectTrackEndToEnd : public gallerykit::GalleryTasks {
 protected:
  template <typename Get>
  auto Locked(Get get) -> decltype(get(static_cast<IPCDEVICE*>(nullptr))) {
    return taskkit::UnderListLock(ctx.get(), cam, get);
  }
  // The base's post and result, as its code (and text).
  int32_t Run(const std::function<int32_t(uint32_t*)>& post, std::string* text = nullptr) {
    QZMESSAGE m = GalleryTasks::Run(post);
    if (text != nullptr) *text = TextOf(m);
    EXPECT_EQ(1, log.Count(lastId));
    return m.iParam0;
  }
  IPCDEVICE::TargetTrackWords Words() {
    return Locked([](IPCDEVICE* d) { return *d->GetTargetTrackWords(); });
  }
};

TEST_F(DetectTrackEndToEnd, TheTrackingSwitchIsSetAndReadBack) {
  Locked([](IPCDEVICE* d) { return d->GetAICapability()->people_enhance_ver = PEOPLE_FILTER_TARGET_TRACK; });
  std::string text;
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetTargetTrackStatus(id, &kCam, 1, 1); }, &text));
  EXPECT_EQ("Save smart tracking status successfully.", text);
  EXPECT_NE(std::string::npos,
            LastBody().find("\"target_track_info\":{\"enabled\":\"on\",\"people_enabled\":\"on\",\"vehicle_enabled\":\"off\"}"));
  EXPECT_EQ(1, Words().enabled);
  EXPECT_EQ(1, Words().peopleEnabled);
  // The model forgets it; the device's document has it.
  Locked([](IPCDEVICE* d) {
    *d->GetTargetTrackWords() = IPCDEVICE::TargetTrackWords{0, 0, 9};
    return 0;
  });
  // A read's result carries its comm id as its payload, beside its text.
  uint32_t get = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetTargetTrackStatus(&get, &kCam));
  QZMESSAGE m = OneResult(get);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_GT(m.llParam, 0);
  EXPECT_EQ(1, log.Count(get));
  EXPECT_EQ(1, Words().enabled);
  EXPECT_EQ(1, Words().peopleEnabled);
  EXPECT_EQ(0, Words().vehicleEnabled);
  // Without tracking in the AI capability the people filter stays out.
  Locked([](IPCDEVICE* d) { return d->GetAICapability()->people_enhance_ver = 0; });
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetTargetTrackStatus(id, &kCam, 0, 0); }));
  EXPECT_EQ(std::string::npos, LastBody().find("people_enabled"));
  EXPECT_EQ(0, Words().enabled);
  EXPECT_EQ(1, Words().peopleEnabled);
}

TEST_F(DetectTrackEndToEnd, EachPeopleFilterTargetIsSentAndKept) {
  Locked([](IPCDEVICE* d) {
    IPCRegionEntry area = {};
    area.id = 1;
    d->SetDetectionRegions(DETECT_INTRUSION, &area, 1);
    IPCLineRegion line = {};
    line.id = 1;
    d->SetLineCrossingRegions(&line, 1);
    d->GetAICapability()->people_enhance_ver = PEOPLE_FILTER_LINE_CROSSING | PEOPLE_FILTER_INTRUSION;
    return 0;
  });
  struct Row {
    int32_t target;
    const char* sent;
  };
  const Row rows[] = {
      {PEOPLE_FILTER_MOTION, "\"motion_det\":{\"people_enabled\":\"on\"}"},
      {PEOPLE_FILTER_LINE_CROSSING, "\"people_enabled\":\"1\""},
      {PEOPLE_FILTER_INTRUSION, "\"people_enabled\":\"1\""},
      {PEOPLE_FILTER_TARGET_TRACK, "\"target_track_info\":{\"enabled\":\"on\",\"people_enabled\":\"on\"}"},
  };
  for (const Row& row : rows) {
    std::string text;
    ASSERT_EQ(IPC_OK,
              Run([&](uint32_t* id) { return ctx->DevReqSetAIPeopleEnhanceOn(id, row.target, 1, kCam); }, &text))
        << row.target;
    EXPECT_EQ("Success", text);
    EXPECT_NE(std::string::npos, LastBody().find(row.sent)) << row.target << " " << LastBody();
  }
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetMotionPeopleEnabled(); }));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetLineCrossingDetection()->lines[0].tail; }));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetDetectionConfig(DETECT_INTRUSION)->regions[0].tail[0]; }));
  EXPECT_EQ(1, Words().peopleEnabled);
}

TEST_F(DetectTrackEndToEnd, ALinkageEntryIsSwitchedOnTheCameraItself) {
  Locked([](IPCDEVICE* d) {
    QZArrayList<QZWMultiSensorLinkage_s> list;
    for (int32_t n = 1; n <= 2; ++n) {
      QZWMultiSensorLinkage_s* e = new QZWMultiSensorLinkage_s();
      e->entryNumber = n;
      list.Append(e);
    }
    d->SetMultiSensorLinkage(1, &list);
    return 0;
  });
  std::string text;
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetMultiSensorLinkageOn(id, &kCam, 1, 2, 1); }, &text));
  EXPECT_EQ("Success", text);
  EXPECT_NE(std::string::npos,
            LastBody().find("\"multi_sensor_linkage\":{\"panorama_closeup_linkage_2\":{\"enabled\":\"on\"}}"));
  EXPECT_EQ(0, Locked([](IPCDEVICE* d) { return d->GetMultiSensorLinkageList(1)->Get(0)->enabled; }));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetMultiSensorLinkageList(1)->Get(1)->enabled; }));
  // The camera's document has it: both tables read back into the model.
  int commId = Locked([&](IPCDEVICE* d) {
    d->GetModuleSpec(-1)->multi_sensor = 1;
    d->SetLinkageSupportType(IPC_LINKAGE_CLOSEUP | IPC_LINKAGE_STITCHING);
    return dynamic_cast<QZWCOMMHLIPC*>(d->GetComm())->GetMultiSensorLinkage(
        3, ctx->GetCommOutQueue(1), DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1));
  });
  ASSERT_GT(commId, 0);
  QZMESSAGE m;
  ASSERT_EQ(0, IPCUtils::WaitForTaskResult(nullptr, static_cast<uint32_t>(commId), 15000, &m, ctx->GetCommOutQueue(1)));
  int32_t status = -9;
  EXPECT_EQ(IPC_OK, ctx->PeekMultiSensorLinkage(&status, cam, commId));
  EXPECT_EQ(0, status);
  std::string read = Locked([](IPCDEVICE* d) {
    std::string out;
    for (int32_t kind = 1; kind <= 2; ++kind) {
      QZArrayList<QZWMultiSensorLinkage_s>* list = d->GetMultiSensorLinkageList(kind);
      for (int32_t i = 0; i < list->Count(); ++i) {
        const QZWMultiSensorLinkage_s* e = list->Get(i);
        out += std::to_string(kind) + ":" + std::to_string(e->entryNumber) + "=" + std::to_string(e->enabled) + "/" +
               std::to_string(e->linkageSensorCount) + " ";
      }
    }
    return out;
  });
  EXPECT_EQ("1:1=0/2 1:2=1/2 2:1=1/2 ", read);
}

TEST_F(DetectTrackEndToEnd, RefusedValuesFailAndSendNothing) {
  size_t before = Seen();
  std::string text;
  // A target that is no filter, a filter of areas the model does not hold,
  // a linkage entry past the fourth and a third linkage kind.
  EXPECT_EQ(IPC_ERR, Run([&](uint32_t* id) { return ctx->DevReqSetAIPeopleEnhanceOn(id, 64, 1, kCam); }, &text));
  EXPECT_EQ("Failed", text);
  EXPECT_EQ(IPC_ERR, Run([&](uint32_t* id) {
              return ctx->DevReqSetAIPeopleEnhanceOn(id, PEOPLE_FILTER_REGION_EXITING, 1, kCam);
            }));
  EXPECT_EQ(IPC_ERR, Run([&](uint32_t* id) { return ctx->DevReqSetMultiSensorLinkageOn(id, &kCam, 1, 5, 1); }));
  EXPECT_EQ(IPC_ERR, Run([&](uint32_t* id) { return ctx->DevReqSetMultiSensorLinkageOn(id, &kCam, 1, 1, 3); }));
  EXPECT_EQ(before, Seen());
}

TEST_F(DetectTrackEndToEnd, TheDevicesRefusalChangesNothing) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40210, "times": 0, "match": "target_track"}])"));
  std::string text;
  EXPECT_EQ(IPC_ERR_SERVER, Run([&](uint32_t* id) { return ctx->DevReqSetTargetTrackStatus(id, &kCam, 1, 0); }, &text));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(0, Words().enabled);
  EXPECT_EQ(IPC_ERR_SERVER, Run([&](uint32_t* id) { return ctx->DevReqGetTargetTrackStatus(id, &kCam); }));
  EXPECT_EQ(0, Words().enabled);
}

TEST_F(DetectTrackEndToEnd, AnExpiredSessionLogsInOnceAndTheSwitchGoesThrough) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "target_track"}])"));
  size_t before = Seen();
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetTargetTrackStatus(id, &kCam, 1, 0); }));
  EXPECT_EQ(1, Words().enabled);
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
  int sets = 0;
  for (size_t i = before; i < seen.size(); ++i) sets += seen[i].body.find("target_track") != std::string::npos;
  EXPECT_EQ(2, sets);  // the refused one and the one after the login
}

TEST_F(DetectTrackEndToEnd, ADeviceThatLeftItsListIsNotFoundAndNothingIsSent) {
  const IPCDeviceId gone{kCamId + 1, IPC_LIST_LOCAL, -1};
  size_t before = Seen();
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetTargetTrackStatus(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetMultiSensorLinkageOn(&id, &gone, 1, 1, 1));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, Run([&](uint32_t* i) { return ctx->DevReqSetAIPeopleEnhanceOn(i, 1, 1, gone); }));
  EXPECT_EQ(before, Seen());
}

}  // namespace detect_track_test
