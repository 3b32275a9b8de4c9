// orvex-test-label: tsan
// The push plans of a camera's channels, end to end through the started
// app context against the stand-in device: twenty channels go out in three
// batches of eight, eight and four, each stored once the device took it; a
// refused second batch leaves the first stored and ends the task with the
// device's refusal and its text; no answer ends it on the engine's clock; a refused item
// count and a device that left its list post no task. Each task posts one
// result with its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/tasks/detect_alarm/alarm_e2e_kit.h"
#include "tests/kit/eventually.h"

namespace alarm_push_plan_test {

const int64_t kCamId = 0x50C7BF0000A1;
const IPCDeviceId kCam{kCamId, IPC_LIST_LOCAL, -1};
const int kChannels = 20;

class PushPlanEndToEnd : public alarmkit::CameraSuite {
 protected:
  void SetUp() override {
    StartCamera(kCam);
    for (int i = 0; i < kChannels; ++i) {
      indexes[i] = i;
      enabled[i] = i % 2;
      counts[i] = 1;
      // Each channel's window starts at its own hour: the stored plan names
      // the channel it came from.
      plans[i * IPC_PLAN_PERIODS] = QZWPlan_s{i, 0, 23, 0, 1};
    }
  }
  // The push plan sets the device received since SetUp: their section counts.
  std::vector<int> Batches() {
    std::vector<int> out;
    for (const std::string& b : BodiesWith("\"msg_push_plan\"")) {
      int sections = 0;
      for (size_t at = b.find("_msg_push_plan\":{"); at != std::string::npos; at = b.find("_msg_push_plan\":{", at + 1)) {
        ++sections;
      }
      out.push_back(sections);
    }
    return out;
  }
  // The device's own plan (a camera keeps one): its first window's start.
  int StoredStart() {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    int v = cam->GetDeviceConfig()->msgPushPlan[0].startHour;
    list->Unlock();
    return v;
  }
  uint32_t Post() {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqSetMessagePushPlans(&id, &kCam, enabled, plans, counts, indexes, kChannels));
    return id;
  }

  int32_t indexes[kChannels] = {};
  int32_t enabled[kChannels] = {};
  int32_t counts[kChannels] = {};
  QZWPlan_s plans[kChannels * IPC_PLAN_PERIODS] = {};
};

TEST_F(PushPlanEndToEnd, TwentyChannelsGoInBatchesOfEightEachStored) {
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Set the notificiation alarming switch successfully.", TextOf(m));
  EXPECT_EQ((std::vector<int>{8, 8, 4}), Batches());
  EXPECT_EQ(19, StoredStart());
  EXPECT_NE(std::string::npos, LastBody().find("\"chn20_msg_push_plan\":{\"enabled\":\"on\",\"push_plan_1\":"
                                                     "\"1900-2300%2c1\"}"));
}

// Full plans are seven fields a channel: four channels a request.
// One channel's plan alone takes the same road as a list of them.
TEST_F(PushPlanEndToEnd, OneChannelsPlanIsSentAndStored) {
  // A plan record is its six windows, the first in use.
  QZWPlan_s plan[IPC_PLAN_PERIODS] = {};
  plan[0] = QZWPlan_s{7, 30, 19, 0, 1};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetMessagePushPlan(&id, &kCam, 1, plan, 1, 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Set the notificiation alarming switch successfully.", TextOf(m));
  EXPECT_EQ(std::vector<int>{1}, Batches());
  std::vector<std::string> sets = BodiesWith("\"msg_push_plan\"");
  ASSERT_EQ(1u, sets.size());
  EXPECT_NE(std::string::npos, sets[0].find("\"chn1_msg_push_plan\":{")) << sets[0];
  EXPECT_NE(std::string::npos, sets[0].find("\"enabled\":\"on\"")) << sets[0];
  EXPECT_EQ(7, StoredStart());
}

TEST_F(PushPlanEndToEnd, FullPlansGoFourChannelsARequest) {
  for (int i = 0; i < kChannels; ++i) {
    counts[i] = IPC_PLAN_PERIODS;
    for (int j = 0; j < IPC_PLAN_PERIODS; ++j) plans[i * IPC_PLAN_PERIODS + j] = QZWPlan_s{i, j, 23, 59, 1};
  }
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ((std::vector<int>{4, 4, 4, 4, 4}), Batches());
  EXPECT_EQ(19, StoredStart());
}

TEST_F(PushPlanEndToEnd, ARefusedSecondBatchKeepsTheFirstAndFails) {
  ASSERT_TRUE(peer->SetFaults(
      R"([{"device": "cam", "kind": "code", "code": -1, "nth": 2, "match": "msg_push_plan"}])"));
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  // A device's refusal carries the device's own text.
  EXPECT_EQ("Operation failed. Please try again later.", TextOf(m));
  EXPECT_EQ((std::vector<int>{8, 8}), Batches());
  EXPECT_EQ(7, StoredStart());
}

TEST_F(PushPlanEndToEnd, NoAnswerEndsTheTaskOnTheEnginesClock) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0, "match": "msg_push_plan"}])"));
  PlatClockSetManual(1);
  uint32_t id = Post();
  EXPECT_TRUE(kit::Eventually([&] { return Batches().size() == 1; }, 10000));
  RunClockUntilResult(id);
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: set notificiation alarming switch.", TextOf(m));
  EXPECT_EQ(0, StoredStart());
}

TEST_F(PushPlanEndToEnd, RefusedCountsAndAGoneDevicePostNothing) {
  uint32_t id = 0;
  counts[3] = IPC_PLAN_PERIODS + 1;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMessagePushPlans(&id, &kCam, enabled, plans, counts, indexes, kChannels));
  counts[3] = 1;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMessagePushPlans(&id, &kCam, enabled, plans, counts, indexes, 257));
  IPCDeviceId gone{kCamId + 1, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetMessagePushPlans(&id, &gone, enabled, plans, counts, indexes, kChannels));
  EXPECT_TRUE(Batches().empty());
}

}  // namespace alarm_push_plan_test
