// orvex-test-label: tsan
// The search for the device channels with cloud recordings, end to end
// through its request function against the stand-in cloud
// (fixtures/services.json and storage_events.json): the no longer bound
// devices page by page, each asked for its latest event, then the own
// cloud-recording devices; and the counts of a date that follow it.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/cloud_services/ipc_cloud_record_devices_task.h"
#include "tests/engine/tasks/cloud_services/cloud_all_device_kit.h"

namespace cloudrecorddevicestask {

using namespace alldevicekit;

class CloudRecordDevicesTask : public CloudAllDeviceTest {};

// ---- the devices with recordings ----

const char kOldSeven[] = "8200000000000000000000000000000000000007";

TEST_F(CloudRecordDevicesTask, TheDevicesWithRecordingsAreTheOwnAndTheNoLongerBoundWithAnEvent) {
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

TEST_F(CloudRecordDevicesTask, AChannelWithAnActiveStoredServiceIsListedWithoutAProbe) {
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

TEST_F(CloudRecordDevicesTask, AnUnreadablePageEndsTheSearchWithItsCode) {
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
class CloudRecordDevicesOverTotal : public CloudAllDeviceTest {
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

TEST_F(CloudRecordDevicesOverTotal, APageWithoutDevicesEndsThePagingAndALongPageIsCutToItsRoom) {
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

}  // namespace cloudrecorddevicestask
