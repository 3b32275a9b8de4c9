// orvex-test-label: tsan
// The cloud-storage event requests end to end through the comm core against
// the stand-in cloud's recorded events (fixtures/storage_events.json): the
// count of a day, an hour read page by page along nextTimestamp, the edge
// records read back within their fields as the record layout sizes them,
// and a deletion whose refused entry comes back as failed.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/engine/requests/cloud_services/cloud_service_biz_peer_kit.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudserviceeventspeer {

using bizpeer::kCamera;
// 2026-12-20 00:00 UTC and 2026-12-21 00:00 UTC.
const int64_t kDay = 1797724800000LL;
const int64_t kNextDay = kDay + 86400000LL;
const int64_t kHour = 3600000LL;

class CloudServiceEventsPeerTest : public bizpeer::BizPeerTest {
 protected:
  static void SetUpTestSuite() { StartCloud(cloudpeer::DefaultFixtureWith("storage_events")); }
  // One page of the camera's events from start to end.
  std::vector<QZWCloudStorageEvent_s> Page(int64_t start, int64_t end, int limit, int64_t* next) {
    QZWEventListPage page;
    page.deviceId = kCamera;
    page.startTimestamp = start;
    page.endTimestamp = end;
    page.limit = limit;
    int id = service_->GetEventListByPage(page, nullptr, &q_.q);
    EXPECT_EQ(0, Result(service_.get(), id));
    std::vector<QZWCloudStorageEvent_s> records(QZW_EVENT_BATCH_MAX);
    int count = -1;
    EXPECT_EQ(0, service_->OnGetEventListByPage(records.data(), QZW_EVENT_BATCH_MAX, &count, next, id));
    records.resize(count > 0 ? count : 0);
    return records;
  }
};

TEST_F(CloudServiceEventsPeerTest, ADaysCountAndAnHourPageByPage) {
  int id = service_->GetEventCountOfDate(kCamera, 0, "2026-12-20", nullptr, &q_.q);
  ASSERT_EQ(0, Result(service_.get(), id));
  int count = -1;
  EXPECT_EQ(0, service_->OnGetEventCountOfDate(&count, id));
  EXPECT_EQ(600, count);
  // One event every 144 s: 25 in the first hour, in pages of 10, 10 and 5.
  std::vector<size_t> sizes;
  int64_t from = kDay, next = -1, last = 0;
  for (int guard = 0; guard < 5 && from != 0; ++guard) {
    std::vector<QZWCloudStorageEvent_s> page = Page(from, kDay + kHour - 1, 10, &next);
    sizes.push_back(page.size());
    for (const QZWCloudStorageEvent_s& e : page) {
      EXPECT_GT(e.timestamp, last);
      last = e.timestamp;
      EXPECT_EQ(1048576, e.fileSize);
      EXPECT_EQ(12, e.duration);
      EXPECT_EQ(2, e.eventType);
      EXPECT_EQ(0, strncmp(e.baseUrl, "https://storage.cloud.test/ev/door/", 35)) << e.baseUrl;
    }
    from = next;
  }
  EXPECT_EQ((std::vector<size_t>{10, 10, 5}), sizes);
  EXPECT_EQ(kDay + 24 * 144000LL, last);
}

TEST_F(CloudServiceEventsPeerTest, EdgeRecordsComeBackWithinTheirFieldsAndARefusedDeletionIsNamed) {
  int64_t next = -1;
  std::vector<QZWCloudStorageEvent_s> edge = Page(kNextDay + kHour, kNextDay + 4 * kHour, 10, &next);
  ASSERT_EQ(3u, edge.size());
  EXPECT_EQ(0, next);
  // At the room less one: kept whole; over it: cut to the room less one.
  EXPECT_EQ(QZW_EVENT_BASE_URL_BYTES - 1, strlen(edge[0].baseUrl));
  EXPECT_EQ(QZW_EVENT_SNAPSHOT_URL_BYTES - 1, strlen(edge[0].snapshotUrl));
  EXPECT_EQ(QZW_EVENT_KEY_BYTES - 1, strlen(edge[0].encryptionKey));
  EXPECT_EQ(3221225472LL, edge[0].fileSize);
  EXPECT_EQ(64, edge[0].eventType);
  EXPECT_EQ(QZW_EVENT_BASE_URL_BYTES - 1, strlen(edge[1].baseUrl));
  EXPECT_EQ(QZW_EVENT_SNAPSHOT_URL_BYTES - 1, strlen(edge[1].snapshotUrl));
  EXPECT_EQ(QZW_EVENT_KEY_BYTES - 1, strlen(edge[1].encryptionKey));
  EXPECT_EQ(0, edge[1].fileSize);
  EXPECT_EQ(2048, edge[2].fileSize);
  // The three deleted in one batch from the second position of a list: the
  // one the cloud keeps comes back as failed, the others are gone.
  const int64_t stamps[] = {kDay, edge[0].timestamp, edge[1].timestamp, edge[2].timestamp};
  int id = service_->DeleteEvents(kCamera, 0, stamps, 1, 3, &q_.q);
  ASSERT_EQ(0, Result(service_.get(), id));
  char failed[4][QZW_EVENT_STAMP_TEXT_BYTES] = {};
  int count = -1;
  EXPECT_EQ(0, service_->OnDeleteEvents(failed, 4, &count, id));
  ASSERT_EQ(1, count);
  EXPECT_EQ(std::to_string(edge[2].timestamp), failed[0]);
  std::vector<QZWCloudStorageEvent_s> left = Page(kNextDay + kHour, kNextDay + 4 * kHour, 10, &next);
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(edge[2].timestamp, left[0].timestamp);
}

}  // namespace cloudserviceeventspeer
