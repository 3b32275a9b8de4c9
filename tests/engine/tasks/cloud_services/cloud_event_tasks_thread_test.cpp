// orvex-test-label: tsan
// The cloud-storage event tasks end to end through the app context against
// the stand-in cloud's recorded events (fixtures/storage_events.json),
// signed in as the cloud road does it: a day read in 24 hourly windows page
// by page into the channel's list in time order, a failing hour giving the
// day its code, and deletions in batches of 100 that take out of the list
// what the cloud deleted and keep what it refused.
#include <gtest/gtest.h>
#include "engine/context/cloud_service_context.h"

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/tasks/cloud_services/ipc_cloud_event_tasks.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudeventtasks {

const char kCamera[] = "8000000000000000000000000000000000000001";
const char kRecorder[] = "8000000000000000000000000000000000000002";
// 2026-12-20 00:00 UTC.
const int64_t kDay = 1797724800000LL;
const int64_t kDayMs = 86400000LL;

class CloudEventTasks : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("storage_events"))); }
  QZMESSAGE LoadDay(const char* device, int32_t channel, int64_t day) {
    uint32_t id = 0;
    return Final(ctx->CloudReqGetEventListOneDay(&id, device, channel, day, day + kDayMs - 1), id, 60000);
  }
  std::vector<QZWCloudStorageEvent_s> Listed(const char* device, int32_t channel) {
    std::vector<QZWCloudStorageEvent_s> out;
    Store()->CopyEventList(&out, device, channel);
    return out;
  }
  QZMESSAGE Delete(const char* device, int32_t channel, const std::vector<int64_t>& stamps) {
    uint32_t id = 0;
    return Final(ctx->CloudReqDeleteCloudEvents(&id, device, channel, stamps.data(), (int32_t)stamps.size()), id,
                 60000);
  }
};

TEST_F(CloudEventTasks, ADayIsReadInHourlyPagesIntoTheChannelsListInTimeOrder) {
  QZMESSAGE m = LoadDay(kCamera, 0, kDay);
  EXPECT_EQ(m.iParam0, 0);
  std::vector<QZWCloudStorageEvent_s> events = Listed(kCamera, 0);
  // One event every 144 s: 25 an hour, in pages of 10, 10 and 5.
  ASSERT_EQ(events.size(), 600u);
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].timestamp, kDay + (int64_t)i * 144000) << i;
  // Signed in without a business token: each hour meets the expiry once
  // and renews it; the pages the cloud answered are three an hour.
  size_t answered = 0;
  for (const kit::CloudRequest& r : RequestsOf("getEventListByPage")) {
    EXPECT_EQ(r.BodyValue("limit"), "10");
    EXPECT_EQ(r.BodyValue("deviceId"), kCamera);
    if (r.code == 0) ++answered;
  }
  EXPECT_EQ(answered, 24u * 3u);
  EXPECT_LE(RequestsOf("getBizToken").size(), 24u);
  // Loading the day again starts from an empty list: nothing twice.
  EXPECT_EQ(LoadDay(kCamera, 0, kDay).iParam0, 0);
  EXPECT_EQ(Listed(kCamera, 0).size(), 600u);
}

TEST_F(CloudEventTasks, AFailingHourGivesTheDayItsCode) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getEventListByPage", "nth": 7, "fault": "error",)"
                              R"( "code": -20999}]})"));
  QZMESSAGE m = LoadDay(kRecorder, 1, kDay);
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ((int32_t)m.llParam, -20999);
  // The other hours still came in.
  EXPECT_GT(Listed(kRecorder, 1).size(), 200u);
}

TEST_F(CloudEventTasks, DeletionsGoInBatchesAndTheRefusedStayListed) {
  ASSERT_EQ(LoadDay(kRecorder, 1, kDay).iParam0, 0);
  std::vector<QZWCloudStorageEvent_s> events = Listed(kRecorder, 1);
  ASSERT_EQ(events.size(), 250u);
  std::vector<int64_t> stamps;
  for (const QZWCloudStorageEvent_s& e : events) stamps.push_back(e.timestamp);
  QZMESSAGE m = Delete(kRecorder, 1, stamps);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(m.iParam1 == 1 ? m.llParam : 0, 0);
  std::vector<kit::CloudRequest> batches = RequestsOf("deleteEvents");
  ASSERT_EQ(batches.size(), 3u);
  // Each batch sends its own times from its first one.
  EXPECT_EQ(batches[1].BodyValue("deviceId"), kRecorder);
  EXPECT_NE(batches[1].body.find("\"" + std::to_string(stamps[100]) + "\""), std::string::npos);
  EXPECT_EQ(batches[1].body.find("\"" + std::to_string(stamps[99]) + "\""), std::string::npos);
  EXPECT_TRUE(Listed(kRecorder, 1).empty());
  // The camera's edge day holds one event the cloud keeps: it is reported
  // and stays in the list.
  ASSERT_EQ(LoadDay(kCamera, 0, kDay + kDayMs).iParam0, 0);
  std::vector<int64_t> edge;
  for (const QZWCloudStorageEvent_s& e : Listed(kCamera, 0)) edge.push_back(e.timestamp);
  ASSERT_EQ(edge.size(), 3u);
  m = Delete(kCamera, 0, edge);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(m.llParam, 1);
  std::vector<QZWCloudStorageEvent_s> left = Listed(kCamera, 0);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].timestamp, edge[2]);
}

// One window read through the request function alone, paged at 10 until
// the cloud says no event is left: the window's events land in the
// channel's list oldest first.
struct WindowCase {
  const char* name;
  const char* device;
  int32_t channel;
  int64_t startMs;
  int64_t endMs;
  size_t events;
  int64_t firstMs;
  int64_t lastMs;
  int64_t firstFileSize;
  int32_t firstEventType;
  const char* firstBaseUrl;
};

const WindowCase kWindows[] = {
    {"one event of a second channel", kRecorder, 2, kDay + 43200000LL, kDay + 46800000LL - 1, 1, 1797768000000LL,
     1797768000000LL, 65536, 5, "https://storage.cloud.test/ev/shop2/1.ts"},
    {"the camera's first hour in three pages", kCamera, 0, kDay, kDay + 3600000LL - 1, 25, kDay,
     kDay + 24 * 144000LL, 1048576, 2, "https://storage.cloud.test/ev/door/0001.ts"},
};

TEST_F(CloudEventTasks, AWindowIsReadPageByPageIntoTheChannelsList) {
  for (const WindowCase& c : kWindows) {
    SCOPED_TRACE(c.name);
    uint32_t id = 0;
    ASSERT_EQ(ctx->CloudReqGetEventListByTime(&id, c.device, c.channel, c.startMs, c.endMs), 0);
    // A window's result goes to the waiting queue, where the day that
    // fans out into windows reads it.
    QZMESSAGE m;
    ASSERT_EQ(IPCUtils::WaitForResult(id, 60000, &m, ctx->GetAppOutQueue(1)), 0);
    EXPECT_EQ(m.iParam0, 0);
    std::vector<QZWCloudStorageEvent_s> events = Listed(c.device, c.channel);
    ASSERT_EQ(events.size(), c.events);
    EXPECT_EQ(events.front().timestamp, c.firstMs);
    EXPECT_EQ(events.back().timestamp, c.lastMs);
    EXPECT_EQ(events.front().fileSize, c.firstFileSize);
    EXPECT_EQ(events.front().eventType, c.firstEventType);
    EXPECT_STREQ(events.front().baseUrl, c.firstBaseUrl);
  }
  uint32_t id = 0;
  EXPECT_EQ(ctx->CloudReqGetEventListByTime(&id, nullptr, 0, kDay, kDay + 1), IPC_ERR_ARGUMENT);
}

}  // namespace cloudeventtasks
