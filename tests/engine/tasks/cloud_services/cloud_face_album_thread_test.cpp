// orvex-test-label: tsan
// The face-album composite end to end through the app context signed in to
// the stand-in cloud (fixtures/visitors.json on the face-album service),
// with the stand-in camera on the LAN: the comparison type from the cloud,
// the face group of that list from the camera into the device record, and
// both comparison lists from the cloud into the cloud-service context, each
// read back through the context's copy-outs and compared with the rows the
// stand-ins serve. A camera that is not listed gets the type only; a cloud
// error, an unreadable answer, a business-token expiry, a session expiry, a
// time-out and a cancel each end the task with its one result.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_gallery_records.h"
#include "platform/plat_clock.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace cloudfacealbum {

const char kCamPassword[] = "Cam-pass-1";
// The cloud's two cameras with a face album (visitors.json): the first
// raises its alarm on list 1 (black), the second, on channel 1, on list 0.
const char kBlackCam[] = "8000000000000000000000000000000000000001";
const char kWhiteCam[] = "8000000000000000000000000000000000000002";
const IPCDeviceId kCam{0x50C7BF000049, IPC_LIST_LOCAL, -1};

class CloudFaceAlbum : public servicetaskkit::CloudServiceTaskTest {
 protected:
  static void SetUpTestSuite() {
    CloudServiceTaskTest::SetUpTestSuite();
    camera.Start({{"cam", "camera.json"}});
  }
  static void TearDownTestSuite() {
    camera.Stop();
    CloudServiceTaskTest::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(camera.Started()) << camera.Error();
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("visitors")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
    cam = taskkit::LoggedInServedDevice(ctx.get(), *log, camera->Port("cam"), kCam, 0, kCamPassword);
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    CloudServiceTaskTest::TearDown();
  }
  uint32_t Post(const char* cloudId, const IPCDeviceId& device) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->CloudReqGetCloudFaceAlbumComparisonInfo(&id, cloudId, &device));
    return id;
  }
  std::vector<std::string> VisitorIds(int32_t type) {
    std::vector<QZWVisitor_s> list;
    EXPECT_EQ(0, Store()->GetVisitorListForType(type, &list));
    std::vector<std::string> ids;
    for (const QZWVisitor_s& v : list) ids.push_back(v.visitorId);
    return ids;
  }
  void Stale() {
    QZWVisitor_s stale{};
    strcpy(stale.visitorId, "stale");
    ASSERT_EQ(0, Store()->SetVisitorListForType(0, &stale, 1, 1));
    ASSERT_EQ(0, Store()->SetVisitorListForType(1, &stale, 1, 1));
    ASSERT_EQ(0, Store()->SetVisitAlarmComparisonType(7));
  }
  QZWFaceGroupInfo_s Group() {
    QZWFaceGroupInfo_s g{};
    taskkit::UnderListLock(ctx.get(), cam, [&](IPCDEVICE* d) {
      memcpy(&g, d->GetSettings()->faceComparison.settings, sizeof(g));
      return 0;
    });
    return g;
  }
  size_t CameraAsked(const char* group) {
    size_t n = 0;
    for (const kit::DeviceRequestSeen& r : camera->RequestsOf("cam")) n += taskkit::Has(r.body, group) ? 1 : 0;
    return n;
  }

  inline static kit::SuitePeer camera;
  IPCDEVICE* cam = nullptr;
};

std::vector<std::string> Ids(const char* prefix, int count) {
  std::vector<std::string> out;
  char id[16];
  for (int i = 1; i <= count; ++i) {
    snprintf(id, sizeof(id), "%s%03d", prefix, i);
    out.push_back(id);
  }
  return out;
}

// Each row: the camera, what the cloud's comparison type is, the group the
// camera is asked for and what its module document holds for it, and the
// lists the cloud keeps for that camera.
TEST_F(CloudFaceAlbum, TheTypeTheGroupAndBothListsAreReadBack) {
  const struct Case {
    const char* cloudId;
    int32_t channel;  // of the device id; the cloud is asked with 0 for -1
    const char* cloudChannel;
    int32_t type;
    const char* group;
    QZWFaceGroupInfo_s want;
    std::vector<std::string> black, white;
    std::vector<std::string> cursors;  // of the list pages, in order
  } cases[] = {
      {kBlackCam, -1, "0", 1, "group_info_black_0", {"watch", 85, 1, 1, 0, 0, 0, 1}, Ids("blk-", 55), Ids("wht-", 3),
       {"1:0", "1:blk-050", "0:0"}},
      {kWhiteCam, 1, "1", 0, "group_info_white", {"staff", 80, 1, 0, 0, 0, 0, 0}, Ids("fa2-b", 52), Ids("fa2-w", 2),
       {"1:0", "1:fa2-b050", "0:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cloudId);
    ASSERT_NO_FATAL_FAILURE(Stale());
    const size_t pages = RequestsOf("getVisitorListOfComparisonByPage").size();
    const size_t types = RequestsOf("getComparisonType").size();
    const size_t asked = CameraAsked(c.group);
    IPCDeviceId device = kCam;
    device.iChannel = c.channel;
    const uint32_t id = Post(c.cloudId, device);
    const QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(IPC_OK, m.iParam0);
    EXPECT_EQ(1u, MessagesOf(id).size());

    std::vector<kit::CloudRequest> type = RequestsOf("getComparisonType");
    ASSERT_EQ(types + 1, type.size());
    EXPECT_EQ("/qcss/face/v1/getComparisonType", type.back().path);
    EXPECT_EQ(c.cloudId, type.back().BodyValue("deviceId"));
    EXPECT_EQ(c.cloudChannel, type.back().BodyValue("channelId"));
    EXPECT_EQ(c.type, Store()->GetVisitAlarmConfig().comparisonType);

    EXPECT_EQ(asked + 1, CameraAsked(c.group));
    const QZWFaceGroupInfo_s g = Group();
    EXPECT_STREQ(c.want.groupName, g.groupName);
    EXPECT_EQ(c.want.confidence, g.confidence);
    EXPECT_EQ(c.want.recordEnabled, g.recordEnabled);
    EXPECT_EQ(c.want.msgPushEnabled, g.msgPushEnabled);
    EXPECT_EQ(c.want.alarmType, g.alarmType);

    // List 1 first, then list 0, page by page from the cursor "0" on the
    // face-album service.
    std::vector<kit::CloudRequest> seen = RequestsOf("getVisitorListOfComparisonByPage");
    ASSERT_EQ(pages + c.cursors.size(), seen.size());
    for (size_t i = 0; i < c.cursors.size(); ++i) {
      const kit::CloudRequest& r = seen[pages + i];
      EXPECT_EQ("/qcss/face/v1/getVisitorListOfComparisonByPage", r.path);
      EXPECT_EQ(c.cursors[i], r.BodyValue("comparisonType") + ":" + r.BodyValue("sequenceId"));
      EXPECT_EQ("50", r.BodyValue("limit"));
      EXPECT_EQ(c.cloudId, r.BodyValue("deviceId"));
      EXPECT_EQ(c.cloudChannel, r.BodyValue("channelId"));
    }
    EXPECT_EQ(c.black, VisitorIds(1));
    EXPECT_EQ(c.white, VisitorIds(0));
  }
  // The six fields of a visitor as the cloud gave them: one of the first
  // camera's list 1, and one of the second's whose entry names no lists.
  const struct Row {
    const char* cloudId;
    int32_t channel;
    size_t count, index;
    QZWVisitor_s want;
  } rows[] = {
      {kBlackCam, -1, 55, 1,
       {"blk-002", "Visitor blk-002", "https://faces.cloud.test/blk-002.jpg.enc", "sk-blk-002", 0, "1"}},
      {kWhiteCam, 1, 52, 51,
       {"fa2-b052", "Black list fa2-b052, no lists named", "https://faces.cloud.test/fa2-b052.jpg.enc", "sk-fa2-b052",
        1, ""}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want.visitorId);
    IPCDeviceId device = kCam;
    device.iChannel = r.channel;
    FinalOf(Post(r.cloudId, device));
    std::vector<QZWVisitor_s> list;
    ASSERT_EQ(0, Store()->GetVisitorListForType(1, &list));
    ASSERT_EQ(r.count, list.size());
    const QZWVisitor_s& v = list[r.index];
    EXPECT_STREQ(r.want.visitorId, v.visitorId);
    EXPECT_STREQ(r.want.comment, v.comment);
    EXPECT_STREQ(r.want.faceUrl, v.faceUrl);
    EXPECT_STREQ(r.want.secretKeyId, v.secretKeyId);
    EXPECT_EQ(r.want.isWatched, v.isWatched);
    EXPECT_STREQ(r.want.comparisonList, v.comparisonList);
  }
}

TEST_F(CloudFaceAlbum, ACameraNotListedGetsTheTypeOnly) {
  ASSERT_NO_FATAL_FAILURE(Stale());
  const size_t pages = RequestsOf("getVisitorListOfComparisonByPage").size();
  const size_t asked = camera->RequestsOf("cam").size();
  const IPCDeviceId absent{0x50C7BF0000FF, IPC_LIST_LOCAL, -1};
  const uint32_t id = Post(kBlackCam, absent);
  EXPECT_EQ(IPC_OK, FinalOf(id).iParam0);
  EXPECT_EQ(1u, MessagesOf(id).size());
  EXPECT_EQ(1, Store()->GetVisitAlarmConfig().comparisonType);
  EXPECT_EQ(asked, camera->RequestsOf("cam").size());
  EXPECT_EQ(pages, RequestsOf("getVisitorListOfComparisonByPage").size());
  uint32_t none = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqGetCloudFaceAlbumComparisonInfo(&none, nullptr, &kCam));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqGetCloudFaceAlbumComparisonInfo(&none, "", &kCam));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqGetCloudFaceAlbumComparisonInfo(&none, kBlackCam, nullptr));
}

TEST_F(CloudFaceAlbum, AFailedStepEndsTheTaskWithItsCode) {
  const struct Case {
    const char* faults;
    int32_t code;
    int64_t subCode;
    size_t tokens;  // business-token requests of the task
    size_t types;   // comparison-type requests of the task
    size_t pages;   // list pages asked for
  } cases[] = {
      {R"({"rules": [{"comm": "getComparisonType", "fault": "error", "code": -81999}]})", IPC_ERR_SERVER, -81999, 0,
       1, 0},
      // An answer that is no reply of the cloud's at all.
      {R"({"rules": [{"comm": "getComparisonType", "fault": "status", "status": 200}]})", IPC_ERR, 0, 0, 1, 0},
      // One renewal, one resend, and the task goes on.
      {R"({"rules": [{"comm": "getComparisonType", "nth": 1, "fault": "biz_expired", "code": -81700}]})", IPC_OK, 0,
       1, 2, 3},
      // Expired again after the renewal: the cloud's code.
      {R"({"rules": [{"comm": "getComparisonType", "fault": "biz_expired", "code": -81700}]})", IPC_ERR_SERVER,
       -81700, 1, 2, 0},
      // A list that fails ends the composite before the other list.
      {R"({"rules": [{"comm": "getVisitorListOfComparisonByPage", "fault": "error", "code": -82001}]})",
       IPC_ERR_SERVER, -82001, 0, 1, 1},
      // The account's session gone (last: it stays gone): its code, no
      // renewal of the business token.
      {R"({"rules": [{"comm": "getComparisonType", "fault": "session_expired"}]})", IPC_ERR_SERVER, -20651, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    // A live business token for each row: a row before may have left it revoked.
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    const size_t tokens = RequestsOf("getBizToken").size();
    const size_t types = RequestsOf("getComparisonType").size();
    const size_t pages = RequestsOf("getVisitorListOfComparisonByPage").size();
    const uint32_t id = Post(kBlackCam, kCam);
    const QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(c.code, m.iParam0);
    EXPECT_EQ(c.subCode, m.llParam);
    EXPECT_EQ(1u, MessagesOf(id).size());
    EXPECT_EQ(c.tokens, RequestsOf("getBizToken").size() - tokens);
    EXPECT_EQ(c.types, RequestsOf("getComparisonType").size() - types);
    EXPECT_EQ(c.pages, RequestsOf("getVisitorListOfComparisonByPage").size() - pages);
    ASSERT_TRUE(cloud.ClearFaults());
  }
}

// An answer that never comes: a cancel while a list is read, or the
// lifetime on the test's clock while the type is asked, each ends the task
// with one result, and the list task it waited for is withdrawn with it.
TEST_F(CloudFaceAlbum, ACancelOrATimeOutEndsTheTaskWithOneResult) {
  const struct Case {
    const char* name;
    const char* faults;
    const char* held;
    bool cancel;
    int32_t result;
  } cases[] = {
      {"cancel", R"({"rules": [{"comm": "getVisitorListOfComparisonByPage", "fault": "hold", "ms": 60000}]})",
       "getVisitorListOfComparisonByPage", true, IPC_ERR_CANCELLED},
      {"time-out", R"({"rules": [{"comm": "getComparisonType", "fault": "hold", "ms": 60000}]})", "getComparisonType",
       false, IPC_ERR_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    PlatClockSetManual(1);
    const size_t held = RequestsOf(c.held).size();
    const uint32_t id = Post(kBlackCam, kCam);
    ASSERT_TRUE(kit::Eventually([&] { return RequestsOf(c.held).size() == held + 1; }, 20000));
    QZMESSAGE m;
    if (c.cancel) {
      ASSERT_EQ(0, ctx->CancelExecutorTask(id));
      m = FinalOf(id);
    } else {
      ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(*log, id, &m, 60));
    }
    EXPECT_EQ(c.result, m.iParam0);
    EXPECT_EQ(1u, MessagesOf(id).size());
    // Nothing runs on: no other list is asked for once the clock goes on.
    const size_t pages = RequestsOf("getVisitorListOfComparisonByPage").size();
    PlatClockAdvanceMs(20000);
    PlatClockSetManual(0);
    ASSERT_TRUE(cloud.ClearFaults());
    EXPECT_EQ(pages, RequestsOf("getVisitorListOfComparisonByPage").size());
  }
}

}  // namespace cloudfacealbum
