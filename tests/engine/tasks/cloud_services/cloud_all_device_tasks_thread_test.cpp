// orvex-test-label: tsan
// The cloud-storage tasks over every device, end to end through their
// request functions against the stand-in cloud (fixtures/services.json and
// storage_events.json), signed in as the cloud road does it: the service
// information of every cloud device and channel in batches of at most 64
// requests, and the event counts of a date of the devices with records.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/cloud_services/ipc_cloud_all_device_tasks.h"
#include "engine/tasks/cloud_services/ipc_cloud_record_devices_task.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "vms-libs/util/util_text_copy.h"

namespace cloudalldevicetasks {

const char kCamera[] = "8000000000000000000000000000000000000001";
const char kRecorder[] = "8000000000000000000000000000000000000002";
const char kYard[] = "8000000000000000000000000000000000000003";

// The service routes and the recorded events; a test's own devices are
// answered by each service's "otherwise" reply, and a test may give its own
// route of the no longer bound devices.
std::string Fixture(const char* unbindRoute = nullptr) {
  return servicetaskkit::ServicesWithEvents([unbindRoute](cJSON* root) {
    cJSON* routes = cJSON_GetObjectItem(root, "bizRoutes");
    for (const char* path : {"qcss/service/v2/getServiceInfo", "qvss/service/v1/getServiceInfo"}) {
      cJSON* route = cJSON_GetObjectItem(routes, path);
      if (route != nullptr) cJSON_AddItemToObject(route, "otherwise", cJSON_Parse(R"({"state": "unpaid"})"));
    }
    if (unbindRoute != nullptr) {
      cJSON_ReplaceItemInObject(routes, "qcss/service/v1/getUnbindDeviceListByPage", cJSON_Parse(unbindRoute));
    }
  });
}

// A device of the test's own, in the cloud list.
struct OwnDevice {
  std::string id;
  int32_t kind;      // IPC_KIND_CAMERA or IPC_KIND_RECORDER
  int32_t channels;  // recorder channels, 0 for a single camera
  bool storage;      // records to the cloud, version 2
  bool online;
};

class CloudAllDeviceTasks : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSignedIn(Fixture())); }
  void TearDown() override {
    PlatClockSetManual(0);
    servicetaskkit::CloudServiceTaskTest::TearDown();
  }
  // The account's cloud list, loaded as the shell loads it (its result
  // comes on internal-appout).
  void LoadCloudList() {
    uint32_t id = 0;
    ASSERT_EQ(ctx->CloudReqGetDeviceListFromCloud(&id, 0), 0);
    QZMESSAGE m;
    ASSERT_TRUE(
        kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, &m, ctx->GetAppOutQueue(1)) == 0; }, 40000));
    ASSERT_EQ(m.iParam0, 0);
    // The door camera records to the cloud, version 2, as its module
    // document would say once read.
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    ASSERT_EQ(lists->Lock(), 0);
    IPCDEVICE* door = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, kCamera);
    if (door != nullptr) UtilCopyText(door->GetOwnModuleSpec()->cloud_storage_version, MODULE_SPEC_TEXT_SIZE, "2.0");
    lists->Unlock();
    ASSERT_NE(door, nullptr);
  }
  void AddDevices(const std::vector<OwnDevice>& devices) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    ASSERT_EQ(lists->Lock(), 0);
    int64_t key = 0x830000000000LL + lists->GetDeviceList()->Count();
    for (const OwnDevice& o : devices) {
      IPCDEVICE* d = new IPCDEVICE();
      d->SetDeviceID(key++);
      d->SetCloudDeviceID(o.id.c_str());
      d->SetDeviceType(o.kind);
      d->SetListOnline(o.online ? 1 : 0, IPC_LIST_CLOUD);
      if (o.storage) UtilCopyText(d->GetOwnModuleSpec()->cloud_storage_version, MODULE_SPEC_TEXT_SIZE, "2.0");
      for (int32_t c = 0; c < o.channels; ++c) {
        IPCChannel* channel = new IPCChannel();
        channel->SetChannelId(c);
        d->GetChannelList()->Append(channel);
      }
      EXPECT_EQ(lists->GetDeviceList()->Append(d), 0);
    }
    lists->Unlock();
  }
  static std::vector<OwnDevice> Cameras(int n, int from, bool storage, bool online) {
    std::vector<OwnDevice> out;
    for (int i = from; i < from + n; ++i) {
      char id[48];
      snprintf(id, sizeof(id), "83000000000000000000000000000000000%05d", i);
      out.push_back({id, IPC_KIND_CAMERA, 0, storage, online});
    }
    return out;
  }
  QZMESSAGE AllServices(int32_t flags) {
    uint32_t id = 0;
    return Final(ctx->CloudReqGetServiceInfoForAllDevice(&id, flags, 0), id, 60000);
  }
  // (device id, channel, service path) -> how often it was asked and answered.
  std::map<std::string, int> Asked(bool answeredOnly) {
    std::map<std::string, int> out;
    for (const kit::CloudRequest& r : RequestsOf("getServiceInfo")) {
      if (answeredOnly && r.code != 0) continue;
      const std::string kind = r.path.find("/qcss/") == 0 ? "storage" : "share";
      ++out[r.BodyValue("deviceId") + "/" + r.BodyValue("channelId") + "/" + kind];
    }
    return out;
  }
  int32_t StoredState(const char* device, int32_t channel, int32_t kind) {
    QZWCloudServiceInfo_s info = {};
    int64_t remain = 0, end = 0;
    int32_t present = 0;
    if (Store()->GetChannelServiceInfo(&info, &remain, &end, &present, device, channel, kind) != 0 || present == 0) {
      return -100;
    }
    return info.state;
  }
  // The business token first, so that the batches are the task's own.
  void WarmToken() {
    uint32_t id = 0;
    ASSERT_EQ(Final(ctx->CloudReqCheckProbation(&id, kCamera, 0), id).iParam0, 0);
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

QZWCloudStorageDevsWithEventRecord_s Listed(const char* device, int32_t channel, int32_t unbound) {
  QZWCloudStorageDevsWithEventRecord_s r = {};
  UtilCopyText(r.deviceId, sizeof(r.deviceId), device);
  r.channelId = channel;
  r.eventRecordNum = -1;
  r.unbound = unbound;
  return r;
}

TEST_F(CloudAllDeviceTasks, TheEventCountsOfADateGoToTheBoundDevicesWithRecords) {
  ASSERT_NO_FATAL_FAILURE(LoadCloudList());
  const char kUnbound[] = "8200000000000000000000000000000000000007";
  const char kGone[] = "8000000000000000000000000000000000000099";
  std::vector<QZWCloudStorageDevsWithEventRecord_s> records = {
      Listed(kCamera, 0, 0), Listed(kRecorder, 1, 0), Listed(kUnbound, 0, 1), Listed(kGone, 0, 0)};
  ASSERT_EQ(Store()->SetDevsWithEventRecordList(records.data(), (int32_t)records.size(), 0), 0);
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqGetDevsEventRecordNumForDate(&id, "2026-12-20"), id);
  EXPECT_EQ(m.iParam0, 0);
  std::vector<QZWCloudStorageDevsWithEventRecord_s> after;
  ASSERT_EQ(Store()->CopyDevsWithEventRecordList(&after), 4);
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

TEST_F(CloudAllDeviceTasks, TheEventCountsOfADateOfAnEmptyListAskNothing) {
  uint32_t id = 0;
  EXPECT_EQ(Final(ctx->CloudReqGetDevsEventRecordNumForDate(&id, "2026-12-20"), id).iParam0, 0);
  EXPECT_TRUE(RequestsOf("getEventCountOfDate").empty());
  EXPECT_EQ(ctx->CloudReqGetDevsEventRecordNumForDate(&id, nullptr), IPC_ERR_ARGUMENT);
  EXPECT_EQ(ctx->CloudReqGetDevsEventRecordNumForDate(&id, "2026-12-20T00:00:00"), IPC_ERR_ARGUMENT);
}

// ---- the devices with recordings ----

const char kOldSeven[] = "8200000000000000000000000000000000000007";

TEST_F(CloudAllDeviceTasks, TheDevicesWithRecordingsAreTheOwnAndTheNoLongerBoundWithAnEvent) {
  ASSERT_NO_FATAL_FAILURE(LoadCloudList());
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqGetAllDevsForCloudStorageRecord(&id, 0), id, 60000);
  EXPECT_EQ(m.iParam0, 0);
  // 45 no longer bound devices in pages of 20, 20 and 5.
  std::vector<std::string> starts;
  for (const kit::CloudRequest& r : RequestsOf("getUnbindDeviceListByPage")) {
    EXPECT_EQ(r.BodyValue("limit"), "20");
    if (r.code == 0) starts.push_back(r.BodyValue("start"));
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "20", "40"}));
  // Each of them and the door camera asked for its latest event.
  size_t probes = 0;
  for (const kit::CloudRequest& r : RequestsOf("getEventListByPage")) {
    EXPECT_EQ(r.BodyValue("limit"), "1");
    probes += r.code == 0;
  }
  EXPECT_EQ(probes, 46u);
  std::vector<QZWCloudStorageDevsWithEventRecord_s> listed;
  ASSERT_EQ(Store()->CopyDevsWithEventRecordList(&listed), 2);
  EXPECT_EQ(Store()->GetDevsWithEventRecordState(), 1);
  std::map<std::string, QZWCloudStorageDevsWithEventRecord_s> byId;
  for (const auto& r : listed) byId[r.deviceId] = r;
  ASSERT_EQ(byId.count(kOldSeven), 1u);
  EXPECT_EQ(byId[kOldSeven].unbound, 1);
  EXPECT_EQ(byId[kOldSeven].channelId, 0);
  EXPECT_STREQ(byId[kOldSeven].deviceType, "RORIR.IPCAM");
  EXPECT_STREQ(byId[kOldSeven].alias, "old-007");
  EXPECT_EQ(byId[kOldSeven].eventRecordNum, -1);
  ASSERT_EQ(byId.count(kCamera), 1u);
  EXPECT_EQ(byId[kCamera].unbound, 0);
  EXPECT_STREQ(byId[kCamera].deviceType, "RORIR.IPCAM");
  // The unbound device is known from here on, online in the transient list,
  // its device id its MAC (0A:0B:0C:0D:00:06).
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  IPCDEVICE* old = lists->FindDeviceByText(nullptr, IPC_LIST_ALL, 0, kOldSeven);
  const bool found = old != nullptr;
  const int32_t online = found ? old->GetListOnline(IPC_LIST_TRANSIENT_B) : -1;
  const int64_t key = found ? old->GetDeviceID() : -1;
  const std::string alias = found ? old->GetAlias() : "";
  lists->Unlock();
  ASSERT_TRUE(found);
  EXPECT_EQ(online, 1);
  EXPECT_EQ(key, 0x0A0B0C0D0006LL);
  EXPECT_EQ(alias, "old-007");
  // The counts of a date then go to the bound one only.
  EXPECT_EQ(Final(ctx->CloudReqGetDevsEventRecordNumForDate(&id, "2026-12-20"), id).iParam0, 0);
  ASSERT_EQ(Store()->CopyDevsWithEventRecordList(&listed), 2);
  for (const auto& r : listed) EXPECT_EQ(r.eventRecordNum, r.unbound ? -1 : 600) << r.deviceId;
  // A second run starts from an empty list and adds no second device.
  EXPECT_EQ(Final(ctx->CloudReqGetAllDevsForCloudStorageRecord(&id, 0), id, 60000).iParam0, 0);
  EXPECT_EQ(Store()->CopyDevsWithEventRecordList(&listed), 2);
  ASSERT_EQ(lists->Lock(), 0);
  int same = 0;
  for (int32_t i = 0; i < lists->GetDeviceList()->Count(); ++i)
    same += strcmp(lists->GetDeviceList()->Get(i)->GetCloudDeviceID(), kOldSeven) == 0;
  lists->Unlock();
  EXPECT_EQ(same, 1);
}

TEST_F(CloudAllDeviceTasks, AChannelWithAnActiveStoredServiceIsListedWithoutAProbe) {
  ASSERT_NO_FATAL_FAILURE(LoadCloudList());
  uint32_t id = 0;
  ASSERT_EQ(Final(ctx->CloudReqGetServiceInfo(&id, kCamera, 0, 0), id).iParam0, 0);
  ASSERT_EQ(StoredState(kCamera, 0, 0), 1);
  // With the queue flag the result waits on internal-appout.
  ASSERT_EQ(ctx->CloudReqGetAllDevsForCloudStorageRecord(&id, 1), 0);
  QZMESSAGE m;
  ASSERT_TRUE(kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, &m, ctx->GetAppOutQueue(1)) == 0; }, 60000));
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_TRUE(MessagesOf(id).empty());
  for (const kit::CloudRequest& r : RequestsOf("getEventListByPage")) EXPECT_NE(r.BodyValue("deviceId"), kCamera);
  std::vector<QZWCloudStorageDevsWithEventRecord_s> listed;
  Store()->CopyDevsWithEventRecordList(&listed);
  int camera = 0;
  for (const auto& r : listed) camera += strcmp(r.deviceId, kCamera) == 0;
  EXPECT_EQ(camera, 1);
}

TEST_F(CloudAllDeviceTasks, AnUnreadablePageEndsTheSearchWithItsCode) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getUnbindDeviceListByPage", "fault": "error",)"
                              R"( "code": -20999}]})"));
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqGetAllDevsForCloudStorageRecord(&id, 0), id, 60000);
  EXPECT_EQ(m.iParam0, IPC_ERR_SERVER);
  EXPECT_EQ((int32_t)m.llParam, -20999);
  EXPECT_TRUE(RequestsOf("getEventListByPage").empty());
  std::vector<QZWCloudStorageDevsWithEventRecord_s> listed;
  EXPECT_EQ(Store()->CopyDevsWithEventRecordList(&listed), 0);
}

// A cloud that gives a total larger than what it ever returns, and a first
// page longer than the page's room: the first 20 are taken, the page after
// them brings none and ends the paging.
class CloudAllDevicesOverTotal : public CloudAllDeviceTasks {
 protected:
  void SetUp() override {
    std::string items;
    for (int i = 1; i <= 25; ++i) {
      char item[160];
      snprintf(item, sizeof(item),
               R"(%s{"deviceId": "85000000000000000000000000000000000000%02d", "channelId": 0,)"
               R"( "deviceType": "RORIR.IPCAM", "alias": "gone-%02d", "deviceMac": "0A:0B:0C:0E:00:%02d"})",
               i > 1 ? ", " : "", i, i, i);
      items += item;
    }
    const std::string route = R"({"by": "start", "replies": {"0": {"total": 99, "deviceList": [)" + items +
                              R"(]}}, "otherwise": {"total": 99, "deviceList": []}})";
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(Fixture(route.c_str())));
  }
};

TEST_F(CloudAllDevicesOverTotal, APageWithoutDevicesEndsThePagingAndALongPageIsCutToItsRoom) {
  uint32_t id = 0;
  EXPECT_EQ(Final(ctx->CloudReqGetAllDevsForCloudStorageRecord(&id, 0), id, 60000).iParam0, 0);
  std::vector<std::string> starts;
  for (const kit::CloudRequest& r : RequestsOf("getUnbindDeviceListByPage")) {
    if (r.code == 0) starts.push_back(r.BodyValue("start"));
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "20"}));
  size_t probes = 0;
  for (const kit::CloudRequest& r : RequestsOf("getEventListByPage")) probes += r.code == 0;
  EXPECT_EQ(probes, 20u);
}

}  // namespace cloudalldevicetasks
