// orvex-test-label: tsan
// The ring-history tasks end to end through the app context against the
// stand-in cloud's ring service (fixtures/histories.json): the history read
// page by page into the cloud-service context, the count of a date and the
// ring alarm as payloads, a deletion that takes off only the rings the
// cloud confirmed, the clean-up, and a cloud error, a business-token expiry,
// a session expiry, a time-out and a cancel each ending every ring task with
// its one result.
#include <gtest/gtest.h>
#include "engine/context/cloud_service_context.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_failure_rows.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudringtasks {

const char kDoorbell[] = "8000000000000000000000000000000000000003";
// 2026-12-20 00:00 UTC and the day after.
const int64_t kDay = 1797724800000LL;
const int64_t kNextDay = kDay + 86400000LL;

class CloudRingTasks : public servicefailurekit::CloudServiceFailureTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("histories")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
  QZMESSAGE LoadRings() {
    uint32_t id = 0;
    return Final(ctx->CloudReqGetRingHistoryList(&id, kDoorbell, 0, kDay, kNextDay), id);
  }
  std::vector<int64_t> Stamps() {
    std::vector<QZWRingLog_s> rings;
    Store()->CopyRingHistoryList(&rings);
    std::vector<int64_t> out;
    for (const QZWRingLog_s& r : rings) out.push_back(r.timestamp);
    return out;
  }
};

TEST_F(CloudRingTasks, TheHistoryIsReadPageByPageInAnswerOrder) {
  const QZMESSAGE m = LoadRings();
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<kit::CloudRequest> pages = RequestsOf("getHistoryListByPage");
  ASSERT_EQ(3u, pages.size());
  EXPECT_EQ("/biz/ring/v1/getHistoryListByPage", pages[0].path);
  EXPECT_EQ(std::to_string(kDay), pages[0].BodyValue("startTimestamp"));
  EXPECT_EQ("20", pages[0].BodyValue("limit"));
  // Each next page starts at the time the answer before named.
  EXPECT_NE(pages[0].BodyValue("startTimestamp"), pages[1].BodyValue("startTimestamp"));
  std::vector<int64_t> stamps = Stamps();
  ASSERT_EQ(41u, stamps.size());
  EXPECT_EQ(1797728400000LL, stamps[0]);
  for (size_t i = 1; i < stamps.size(); ++i) EXPECT_LT(stamps[i - 1], stamps[i]) << i;
  // A second read starts from an empty list.
  LoadRings();
  EXPECT_EQ(41u, Stamps().size());
}

TEST_F(CloudRingTasks, TheCountAndTheAlarmArePayloads) {
  const struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    int64_t payload;
  } cases[] = {
      {"count of a day",
       [&](uint32_t* id) { return ctx->CloudReqGetRingHistoryCountOfDate(id, kDoorbell, 0, "20261220"); }, 41},
      {"alarm on", [&](uint32_t* id) { return ctx->CloudReqGetRingAlarmConfig(id, kDoorbell, 0); }, 1},
  };
  for (const Case& c : cases) {
    uint32_t id = 0;
    const QZMESSAGE m = Final(c.post(&id), id);
    EXPECT_EQ(IPC_OK, m.iParam0) << c.name;
    EXPECT_EQ(c.payload, m.llParam) << c.name;
  }
  uint32_t id = 0;
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqModifyRingAlarmConfig(&id, kDoorbell, 0, 0), id).iParam0);
  EXPECT_EQ("false", RequestsOf("modifyAlarmConfig").back().BodyValue("isEnabled"));
}

TEST_F(CloudRingTasks, ADeletionTakesOffOnlyWhatTheCloudConfirmed) {
  LoadRings();
  // The cloud keeps 1797728430000 (a failed entry of its answer).
  const int64_t chosen[] = {1797728400000LL, 1797728430000LL};
  uint32_t id = 0;
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqDeleteRingHistoryList(&id, kDoorbell, 0, 2, chosen), id).iParam0);
  std::vector<int64_t> left = Stamps();
  EXPECT_EQ(40u, left.size());
  EXPECT_EQ(1797728430000LL, left[0]);
  // Refused by the cloud: the local list stays as it was.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "deleteHistoryList", "fault": "error", "code": -81999}]})"));
  const QZMESSAGE refused = Final(ctx->CloudReqDeleteRingHistoryList(&id, kDoorbell, 0, 1, &left[1]), id);
  EXPECT_NE(IPC_OK, refused.iParam0);
  EXPECT_EQ(-81999, refused.llParam);
  EXPECT_EQ(40u, Stamps().size());
  ASSERT_TRUE(cloud.ClearFaults());
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqCleanAllRingHistoryList(&id, kDoorbell, 0), id).iParam0);
  EXPECT_TRUE(Stamps().empty());
  // Arguments a deletion cannot send: nothing posted.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqDeleteRingHistoryList(&id, kDoorbell, 0, 0, chosen));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqDeleteRingHistoryList(&id, kDoorbell, 0, 1, nullptr));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqGetRingHistoryList(&id, nullptr, 0, kDay, kNextDay));
}

TEST_F(CloudRingTasks, AnExpiryBetweenPagesIsRenewedAndThePageSentAgain) {
  ExpectExpiryBetweenPagesResumed({{"the history", "getHistoryListByPage",
                                    [&](uint32_t* id) { return ctx->CloudReqGetRingHistoryList(id, kDoorbell, 0, kDay, kNextDay); },
                                    3, 41, [&] { return Stamps().size(); }}});
}


// Every ring task over the failure rows: a cloud error, a business-token
// expiry (one renewal, one resend), a session expiry, a cancel and a
// time-out each end it with its one result, and no ring is left listed.
class CloudRingFailures : public CloudRingTasks {
 protected:
  std::vector<servicefailurekit::FailureTask> Tasks() {
    static const int64_t kRing[] = {1797728400000LL};
    const std::function<bool()> clean = [this] { return Stamps().empty(); };
    return {
        {"the history", "getHistoryListByPage",
         [=](uint32_t* id) { return ctx->CloudReqGetRingHistoryList(id, kDoorbell, 0, kDay, kNextDay); }, clean},
        {"the count of a day", "getHistoryCountOfDate",
         [=](uint32_t* id) { return ctx->CloudReqGetRingHistoryCountOfDate(id, kDoorbell, 0, "20261220"); }, clean},
        {"a deletion", "deleteHistoryList",
         [=](uint32_t* id) { return ctx->CloudReqDeleteRingHistoryList(id, kDoorbell, 0, 1, kRing); }, clean},
        {"the clean-up", "cleanAllHistoryList",
         [=](uint32_t* id) { return ctx->CloudReqCleanAllRingHistoryList(id, kDoorbell, 0); }, clean},
        {"the alarm", "getAlarmConfig", [=](uint32_t* id) { return ctx->CloudReqGetRingAlarmConfig(id, kDoorbell, 0); },
         clean},
        {"the alarm's switch", "modifyAlarmConfig",
         [=](uint32_t* id) { return ctx->CloudReqModifyRingAlarmConfig(id, kDoorbell, 0, 0); }, clean},
    };
  }
};

TEST_F(CloudRingFailures, ARefusalEndsEachTaskWithItsCodeAndStoresNothing) { ExpectAnsweredFailures(Tasks()); }

TEST_F(CloudRingFailures, ACancelOrATimeOutEndsEachTaskWithOneResult) { ExpectUnansweredFailures(Tasks()); }

}  // namespace cloudringtasks
