// orvex-test-label: tsan
// The cloud account's device list against the stand-in cloud: a full
// sign-in loads it, a failing list fetch is reported as the failure, and a
// cloud device is unbound and leaves the list (a binding the cloud no
// longer knows counts as unbound; any other refusal leaves the device).
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "tests/engine/tasks/cloud_devices/cloud_device_tasks_kit.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/log_capture.h"

using loginkit::CloudRoadTest;

namespace cloud_list_removal_test {

constexpr int64_t kDoorMac = 11042563100161;  // the installer's online camera
constexpr int64_t kYardMac = 11042563100163;  // its offline camera
constexpr char kDoorId[] = "8000000000000000000000000000000000000001";
constexpr char kLostId[] = "9000000000000000000000000000000000000077";
constexpr int64_t kLostMac = 77;
constexpr int kAccountDevices = 3;
constexpr char kManyUser[] = "many@cloud.test";
constexpr char kManyPassword[] = "Many-pass-5";

using devtaskkit::FixtureWithManyDevices;

// Device nodes of a cloud id anywhere under node.
int NodesOf(const IPCGroupTreeNode* node, const std::string& id) {
  int n = 0;
  for (int32_t i = 0; i < node->ChildCount(); i++) {
    const IPCGroupTreeNode* c = node->ChildAt(i);
    if (c->IsGroupNode())
      n += NodesOf(c, id);
    else if (c->GetDeviceInfo() != nullptr && id == c->GetDeviceInfo()->deviceId)
      n++;
  }
  return n;
}

class CloudListLoads : public CloudRoadTest {
 protected:
  IPCDeviceListContext* Lists() { return ctx->GetDeviceListContext(); }
  int InCloudList() {
    if (Lists()->Lock() != 0) return -1;
    int n = Lists()->CountDevicesInList(IPC_LIST_CLOUD);
    Lists()->Unlock();
    return n;
  }
  // The cloud-list state of a device (-1 absent), -2 when it is in no record.
  int32_t CloudState(int64_t id) {
    DeviceKey key{id, IPC_LIST_ALL, -1};
    int32_t state = -2;
    if (Lists()->Lock() != 0) return state;
    IPCDEVICE* d = Lists()->GetDeviceList()->FindByKey(nullptr, key, true);
    if (d != nullptr) state = d->GetListOnline(IPC_LIST_CLOUD);
    Lists()->Unlock();
    return state;
  }
  // A full sign-in, then the account's list in the engine.
  void SignInAndLoad() {
    ASSERT_EQ(0, Login().iParam0);
    ASSERT_TRUE(kit::Eventually([&] { return InCloudList() == kAccountDevices; }, 60000)) << InCloudList();
    ASSERT_TRUE(kit::Eventually([&] { return Lists()->GetListState(IPC_LIST_CLOUD) == 0; }, 60000));
  }
  int CloudTreeNodesOf(const std::string& id) {
    if (Lists()->LockGroups() != 0) return -1;
    int n = NodesOf(*Lists()->GetGroupTreeRoot(0), id);
    Lists()->UnlockGroups();
    return n;
  }
  QZMESSAGE Remove(int64_t id) {
    uint32_t request = 0;
    DeviceRef ref{id, IPC_LIST_CLOUD, -1};
    EXPECT_EQ(IPC_OK, ctx->DevReqRemoveDevice(&request, &ref));
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_TRUE(log->WaitFor(request, &m, 40000)) << "no result of the removal";
    return m;
  }
};

TEST_F(CloudListLoads, AFullSignInLoadsTheAccountsDeviceList) {
  kit::LogCapture engineLog("orvex-list-load-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  SignInAndLoad();
  EXPECT_FALSE(RequestsOf("getDeviceListByPage").empty());
  EXPECT_EQ(1, CloudState(kDoorMac));
  EXPECT_EQ(0, CloudState(kYardMac));
  // The load's statistics event: after a sign-in, the account's count and
  // the connect step's text.
  std::string text;
  EXPECT_TRUE(kit::Eventually(
      [&] {
        text = engineLog.Peek();
        return text.find("param:deviceNum=3") != std::string::npos;
      },
      20000));
  EXPECT_NE(std::string::npos, text.find("begin track event:Kernel.DeviceList"));
  EXPECT_NE(std::string::npos, text.find("param:bAfterLogin=true"));
  EXPECT_NE(std::string::npos, text.find("param:connectCount="));
  EXPECT_EQ(std::string::npos, text.find(loginkit::kPassword));
}

TEST_F(CloudListLoads, ALoadWhoseListFetchFailsReportsTheFailure) {
  ASSERT_EQ(0, Login(loginkit::kUser, loginkit::kPassword, 0).iParam0);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getDeviceListByPage", "fault": "error", "code": -80001}]})"));
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&id, IPC_LIST_CLOUD, 0, nullptr, 1));
  QZMESSAGE m;
  QZMessageClear(&m);
  ASSERT_TRUE(log->WaitFor(id, &m, 60000));
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-80001, (int32_t)(m.llParam & 0xffffffff));
  EXPECT_NE("Load device list successfully", TextOf(m));
  EXPECT_EQ(0, InCloudList());
  EXPECT_EQ(0, Lists()->GetListState(IPC_LIST_CLOUD));
}

TEST_F(CloudListLoads, AnAccountAboveTheListsCapIsReportedNotLoadedAsSuccess) {
  cloud.Stop();
  ASSERT_TRUE(cloud.Start(FixtureWithManyDevices(300))) << cloud.Error();
  StopEngine();
  StartEngine();
  ASSERT_EQ(0, Login(kManyUser, kManyPassword, 0).iParam0);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&id, IPC_LIST_CLOUD, 0, nullptr, 1));
  QZMESSAGE m;
  QZMessageClear(&m);
  ASSERT_TRUE(log->WaitFor(id, &m, 90000));
  EXPECT_EQ(IPC_ERR_DEVICE_LIMIT, m.iParam0);
  EXPECT_EQ("The number of devices has reached the upper limit.", TextOf(m));
  EXPECT_GT(InCloudList(), 0);  // what fits stays loaded
  // ...and is taken on: the authority data of its offline devices is asked for.
  EXPECT_FALSE(RequestsOf("getAuthorityData").empty());
}

TEST_F(CloudListLoads, AnUnboundDeviceLeavesTheListAndDevDbForGood) {
  SignInAndLoad();
  // The cloud tree is the stand-in's groups: give the camera a node there.
  ASSERT_EQ(0, Lists()->LockGroups());
  IPCGroupTreeNode* ungrouped = (*Lists()->GetGroupTreeRoot(0))->FindGroup(IPC_DEFAULT_GROUP_ID, false);
  Lists()->UnlockGroups();
  ASSERT_NE(nullptr, ungrouped);
  IPCDEVICE* door = nullptr;
  DeviceRef doorRef{kDoorMac, IPC_LIST_CLOUD, -1};
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&doorRef, &door));
  ctx->AddDeviceToDefaultGroup(door, 0);
  IPCDEVICE::Release(door);
  ASSERT_GE(CloudTreeNodesOf(kDoorId), 1);

  QZMESSAGE m = Remove(kDoorMac);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(0, CloudTreeNodesOf(kDoorId));
  EXPECT_EQ("Success", TextOf(m));
  std::vector<kit::CloudRequest> unbinds = RequestsOf("unbindDevice");
  ASSERT_EQ(1u, unbinds.size());
  EXPECT_NE(std::string::npos, unbinds[0].body.find(kDoorId));
  EXPECT_EQ(-1, CloudState(kDoorMac));
  EXPECT_EQ(kAccountDevices - 1, InCloudList());

  StopEngine();
  StartEngine();
  EXPECT_EQ(-2, CloudState(kDoorMac));  // its row went with its last list
  EXPECT_EQ(0, CloudState(kYardMac));
}

TEST_F(CloudListLoads, ABindingTheCloudNoLongerKnowsCountsAsUnbound) {
  SignInAndLoad();
  IPCDEVICE* lost = new IPCDEVICE();
  lost->SetDeviceID(kLostMac);
  lost->SetMacFromDeviceID(kLostMac);
  lost->SetCloudDeviceID(kLostId);
  lost->SetListOnline(0, IPC_LIST_CLOUD);
  ASSERT_EQ(0, Lists()->Lock());
  ASSERT_EQ(0, Lists()->GetDeviceList()->Append(lost));
  Lists()->Unlock();
  QZMESSAGE m = Remove(kLostMac);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(-1, CloudState(kLostMac));
  ASSERT_EQ(1u, RequestsOf("unbindDevice").size());
}

TEST_F(CloudListLoads, ARefusedUnbindLeavesTheDeviceListed) {
  SignInAndLoad();
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "unbindDevice", "fault": "error", "code": -20001}]})"));
  QZMESSAGE m = Remove(kDoorMac);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-20001, (int32_t)(m.llParam & 0xffffffff));
  EXPECT_EQ(1, CloudState(kDoorMac));
  EXPECT_EQ(kAccountDevices, InCloudList());
}

}  // namespace cloud_list_removal_test
