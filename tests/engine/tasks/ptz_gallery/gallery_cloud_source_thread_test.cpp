// orvex-test-label: tsan
// The face comparison's alarm source set to the cloud, end to end through
// the started app context signed in to the stand-in cloud, with the
// stand-in camera on the LAN: the camera takes the source, the cloud names
// the comparison type, the camera gives the group of the other list, and
// the cloud's two comparison lists are reloaded into the cloud-service
// context by their own tasks, page by page; one result. A cloud refusal
// ends it with the cloud's code, an unreadable page with IPC_ERR, an
// unanswered request on the engine's clock.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace gallery_cloud_source_test {

const char kCamPassword[] = "Cam-pass-1";
const char kCloudId[] = "8000000000000000000000000000000000000031";
const IPCDeviceId kCam{0x50C7BF000031, IPC_LIST_LOCAL, -1};

class GalleryCloudSource : public loginkit::CloudRoadTest {
 protected:
  static void SetUpTestSuite() {
    CloudRoadTest::SetUpTestSuite();
    camera.Start({{"cam", "camera.json"}});
  }
  static void TearDownTestSuite() {
    camera.Stop();
    CloudRoadTest::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(camera.Started()) << camera.Error();
    ASSERT_TRUE(camera->SetFaults("[]"));
    CloudRoadTest::SetUp();
    ASSERT_EQ(0, Login(loginkit::kUser, loginkit::kPassword, 0).iParam0);
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
    cam = taskkit::LoggedInServedDevice(ctx.get(), *log, camera->Port("cam"), kCam, 0, kCamPassword);
    taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) {
      d->SetCloudDeviceID(kCloudId);
      return 0;
    });
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    CloudRoadTest::TearDown();
  }
  uint32_t SetCloudSource() {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqSetFaceComparisonAlarmSource(&id, &kCam, 1));
    return id;
  }
  std::vector<std::string> VisitorIds(int32_t type) {
    std::vector<QZWVisitor_s> list;
    EXPECT_EQ(0, ctx->GetCloudServiceContext()->GetVisitorListForType(type, &list));
    std::vector<std::string> ids;
    for (const QZWVisitor_s& v : list) ids.push_back(v.visitorId);
    return ids;
  }

  inline static kit::SuitePeer camera;
  IPCDEVICE* cam = nullptr;
};

TEST_F(GalleryCloudSource, TheCloudNamesTheTypeAndBothListsAreReloaded) {
  CloudServiceContext* store = ctx->GetCloudServiceContext();
  ASSERT_NE(nullptr, store);
  // What an earlier load left goes: each list is read anew.
  QZWVisitor_s stale{};
  strcpy(stale.visitorId, "stale");
  ASSERT_EQ(0, store->SetVisitorListForType(0, &stale, 1, 1));

  uint32_t id = SetCloudSource();
  QZMESSAGE m = FinalOf(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(1u, MessagesOf(id).size());
  EXPECT_EQ(1, taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return d->GetFaceComparisonAlarmSource(); }));

  std::vector<kit::CloudRequest> type = RequestsOf("getComparisonType");
  ASSERT_EQ(1u, type.size());
  EXPECT_EQ("/qcss/face/v1/getComparisonType", type[0].path);
  EXPECT_EQ(kCloudId, type[0].BodyValue("deviceId"));
  EXPECT_EQ("0", type[0].BodyValue("channelId"));
  EXPECT_EQ(1, store->GetVisitAlarmConfig().comparisonType);
  // List 1 raises the alarm: the camera is asked for the black group.
  bool askedBlack = false;
  for (const kit::DeviceRequestSeen& r : camera->RequestsOf("cam"))
    askedBlack = askedBlack || taskkit::Has(r.body, "group_info_black_0");
  EXPECT_TRUE(askedBlack);

  // Each list page by page, the next asked with the cursor of the one before.
  std::vector<kit::CloudRequest> pages = RequestsOf("getVisitorListOfComparisonByPage");
  ASSERT_EQ(4u, pages.size());
  const struct {
    const char* type;
    const char* cursor;
  } want[] = {{"1", "0"}, {"1", "s-2"}, {"0", "0"}, {"0", "s-2"}};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ("/qcss/face/v1/getVisitorListOfComparisonByPage", pages[i].path);
    EXPECT_EQ(want[i].type, pages[i].BodyValue("comparisonType"));
    EXPECT_EQ(want[i].cursor, pages[i].BodyValue("sequenceId"));
    EXPECT_EQ("50", pages[i].BodyValue("limit"));
    EXPECT_EQ(kCloudId, pages[i].BodyValue("deviceId"));
  }
  const std::vector<std::string> ids{"vis-1", "vis-2", "vis-3"};
  EXPECT_EQ(ids, VisitorIds(1));
  EXPECT_EQ(ids, VisitorIds(0));
  std::vector<QZWVisitor_s> list;
  ASSERT_EQ(0, store->GetVisitorListForType(1, &list));
  ASSERT_EQ(3u, list.size());
  EXPECT_STREQ("https://face.cloud.test/vis-1.jpg", list[0].faceUrl);
  EXPECT_STREQ("sk-1", list[0].secretKeyId);
  EXPECT_EQ(1, list[0].isWatched);
  EXPECT_EQ(0, list[1].isWatched);
}

TEST_F(GalleryCloudSource, ACloudRefusalOrAnUnreadablePageEndsTheTask) {
  const struct Case {
    const char* faults;
    int32_t code;
    int64_t subCode;
    size_t pages;  // visitor pages asked for before the task ended
  } cases[] = {
      {R"({"rules": [{"comm": "getComparisonType", "fault": "error", "code": -81999}]})", IPC_ERR_SERVER, -81999, 0},
      {R"({"rules": [{"comm": "getVisitorListOfComparisonByPage", "fault": "error", "code": -82001}]})",
       IPC_ERR_SERVER, -82001, 1},
      // A second page that names no next one is not asked for again.
      {R"({"rules": [{"comm": "getVisitorListOfComparisonByPage", "nth": 2, "fault": "status", "status": 200}]})",
       IPC_ERR, 0, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    size_t pages = RequestsOf("getVisitorListOfComparisonByPage").size();
    uint32_t id = SetCloudSource();
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(c.code, m.iParam0) << c.faults;
    EXPECT_EQ(c.subCode, m.llParam) << c.faults;
    EXPECT_EQ(1u, MessagesOf(id).size()) << c.faults;
    EXPECT_EQ(c.pages, RequestsOf("getVisitorListOfComparisonByPage").size() - pages) << c.faults;
  }
}

TEST_F(GalleryCloudSource, AnUnansweredCloudIsTimedOutOnTheEnginesClock) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getComparisonType", "fault": "hold"}]})"));
  PlatClockSetManual(1);
  uint32_t id = SetCloudSource();
  ASSERT_TRUE(kit::Eventually([&] { return !RequestsOf("getComparisonType").empty(); }, 20000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(*log, id, &m, 60));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_TRUE(RequestsOf("getVisitorListOfComparisonByPage").empty());
}

}  // namespace gallery_cloud_source_test
