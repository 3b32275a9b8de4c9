// orvex-test-label: tsan
// The VMS composite handler tasks end to end through the app context
// against the stand-in VMS server: each posts its device tasks (and, for
// the batch, the cloud list's update, which connects the region's devices
// against the stand-in device through the VMS passthrough), waits for them
// and posts exactly one completion on appout with the value the task names;
// a batch whose device task failed reports that failure, not a finished
// batch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/tasks/vms/ipc_vms_composite_tasks.h"
#include "tests/engine/tasks/vms/vms_device_task_kit.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/kit/read_file.h"

namespace vms_composite_tasks_test {

class VmsCompositeTasks : public vmsdevkit::VmsDeviceTasks {
 protected:
  struct Case {
    const char* what;
    std::function<IPCVmsCompositeTask*(uint32_t*)> make;
    const char* comm;
    size_t sent;
    int32_t value;     // iParam1 (type 0)
    int64_t payload;   // llParam (type 1; -1: not compared)
    int64_t listedKey;
    size_t listed;
  };
  void RunCases(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.what);
      QZMESSAGE m = Completed(c.make);
      EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
      EXPECT_EQ(c.sent, Of(c.comm).size());
      if (c.payload >= 0) {
        EXPECT_EQ(c.payload, m.llParam);
      } else {
        EXPECT_EQ(c.value, m.iParam1);
      }
      EXPECT_EQ(c.listed, ListedOf(c.listedKey).size());
    }
  }
  // Posts a task the maker filled to the handler thread: its completion.
  QZMESSAGE Completed(const std::function<IPCVmsCompositeTask*(uint32_t*)>& make) {
    uint32_t id = 0;
    IPCVmsCompositeTask* task = make(&id);
    EXPECT_EQ(IPC_OK, ctx->PostTask(task, 0));
    QZMESSAGE m = ResultOf(id);
    int results = 0;
    for (const auto& d : log->All()) results += (uint32_t)d.message.iID == id ? 1 : 0;
    EXPECT_EQ(1, results);
    return m;
  }
};

TEST_F(VmsCompositeTasks, EachPostsItsRequestsAndOneCompletion) {
  static const int64_t kIds[] = {601, 603, 611};
  const Case cases[] = {
      {"one device by its id",
       [this](uint32_t* id) {
         auto* t = new VMSDeviceByDeviceIdTASK(id, ctx.get());
         t->SetVmsId("org-1");
         t->SetDevice(601);
         return t;
       },
       "getDeviceDetails", 1, 601, -1, 7, 1},
      {"a list of devices",
       [this](uint32_t* id) {
         auto* t = new VMSDeviceByDeviceIdTASK(id, ctx.get());
         t->SetVmsId("org-1");
         EXPECT_EQ(IPC_OK, t->SetDevices(kIds, 3));
         return t;
       },
       "getDeviceDetails", 4, 0, -1, 7, 3},
      {"no device at all",
       [this](uint32_t* id) {
         auto* t = new VMSDeviceByDeviceIdTASK(id, ctx.get());
         t->SetVmsId("org-1");
         return t;
       },
       "getDeviceDetails", 4, 0, -1, 7, 3},
      {"a page of a site",
       [this](uint32_t* id) {
         auto* t = new VMSDeviceInRegionBatchPassthroughTASK(id, ctx.get());
         t->SetVmsId("org-1");
         t->SetPage(7, 3);
         return t;
       },
       "getIpcPage", 1, 0, 7, 7, 6},  // 601, 603 again, 604, 606, 607 with 611
      {"a region only",
       [this](uint32_t* id) {
         auto* t = new VMSOnlyDeviceInRegionTASK(id, ctx.get());
         t->SetVmsId("org-1");
         t->SetRegion(1, 11);
         return t;
       },
       "deviceInRegion", 1, 11, -1, 1, 4},
      {"a site's device list",
       [this](uint32_t* id) {
         auto* t = new VMSDeviceInSiteTASK(id, ctx.get());
         t->SetVmsId("org-1");
         t->SetSite(7, {"IPC"});
         return t;
       },
       "getSiteDeviceList", 1, -1, -1, 1, 4},
      {"a site without a VMS id",
       [this](uint32_t* id) {
         auto* t = new VMSDeviceInSiteTASK(id, ctx.get());
         t->SetSite(7, {"IPC"});
         return t;
       },
       "getSiteDeviceList", 1, -1, -1, 1, 4},
  };
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// With no device online in the cloud list, the list's update has nothing
// to connect and ends well.
TEST_F(VmsCompositeTasks, TheBatchUpdatesTheListAfterItsRegion) {
  const Case cases[] = {
      {"a region and the list's update",
       [this](uint32_t* id) {
         auto* t = new VMSDeviceInRegionBatchTASK(id, ctx.get());
         t->SetVmsId("org-1");
         t->SetRegion(1, 12);
         return t;
       },
       "deviceInRegion", 1, 12, -1, 1, 0},
      {"no region: the update only",
       [this](uint32_t* id) {
         auto* t = new VMSDeviceInRegionBatchTASK(id, ctx.get());
         t->SetVmsId("org-1");
         return t;
       },
       "deviceInRegion", 1, 0, -1, 1, 0},
  };
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(VmsCompositeTasks, AFailedDeviceTaskIsNoFinishedBatch) {
  static const int64_t kIds[] = {601, 999};
  QZMESSAGE m = Completed([this](uint32_t* id) {
    auto* t = new VMSDeviceByDeviceIdTASK(id, ctx.get());
    t->SetVmsId("org-1");
    EXPECT_EQ(IPC_OK, t->SetDevices(kIds, 2));
    return t;
  });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);  // 999: "no such device"
  EXPECT_EQ(1u, ListedOf(7).size());     // 601 still converted
  // A device task refused before it is posted is counted, not waited for.
  m = Completed([this](uint32_t* id) {
    auto* t = new VMSDeviceInRegionBatchPassthroughTASK(id, ctx.get());
    t->SetVmsId("org-1");
    t->SetPage(7, -1);
    return t;
  });
  EXPECT_EQ(IPC_ERR_ARGUMENT, m.iParam0);
  EXPECT_TRUE(Of("getIpcPage").empty());
}

TEST_F(VmsCompositeTasks, AListOverItsSizeIsRefused) {
  std::vector<int64_t> many(IPC_VMS_COMPOSITE_IDS + 1, 601);
  uint32_t id = 0;
  VMSDeviceByDeviceIdTASK task(&id, ctx.get());
  EXPECT_EQ(IPC_ERR_ARGUMENT, task.SetDevices(many.data(), (int32_t)many.size()));
  EXPECT_EQ(IPC_ERR_ARGUMENT, task.SetDevices(nullptr, 1));
  EXPECT_EQ(IPC_OK, task.SetDevices(many.data(), IPC_VMS_COMPOSITE_IDS));
}

}  // namespace vms_composite_tasks_test

namespace vms_composite_connect_test {

// The region's first device (VMS id 301, its login as the server lists
// it) served by a test-local stand-in device fixture (the shared camera with
// that id and password), which the stand-in cloud reaches by
// the VMS passthrough: the batch's list update connects it there.
class VmsBatchConnects : public vmsdevkit::VmsDeviceTasks {
 protected:
  void SetUp() override {
    std::string camera = kit::ReadFile(kit::DevicePeer::BaseFixtureDir() + "/camera.json");
    ASSERT_TRUE(Swap(&camera, "\"vms_device_id\": 1001", "\"vms_device_id\": 301"));
    ASSERT_TRUE(Swap(&camera, "\"Cam-pass-1\"", "\"Device-pass-1\""));
    ASSERT_TRUE(device.WriteFixture("vms-camera.json", camera));
    device.AddDevice("cam", "vms-camera.json");
    ASSERT_TRUE(device.Start()) << device.Error();
    cloud.SetPeer("device", "127.0.0.1", device.Port("cam"));
    vmsdevkit::VmsDeviceTasks::SetUp();
  }
  void TearDown() override {
    vmsdevkit::VmsDeviceTasks::TearDown();
    device.Stop();
  }
  static bool Swap(std::string* text, const std::string& from, const std::string& to) {
    size_t at = text->find(from);
    if (at == std::string::npos) return false;
    text->replace(at, from.size(), to);
    return true;
  }
  kit::DevicePeer device;
};

TEST_F(VmsBatchConnects, TheListUpdateConnectsTheRegionsDevices) {
  uint32_t id = 0;
  auto* task = new VMSDeviceInRegionBatchTASK(&id, ctx.get());
  task->SetVmsId("org-1");
  task->SetRegion(1, 11);
  ASSERT_EQ(IPC_OK, ctx->PostTask(task, 0));
  QZMESSAGE m = ResultOf(id, 0, 0);
  // 303 and 304 are listed online but no device answers for them: the
  // batch carries the update's first failure.
  EXPECT_NE(IPC_OK, m.iParam0);
  // 301 was reached through the VMS passthrough and logged in to.
  bool reached = false;
  for (const kit::DeviceRequestSeen& r : device.RequestsOf("cam")) {
    reached = reached || (r.via == "passthrough" && r.body.find("\"login\"") != std::string::npos);
  }
  EXPECT_TRUE(reached);
  EXPECT_EQ(4u, ListedOf(1).size());
}

}  // namespace vms_composite_connect_test
