// The cloud list cleared for a sign-in's reload from dev.db: what dev.db
// cannot give back stays, the cloud list comes back from the stored rows,
// and the load-state word of a list is claimed and released as one step.
#include <gtest/gtest.h>

#include "engine/context/ipc_result.h"
#include "tests/engine/context/device_list_kit.h"

using dlkit::Id;
using dlkit::NewDevice;

namespace cloud_reload_test {

IPCDEVICE* Find(IPCDeviceListContext& list, int64_t id) {
  IPCDeviceId any = Id(id, IPC_LIST_ALL);
  return list.FindDevice(nullptr, &any, 1);
}

TEST(DeviceListCloudReload, KeepsWhatDevDbCannotGiveBackAndRestoresTheCloudList) {
  dlkit::ListOnDb f;
  // 1: cloud and local, stored. 2: cloud only, stored. 3: local, never
  // stored. 4: transient (never stored). 5: cloud only, held by a task.
  IPCDEVICE* both = f.Put(NewDevice(1, IPC_LIST_CLOUD, 1, "cloud-1"));
  both->SetListOnline(1, IPC_LIST_LOCAL);
  f.Put(NewDevice(2, IPC_LIST_CLOUD, 0, "cloud-2"));
  ASSERT_EQ(0, f.list.SaveDeviceList());
  f.Put(NewDevice(3, IPC_LIST_LOCAL, 1));
  f.Put(NewDevice(4, IPC_LIST_TRANSIENT_A, 1));
  IPCDEVICE* held = f.Put(NewDevice(5, IPC_LIST_CLOUD, 1, "cloud-5"));
  IPCDEVICE::Retain(held);
  ASSERT_EQ(0, f.list.LoadFromDatabase());
  f.list.SetListLoaded(1, IPC_LIST_CLOUD);
  f.list.SetListLoaded(1, IPC_LIST_LOCAL);

  EXPECT_EQ(1, f.list.ClearCloudDevicesForReload(1));  // only 2 leaves the array
  EXPECT_EQ(0, f.list.IsDatabaseLoaded());
  EXPECT_EQ(0, f.list.IsListLoaded(IPC_LIST_CLOUD));
  EXPECT_EQ(1, f.list.IsListLoaded(IPC_LIST_LOCAL));
  EXPECT_EQ(0, f.list.CountDevicesInList(IPC_LIST_CLOUD));
  ASSERT_NE(nullptr, Find(f.list, 3));
  EXPECT_EQ(1, Find(f.list, 3)->IsInList(IPC_LIST_LOCAL));
  ASSERT_NE(nullptr, Find(f.list, 4));
  EXPECT_EQ(1, Find(f.list, 4)->IsInList(IPC_LIST_TRANSIENT_A));
  EXPECT_EQ(held, Find(f.list, 5));
  EXPECT_EQ(nullptr, Find(f.list, 2));

  ASSERT_EQ(0, f.list.LoadFromDatabase());
  EXPECT_EQ(both, Find(f.list, 1));  // the record in memory stays, with its cloud state back
  EXPECT_EQ(1, both->IsInList(IPC_LIST_CLOUD));
  EXPECT_EQ(1, both->IsInList(IPC_LIST_LOCAL));
  ASSERT_NE(nullptr, Find(f.list, 2));
  EXPECT_EQ(0, Find(f.list, 2)->GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ(1, Find(f.list, 3)->IsInList(IPC_LIST_LOCAL));
  EXPECT_EQ(1, Find(f.list, 4)->IsInList(IPC_LIST_TRANSIENT_A));
  EXPECT_EQ(2, f.list.CountDevicesInList(IPC_LIST_CLOUD));
  IPCDEVICE::Release(held);
}

TEST(DeviceListCloudReload, AClearedCloudListLeavesTheStoredRowsAlone) {
  dlkit::ListOnDb f;
  f.Put(NewDevice(7, IPC_LIST_CLOUD, 1, "cloud-7"));
  ASSERT_EQ(0, f.list.SaveDeviceList());
  ASSERT_EQ(1, f.list.ClearCloudDevicesForReload(1));
  IPCDeviceListContext fresh;
  fresh.SetDatabase(&f.db.sql);
  ASSERT_EQ(0, fresh.LoadFromDatabase());
  ASSERT_NE(nullptr, Find(fresh, 7));
  EXPECT_EQ(1, Find(fresh, 7)->IsInList(IPC_LIST_CLOUD));
}

TEST(DeviceListLoadState, AClaimHoldsTheWordUntilItsOwnRelease) {
  IPCDeviceListContext list;
  EXPECT_EQ(IPC_OK, list.ClaimListState(IPC_LIST_CLOUD, 41));
  EXPECT_EQ(IPC_ERR_PENDING, list.ClaimListState(IPC_LIST_CLOUD, 42));
  EXPECT_EQ(41, list.GetListState(IPC_LIST_CLOUD));
  EXPECT_EQ(0, list.ReleaseListState(IPC_LIST_CLOUD, 42));  // not its id
  EXPECT_EQ(41, list.GetListState(IPC_LIST_CLOUD));
  EXPECT_EQ(1, list.ReleaseListState(IPC_LIST_CLOUD, 41));
  EXPECT_EQ(0, list.GetListState(IPC_LIST_CLOUD));
  EXPECT_EQ(IPC_OK, list.ClaimListState(IPC_LIST_LOCAL, 43));  // each list has its own word
  EXPECT_EQ(IPC_OK, list.ClaimListState(IPC_LIST_CLOUD, 44));
  EXPECT_EQ(IPC_ERR, list.ClaimListState(5, 45));
}

}  // namespace cloud_reload_test
