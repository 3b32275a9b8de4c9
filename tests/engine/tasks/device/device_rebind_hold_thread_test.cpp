// orvex-test-label: tsan
// A record's request object is never replaced under a task that holds the
// record: each road that makes a record's object again (the cloud merge,
// the address rebind of the static-address and DHCP tasks, the dev.db load,
// the LAN-address update of a local list load) leaves a held record its
// object, which a thread keeps using meanwhile, and the record owes the new
// one; the next hold after the holders let go makes it. A task that waits
// for the rebind it asked for (the DHCP task) does not put it off.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/cloud_devices/ipc_cloud_device_merge.h"
#include "engine/tasks/system_storage/ipc_network_wan_tasks.h"
#include "tests/kit/eventually.h"
#include "tests/kit/temp_dir.h"

namespace device_rebind_hold_test {

const char kOldAddress[] = "127.0.0.10";
const char kNewAddress[] = "127.0.0.11";

class RebindHold : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(ctx->SetDataPath(data.Path().c_str()), 0);
    ASSERT_EQ(ctx->Start(0), 0);
    lists = ctx->GetDeviceListContext();
    ASSERT_NE(nullptr, lists);
  }
  void TearDown() override {
    EXPECT_EQ(ctx->Stop(), 0);
    ctx.reset();
  }
  // A listed record of id in listType with a request object for the old
  // address.
  void List(int64_t id, int32_t listType) {
    IPCDEVICE* d = new IPCDEVICE();
    DeviceConnectInfo info;
    memset(&info, 0, sizeof(info));
    info.httpPort = 80;
    snprintf(info.ip, sizeof(info.ip), "%s", kOldAddress);
    snprintf(info.username, sizeof(info.username), "admin");
    IPCDeviceId key{id, listType, -1};
    ASSERT_EQ(0, lists->Lock());
    EXPECT_EQ(0, lists->BindNewDevice(d, &info, &key));
    d->SetListOnline(1, listType);
    if (listType == IPC_LIST_CLOUD) d->SetCloudDeviceID("CLD-REBIND");
    EXPECT_EQ(0, lists->GetDeviceList()->Append(d));
    EXPECT_EQ(0, lists->SaveDevice(d));
    lists->Unlock();
  }
  IPCDEVICE* Hold(int64_t id, int32_t listType) {
    IPCDEVICE* d = nullptr;
    const IPCDeviceId key{id, listType, -1};
    EXPECT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &d));
    return d;
  }

  kit::TempDir data{"orvex-rebind-"};
  std::unique_ptr<IPCAPPCONTEXT> ctx;
  IPCDeviceListContext* lists = nullptr;
};

struct Caller {
  const char* what;
  int32_t listType;
  int32_t userHolds;     // a task that uses the object it took, 0 or 1
  int32_t waitingHolds;  // tasks that wait for the rebind they asked for
  int32_t owes;          // the record owes a new object while the user holds it
  std::function<void(IPCAPPCONTEXT*, int64_t id, int32_t listType, int32_t waiting)> rebind;
};

void AddressTask(IPCAPPCONTEXT* ctx, int64_t id, int32_t listType, int32_t waiting) {
  uint32_t requestId = 0;
  IPCAppDevRebindAddressTask task(&requestId, ctx, DeviceRef{id, listType, -1},
                                  IPCUtils::Ipv4TextToInt(kNewAddress), waiting);
  task.Run();
}

TEST_F(RebindHold, EveryRebindLeavesAHeldRecordItsObjectAndOwesTheNewOne) {
  const Caller callers[] = {
      {"cloud merge", IPC_LIST_CLOUD, 1, 0, 1,
       [](IPCAPPCONTEXT* c, int64_t id, int32_t, int32_t) {
         IPCDEVICELIST collected;
         IPCDEVICE* fresh = new IPCDEVICE();
         fresh->SetDeviceID(id);
         fresh->SetCloudDeviceID("CLD-REBIND");
         fresh->SetListOnline(1, IPC_LIST_CLOUD);
         ASSERT_EQ(0, collected.Append(fresh));
         EXPECT_EQ(IPC_OK, IPCMergeCloudDevices(c->GetDeviceListContext(), &collected, nullptr));
       }},
      {"static address", IPC_LIST_LOCAL, 1, 0, 1, &AddressTask},
      {"DHCP, another task holds the record", IPC_LIST_LOCAL, 1, 1, 1, &AddressTask},
      {"DHCP, only its own wait", IPC_LIST_LOCAL, 0, 1, 0, &AddressTask},
      {"dev.db load", IPC_LIST_LOCAL, 1, 0, 0,
       [](IPCAPPCONTEXT* c, int64_t, int32_t, int32_t) {
         IPCDeviceListContext* l = c->GetDeviceListContext();
         l->ClearCloudDevicesForReload(1);
         EXPECT_EQ(IPC_OK, l->LoadFromDatabase());
       }},
      {"LAN address update", IPC_LIST_LOCAL, 1, 0, 1,
       [](IPCAPPCONTEXT* c, int64_t id, int32_t, int32_t) {
         std::vector<IPCLanDeviceEntry> table(IPC_LAN_TABLE_ENTRIES);
         for (IPCLanDeviceEntry& e : table) {
           memset(&e, 0, sizeof(e));
           e.listState = -1;
           e.deviceId = -1;
         }
         table[0].listState = 0;
         table[0].deviceId = id;
         snprintf(table[0].ip, sizeof(table[0].ip), "%s", kNewAddress);
         table[0].httpPort = 80;
         ASSERT_EQ(IPC_OK, c->GetDeviceListContext()->SetLanDeviceTable(table.data()));
         int32_t sub = 0;
         char text[512] = {};
         c->LoadLocalDeviceList(&sub, text, IPC_LIST_LOCAL, 1);
       }},
  };
  int64_t id = 0x0B0000000100;
  for (const Caller& c : callers) {
    SCOPED_TRACE(c.what);
    ++id;
    List(id, c.listType);
    if (HasFatalFailure()) return;
    std::vector<IPCDeviceHold> holds;
    for (int32_t i = 0; i < c.userHolds + c.waitingHolds; ++i) {
      IPCDEVICE* d = Hold(id, c.listType);
      ASSERT_NE(nullptr, d);
      holds.emplace_back(d);
      IPCDEVICE::Release(d);  // the hold keeps its own reference
    }
    IPCDEVICE* record = Hold(id, c.listType);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(0, lists->Lock());
    QZWCOMMHLIPC* taken = dynamic_cast<QZWCOMMHLIPC*>(record->GetComm());
    lists->Unlock();
    ASSERT_NE(nullptr, taken);
    // The user task keeps using the object it took, without the lock.
    std::atomic<bool> stop{false};
    std::atomic<int> uses{0};
    std::thread user;
    if (c.userHolds > 0) {
      user = std::thread([&] {
        while (!stop.load()) {
          if (taken->GetVmsDeviceId() == id) uses.fetch_add(1);
          std::this_thread::yield();
        }
      });
    }
    IPCDEVICE::Release(record);  // the test's look-up; the holds stay
    if (c.userHolds > 0) {
      EXPECT_TRUE(kit::Eventually([&] { return uses.load() > 0; }, 5000));
    }
    c.rebind(ctx.get(), id, c.listType, c.waitingHolds);
    // Still in use after the rebind.
    const int before = uses.load();
    if (c.userHolds > 0) {
      EXPECT_TRUE(kit::Eventually([&] { return uses.load() > before; }, 5000));
    }
    ASSERT_EQ(0, lists->Lock());
    const IPCDeviceId key{id, c.listType, -1};
    IPCDEVICE* listed = lists->FindDevice(nullptr, &key, 0);
    const QZWCOMMHL* now = listed != nullptr ? listed->GetComm() : nullptr;
    const int32_t owed = listed != nullptr ? listed->IsRebindPending() : -1;
    lists->Unlock();
    stop.store(true);
    if (user.joinable()) user.join();
    if (c.userHolds > 0) {
      EXPECT_EQ(static_cast<const QZWCOMMHL*>(taken), now) << "replaced under a task that holds the record";
    }
    EXPECT_EQ(c.owes, owed);
    // The holders let go; the next hold finds the record free and makes
    // the object owed.
    holds.clear();
    IPCDEVICE* again = Hold(id, c.listType);
    ASSERT_NE(nullptr, again);
    ASSERT_EQ(0, lists->Lock());
    EXPECT_EQ(0, again->IsRebindPending());
    EXPECT_NE(nullptr, again->GetComm());
    lists->Unlock();
    IPCDEVICE::Release(again);
  }
}

}  // namespace device_rebind_hold_test
