// The fixture of the all-device cloud-storage task tests: the stand-in
// cloud with the service routes and the recorded events, signed in as the
// cloud road does it, the account's cloud list, devices of a test's own,
// and what the stand-in recorded and the context stored.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>

#include <cjson/cJSON.h>

#include <map>
#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/cloud_services/ipc_cloud_all_device_tasks.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "vms-libs/util/util_text_copy.h"

namespace alldevicekit {

const char kCamera[] = "8000000000000000000000000000000000000001";
const char kRecorder[] = "8000000000000000000000000000000000000002";
const char kYard[] = "8000000000000000000000000000000000000003";

// The service routes and the recorded events; a test's own devices are
// answered by each service's "otherwise" reply, and a test may give its own
// route of the no longer bound devices.
inline std::string Fixture(const char* unbindRoute = nullptr) {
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

class CloudAllDeviceTest : public servicetaskkit::CloudServiceTaskTest {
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

inline QZWCloudStorageDevsWithEventRecord_s Listed(const char* device, int32_t channel, int32_t unbound) {
  QZWCloudStorageDevsWithEventRecord_s r = {};
  UtilCopyText(r.deviceId, sizeof(r.deviceId), device);
  r.channelId = channel;
  r.eventRecordNum = -1;
  r.unbound = unbound;
  return r;
}

}  // namespace alldevicekit
