// orvex-test-label: tsan
// The cloud-storage tasks over every device, end to end through their
// request functions against the stand-in cloud (fixtures/services.json and
// storage_events.json), signed in as the cloud road does it: the service
// information of every cloud device and channel in batches of at most 64
// requests, and the event counts of a date of the devices with records.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/tasks/cloud_services/ipc_cloud_all_device_tasks.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_services/cloud_all_device_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "vms-libs/util/util_text_copy.h"

namespace cloudalldevicetasks {

using namespace alldevicekit;

// A device no longer bound, and one no longer in the cloud list.
const char kUnbound[] = "8200000000000000000000000000000000000007";
const char kGone[] = "8000000000000000000000000000000000000099";

class CloudAllDeviceTasks : public CloudAllDeviceTest {
 protected:
  // The cloud list loaded and the records listed, the counts of the date
  // are asked: the task's result; *after the list it left.
  QZMESSAGE CountsOfADate(const std::vector<QZWCloudStorageDevsWithEventRecord_s>& records,
                          std::vector<QZWCloudStorageDevsWithEventRecord_s>* after) {
    LoadCloudList();
    EXPECT_EQ(Store()->SetDevsWithEventRecordList(records.data(), (int32_t)records.size(), 0), 0);
    uint32_t id = 0;
    QZMESSAGE m = Final(ctx->CloudReqGetDevsEventRecordNumForDate(&id, "2026-12-20"), id);
    EXPECT_EQ(Store()->CopyDevsWithEventRecordList(after), (int32_t)records.size());
    return m;
  }
};

TEST_F(CloudAllDeviceTasks, TheServicesOfTheCloudDevicesGoToTheContextAfterOneRenewal) {
  ASSERT_NO_FATAL_FAILURE(LoadCloudList());
  QZMESSAGE m = AllServices(IPC_ALL_SERVICE_STORAGE | IPC_ALL_SERVICE_SHARE);
  EXPECT_EQ(m.iParam0, 0);
  // The door camera records to the cloud and is online: both services. The
  // recorder and the yard camera are offline, record nothing (or no version
  // 2) and share nothing: not asked.
  std::map<std::string, int> answered = Asked(true);
  EXPECT_EQ(answered, (std::map<std::string, int>{{std::string(kCamera) + "/0/storage", 1},
                                                  {std::string(kCamera) + "/0/share", 1}}));
  // Signed in without a business token: the batch met the expiry, the
  // token was renewed once and the batch sent once more.
  EXPECT_EQ(RequestsOf("getBizToken").size(), 1u);
  EXPECT_EQ(RequestsOf("getServiceInfo").size(), 4u);
  EXPECT_EQ(StoredState(kCamera, 0, 0), 1);
  EXPECT_EQ(StoredState(kCamera, 0, 1), 1);
  EXPECT_EQ(StoredState(kRecorder, 0, 0), -100);
  EXPECT_EQ(StoredState(kYard, 0, 0), -100);
  // Only the storage service asked for: the camera's storage alone.
  EXPECT_EQ(AllServices(IPC_ALL_SERVICE_STORAGE).iParam0, 0);
  EXPECT_EQ(RequestsOf("getServiceInfo").size(), 6u);
}

TEST_F(CloudAllDeviceTasks, SeventyCamerasAreAskedInBatchesOf64_64And12) {
  ASSERT_NO_FATAL_FAILURE(WarmToken());
  ASSERT_NO_FATAL_FAILURE(AddDevices(Cameras(70, 0, true, true)));
  EXPECT_EQ(AllServices(IPC_ALL_SERVICE_STORAGE | IPC_ALL_SERVICE_SHARE).iParam0, 0);
  std::map<std::string, int> asked = Asked(false);
  ASSERT_EQ(asked.size(), 140u);
  for (const auto& a : asked) EXPECT_EQ(a.second, 1) << a.first;
  EXPECT_EQ(RequestsOf("getBizToken").size(), 1u);
}

TEST_F(CloudAllDeviceTasks, AChannelStorageRequestInTheLastSlotIsSentAgainInTheNextBatch) {
  ASSERT_NO_FATAL_FAILURE(WarmToken());
  // Slots 0..61 for 31 cameras with both services, 62 for a camera that
  // only records, 63 for the recorder's first channel storage request.
  std::vector<OwnDevice> devices = Cameras(31, 0, true, true);
  std::vector<OwnDevice> recordsOnly = Cameras(1, 31, true, false);
  devices.insert(devices.end(), recordsOnly.begin(), recordsOnly.end());
  const std::string recorder = "8400000000000000000000000000000000000001";
  devices.push_back({recorder, IPC_KIND_RECORDER, 2, true, true});
  ASSERT_NO_FATAL_FAILURE(AddDevices(devices));
  EXPECT_EQ(AllServices(IPC_ALL_SERVICE_STORAGE | IPC_ALL_SERVICE_SHARE).iParam0, 0);
  std::map<std::string, int> asked = Asked(false);
  EXPECT_EQ(asked[recorder + "/0/storage"], 2);
  EXPECT_EQ(asked[recorder + "/0/share"], 1);
  EXPECT_EQ(asked[recorder + "/1/storage"], 1);
  EXPECT_EQ(asked[recorder + "/1/share"], 1);
  EXPECT_EQ(asked[recordsOnly[0].id + "/0/share"], 0);
  EXPECT_EQ(RequestsOf("getServiceInfo").size(), 68u);
}

// A storage answer that fails: the task takes its code, the share answer
// is still stored.
struct FailureCase {
  const char* name;
  const char* fault;
  int32_t cloudCode;
};

const FailureCase kFailures[] = {
    {"a cloud error code", R"("fault": "error", "code": -20999)", -20999},
    // The token is renewed once and the batch sent again; the second
    // expiry is the cloud's answer.
    {"a business-token expiry twice", R"("fault": "biz_expired")", IPCCloudServiceBaseExecutorTask::kBizTokenExpired},
    // Last: the session is gone after it (the cloud's code of a session
    // that ended).
    {"a session expiry", R"("fault": "session_expired")", -20651},
};

TEST_F(CloudAllDeviceTasks, AFailedAnswerGivesTheTaskItsCodeAndTheOthersAreStored) {
  ASSERT_NO_FATAL_FAILURE(LoadCloudList());
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(WarmToken());
    ASSERT_TRUE(cloud.SetFaults(std::string(R"({"rules": [{"path": "/qcss/service/v2/*", "comm": "getServiceInfo", )") +
                                c.fault + R"(, "times": 2}]})"));
    const size_t renewals = RequestsOf("getBizToken").size();
    QZMESSAGE m = AllServices(IPC_ALL_SERVICE_STORAGE | IPC_ALL_SERVICE_SHARE);
    EXPECT_EQ(m.iParam0, IPC_ERR_SERVER);
    EXPECT_EQ((int32_t)m.llParam, c.cloudCode);
    EXPECT_EQ(StoredState(kCamera, 0, 1), 1);
    EXPECT_LE(RequestsOf("getBizToken").size(), renewals + 1);
    ASSERT_TRUE(cloud.ClearFaults());
  }
}

TEST_F(CloudAllDeviceTasks, ATimeOutAndACancelWithdrawWhatIsPending) {
  ASSERT_NO_FATAL_FAILURE(WarmToken());
  ASSERT_NO_FATAL_FAILURE(AddDevices(Cameras(2, 0, true, false)));
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getServiceInfo", "fault": "hold"}]})"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqGetServiceInfoForAllDevice(&id, IPC_ALL_SERVICE_STORAGE, 0), 0);
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("getServiceInfo").size() == 2u; }, 20000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(*log, id, &m, 120));
  EXPECT_EQ(m.iParam0, IPC_ERR_TIMEOUT);
  EXPECT_EQ(log->Count(id), 1);
  EXPECT_TRUE(kit::Eventually([&] { return RecordQueueCount(ctx->GetCommOutQueue(1)) == 0; }, 5000));
  PlatClockSetManual(0);

  ASSERT_EQ(ctx->CloudReqGetServiceInfoForAllDevice(&id, IPC_ALL_SERVICE_STORAGE, 0), 0);
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("getServiceInfo").size() == 4u; }, 20000));
  ASSERT_EQ(ctx->CancelRequest(id), 0);
  m = FinalOf(id, 20000);
  EXPECT_EQ(m.iParam0, IPC_ERR_CANCELLED);
  EXPECT_EQ(MessagesOf(id).size(), 1u);
  EXPECT_TRUE(kit::Eventually([&] { return RecordQueueCount(ctx->GetCommOutQueue(1)) == 0; }, 5000));
}

// ---- event counts of a date ----

TEST_F(CloudAllDeviceTasks, TheEventCountsOfADateGoToTheBoundDevicesWithRecords) {
  std::vector<QZWCloudStorageDevsWithEventRecord_s> after;
  QZMESSAGE m = CountsOfADate(
      {Listed(kCamera, 0, 0), Listed(kRecorder, 1, 0), Listed(kUnbound, 0, 1), Listed(kGone, 0, 0)}, &after);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(m.iParam0, 0);
  // 600 events of the camera that day, 250 of the recorder's channel 1;
  // the unbound device and one no longer in the cloud list are not asked.
  EXPECT_EQ(after[0].eventRecordNum, 600);
  EXPECT_EQ(after[1].eventRecordNum, 250);
  EXPECT_EQ(after[2].eventRecordNum, -1);
  EXPECT_EQ(after[3].eventRecordNum, -1);
  std::vector<kit::CloudRequest> asked = RequestsOf("getEventCountOfDate");
  size_t answered = 0;
  for (const kit::CloudRequest& r : asked) {
    EXPECT_EQ(r.BodyValue("date"), "2026-12-20");
    answered += r.code == 0;
  }
  EXPECT_EQ(answered, 2u);
  // One renewal of the token, one resend.
  EXPECT_EQ(RequestsOf("getBizToken").size(), 1u);
  EXPECT_EQ(asked.size(), 4u);
}

// Entries not asked (one no longer in the cloud list, an unbound one) in
// front of and between the asked ones: each count still reaches its own
// device channel, in the list's order.
TEST_F(CloudAllDeviceTasks, EachCountOfADateReachesItsOwnEntryBehindEntriesNotAsked) {
  const std::vector<QZWCloudStorageDevsWithEventRecord_s> records = {
      Listed(kGone, 0, 0), Listed(kRecorder, 1, 0), Listed(kUnbound, 0, 1), Listed(kCamera, 0, 0)};
  std::vector<QZWCloudStorageDevsWithEventRecord_s> after;
  EXPECT_EQ(CountsOfADate(records, &after).iParam0, 0);
  ASSERT_FALSE(HasFailure());
  const int32_t counts[] = {-1, 250, -1, 600};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(after[i].deviceId, records[i].deviceId) << i;
    EXPECT_EQ(after[i].eventRecordNum, counts[i]) << after[i].deviceId;
  }
}

TEST_F(CloudAllDeviceTasks, TheEventCountOfADateOfASharedChannelGoesUnderItsOwnerShare) {
  ASSERT_NO_FATAL_FAILURE(LoadCloudList());
  // The account received a share of the camera's channel from its owner.
  const char kShareId[] = "is-2001";
  QZWShareInfo_s share;
  memset(&share, 0, sizeof(share));
  UtilCopyText(share.shareId, sizeof(share.shareId), kShareId);
  UtilCopyText(share.deviceId, sizeof(share.deviceId), kCamera);
  UtilCopyText(share.ownerUserName, sizeof(share.ownerUserName), "owner@cloud.test");
  UtilCopyText(share.subDevice, sizeof(share.subDevice), "0");
  ASSERT_EQ(ctx->GetShareListContext()->SetShareList(&share, 1, 0), 0);
  std::vector<QZWCloudStorageDevsWithEventRecord_s> records = {Listed(kCamera, 0, 0), Listed(kRecorder, 1, 0)};
  ASSERT_EQ(Store()->SetDevsWithEventRecordList(records.data(), (int32_t)records.size(), 0), 0);
  uint32_t id = 0;
  EXPECT_EQ(Final(ctx->CloudReqGetDevsEventRecordNumForDate(&id, "2026-12-20"), id).iParam0, 0);
  // device id -> how it was addressed: under the share (its id and the
  // token as the sharer's, no own token) or with the own token.
  std::map<std::string, std::string> addressed;
  for (const kit::CloudRequest& r : RequestsOf("getEventCountOfDate")) {
    if (r.code != 0) continue;
    auto shareId = r.query.find("shareId");
    std::string how = r.query.count("bizToken") != 0 ? "own" : "?";
    if (shareId != r.query.end()) {
      how = "share " + shareId->second + (r.query.count("sharerBizToken") != 0 && r.query.count("bizToken") == 0 ? "" : " ?");
    }
    addressed[r.BodyValue("deviceId")] = how;
  }
  const std::map<std::string, std::string> expected = {{kCamera, std::string("share ") + kShareId},
                                                       {kRecorder, "own"}};
  EXPECT_EQ(addressed, expected);
  std::vector<QZWCloudStorageDevsWithEventRecord_s> after;
  ASSERT_EQ(Store()->CopyDevsWithEventRecordList(&after), 2);
  EXPECT_EQ(after[0].eventRecordNum, 600);
  EXPECT_EQ(after[1].eventRecordNum, 250);
}

TEST_F(CloudAllDeviceTasks, TheEventCountsOfADateOfAnEmptyListAskNothing) {
  uint32_t id = 0;
  EXPECT_EQ(Final(ctx->CloudReqGetDevsEventRecordNumForDate(&id, "2026-12-20"), id).iParam0, 0);
  EXPECT_TRUE(RequestsOf("getEventCountOfDate").empty());
  EXPECT_EQ(ctx->CloudReqGetDevsEventRecordNumForDate(&id, nullptr), IPC_ERR_ARGUMENT);
  EXPECT_EQ(ctx->CloudReqGetDevsEventRecordNumForDate(&id, "2026-12-20T00:00:00"), IPC_ERR_ARGUMENT);
}

}  // namespace cloudalldevicetasks
