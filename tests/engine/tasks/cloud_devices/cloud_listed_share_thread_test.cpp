// orvex-test-label: tsan
// A device the account's cloud list holds (here: read back from dev.db at
// the sign-in) that the account also receives as a share, through a full
// sign-in against the stand-in cloud: it becomes shared in and its
// requests go by passthrough for that share. A record a running task holds
// keeps the request object the task works with until the task lets go; the
// next list pass gives it the share's object.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_device_route.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"
#include "vms-libs/util/util_text_copy.h"

using loginkit::CloudRoadTest;

namespace cloud_listed_share_test {

const char kListedCloudId[] = "CLD-LISTED-SHARE-1";
const char kListedShareId[] = "SHARE-LISTED-1";
const int64_t kListedDeviceId = 0x50C7BF0000C2;
const int32_t kListedChannel = 2;

// The account's own cloud record of the device, stored in dev.db (and in
// memory, so that a test can hold it before the sign-in), and the received
// share of it that dev.db keeps for the user.
void StoreListedDeviceAndShare(IPCAPPCONTEXT* ctx) {
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  IPCDEVICE* d = dlkit::NewDevice(kListedDeviceId, IPC_LIST_CLOUD, 1, kListedCloudId);
  d->SetDeviceType(IPC_KIND_RECORDER);
  ASSERT_EQ(0, lists->Lock());
  ASSERT_EQ(0, lists->GetDeviceList()->Append(d));
  ASSERT_EQ(0, lists->RebindDevice(d));
  ASSERT_EQ(0, lists->SaveDevice(d));
  lists->Unlock();

  QZArrayList<IPCShareInfo> stored;
  IPCShareInfo* share = new IPCShareInfo();
  UtilCopyText(share->shareId, sizeof(share->shareId), kListedShareId);
  UtilCopyText(share->cloudDeviceId, sizeof(share->cloudDeviceId), kListedCloudId);
  UtilCopyText(share->owner, sizeof(share->owner), "owner@example.test");
  share->deviceId = kListedDeviceId;
  share->channel = kListedChannel;
  share->enable = 1;
  ASSERT_EQ(0, stored.Append(share));
  ASSERT_EQ(0, ctx->GetSqlContext()->SaveSharerInfo(&stored));
}

struct ListedView {
  bool listed = false;
  int32_t sharedIn = 0;
  int32_t owed = 0;
  const QZWCOMMHL* object = nullptr;
  std::string shareId = "(no object)";
  int32_t subDevice = -1;
};

ListedView ViewOf(IPCDeviceListContext* lists) {
  ListedView v;
  EXPECT_EQ(0, lists->Lock());
  IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, kListedCloudId);
  if (d != nullptr) {
    v.listed = true;
    v.sharedIn = d->IsSharedIn(IPC_LIST_CLOUD);
    v.owed = d->IsShareBindPending();
    v.object = d->GetComm();
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(d->GetComm());
    if (ipc != nullptr) {
      char id[QZWCOMMHLIPC_TEXT_SIZE] = {};
      int sub = -1;
      ipc->GetShareInfo(id, &sub);
      v.shareId = id;
      v.subDevice = sub;
    }
  }
  lists->Unlock();
  return v;
}

// A device request sent the way the device's tasks send it: through its
// request object on its own route, under the device-list lock.
int32_t SendThroughTheRecord(IPCAPPCONTEXT* ctx) {
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  int32_t commId = IPC_ERR;
  EXPECT_EQ(0, lists->Lock());
  IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, kListedCloudId);
  QZWCOMMHLIPC* ipc = d != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(d->GetComm()) : nullptr;
  if (ipc != nullptr)
    commId =
        ipc->GetEncryptInfo(ctx->GetCommOutQueue(1), DeviceRouteOf(d->GetRouteViaCloud(IPC_LIST_CLOUD, 0), -1, -1));
  lists->Unlock();
  return commId;
}

// What the stand-in cloud was asked to pass on to the device (its
// passthrough path names the device's own id).
std::vector<kit::CloudRequest> CarriedFor(kit::CloudPeer& cloud) {
  const std::string tail = "/devices/" + std::to_string(kListedDeviceId);
  std::vector<kit::CloudRequest> out;
  for (const kit::CloudRequest& r : cloud.Requests()) {
    if (r.path.size() >= tail.size() && r.path.compare(r.path.size() - tail.size(), tail.size(), tail) == 0)
      out.push_back(r);
  }
  return out;
}

// The requests the cloud was asked to pass on to the device for one more
// request sent through its record (empty when none came).
std::vector<kit::CloudRequest> SentThroughTheRecord(IPCAPPCONTEXT* ctx, kit::CloudPeer& cloud) {
  const size_t before = CarriedFor(cloud).size();
  std::vector<kit::CloudRequest> carried;
  EXPECT_GT(SendThroughTheRecord(ctx), 0);
  if (!kit::Eventually([&] { return (carried = CarriedFor(cloud)).size() > before; }, 20000)) return {};
  carried.erase(carried.begin(), carried.begin() + static_cast<std::ptrdiff_t>(before));
  return carried;
}

TEST_F(CloudRoadTest, AListedDeviceReceivedAsAShareIsReachedByPassthroughForTheShare) {
  StoreListedDeviceAndShare(ctx.get());
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();

  QZMESSAGE final = Login();
  EXPECT_EQ(0, final.iParam0) << TextOf(final);
  EXPECT_TRUE(CloudListLoaded());
  ListedView v = ViewOf(lists);
  ASSERT_TRUE(v.listed);
  EXPECT_EQ(1, v.sharedIn);
  EXPECT_EQ(0, v.owed);
  EXPECT_EQ(kListedShareId, v.shareId);
  EXPECT_EQ(kListedChannel, v.subDevice);

  // The cloud carries its request for the share, to the share's channel.
  std::vector<kit::CloudRequest> carried = SentThroughTheRecord(ctx.get(), cloud);
  ASSERT_FALSE(carried.empty());
  for (const kit::CloudRequest& r : carried) {
    const char kShareList[] = R"("shareList":[{"shareId":"SHARE-LISTED-1","subDevice":"2"}])";
    EXPECT_NE(std::string::npos, r.body.find(kShareList)) << r.body;
    EXPECT_NE(std::string::npos, r.body.find("\"deviceId\":\"CLD-LISTED-SHARE-1\""));
    EXPECT_NE(std::string::npos, r.body.find("get_encrypt_info"));
  }
}

TEST_F(CloudRoadTest, ARecordATaskHoldsKeepsItsObjectUntilTheTaskLetsGoThenGetsTheShares) {
  StoreListedDeviceAndShare(ctx.get());
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();

  // A task holds the record through the sign-in and keeps using the
  // request object it took from it, without the device-list lock.
  IPCDeviceHold task;
  QZWCOMMHLIPC* taken = nullptr;
  ASSERT_EQ(0, lists->Lock());
  task.Reset(lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, kListedCloudId));
  if (task) taken = dynamic_cast<QZWCOMMHLIPC*>(task->GetComm());
  lists->Unlock();
  ASSERT_TRUE(task);
  ASSERT_NE(nullptr, taken);
  std::atomic<bool> stop{false};
  std::atomic<int> uses{0};
  std::thread user([&] {
    while (!stop.load()) {
      char id[QZWCOMMHLIPC_TEXT_SIZE] = {};
      int sub = -1;
      taken->GetShareInfo(id, &sub);
      if (taken->GetVmsDeviceId() == kListedDeviceId) uses.fetch_add(1);
      std::this_thread::yield();
    }
  });

  QZMESSAGE final = Login();
  EXPECT_EQ(0, final.iParam0) << TextOf(final);
  EXPECT_TRUE(CloudListLoaded());
  ListedView held = ViewOf(lists);
  stop.store(true);
  user.join();
  EXPECT_GT(uses.load(), 0);
  ASSERT_TRUE(held.listed);
  EXPECT_EQ(1, held.sharedIn);
  EXPECT_EQ(1, held.owed);
  // Not replaced under the task.
  EXPECT_EQ(static_cast<const QZWCOMMHL*>(taken), held.object);
  EXPECT_EQ("", held.shareId);

  // The task ends; the next load of the cloud list finds the record free.
  task.Reset();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&id, IPC_LIST_CLOUD, 0, nullptr, 1));
  QZMESSAGE loaded;
  QZMessageClear(&loaded);
  ASSERT_TRUE(log->WaitFor(id, &loaded, 60000));
  EXPECT_EQ(IPC_OK, loaded.iParam0) << TextOf(loaded);
  ListedView bound = ViewOf(lists);
  ASSERT_TRUE(bound.listed);
  EXPECT_EQ(0, bound.owed);
  EXPECT_EQ(kListedShareId, bound.shareId);
  EXPECT_EQ(kListedChannel, bound.subDevice);
  std::vector<kit::CloudRequest> carried = SentThroughTheRecord(ctx.get(), cloud);
  ASSERT_FALSE(carried.empty());
  EXPECT_NE(std::string::npos, carried.back().body.find("\"shareId\":\"SHARE-LISTED-1\""));
}

}  // namespace cloud_listed_share_test
