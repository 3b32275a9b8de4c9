// orvex-test-label: tsan
// A full sign-in against the stand-in cloud rebuilds only the cloud list:
// devices of the local lists that dev.db never held stay listed, and the
// cloud list's load runs after the sign-in and frees its list again.
#include <gtest/gtest.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"

using dlkit::Id;
using dlkit::NewDevice;
using loginkit::CloudRoadTest;

namespace cloud_sign_in_list_test {

int32_t ListWord(IPCDeviceListContext* lists, int64_t id) {
  IPCDeviceId any = Id(id, IPC_LIST_ALL);
  int32_t word = -2;
  EXPECT_EQ(0, lists->Lock());
  IPCDEVICE* d = lists->FindDevice(nullptr, &any, 1);
  if (d != nullptr) word = d->GetListState();
  lists->Unlock();
  return word;
}

TEST_F(CloudRoadTest, AFullSignInKeepsTheLocalListsAndLoadsTheCloudList) {
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_NE(nullptr, lists);
  IPCDEVICE* local = NewDevice(81, IPC_LIST_LOCAL, 1);
  IPCDEVICE* transient = NewDevice(82, IPC_LIST_TRANSIENT_A, 1);
  IPCDEVICE* stored = NewDevice(83, IPC_LIST_CLOUD, 1, "cloud-83");
  ASSERT_EQ(0, lists->Lock());
  ASSERT_EQ(0, lists->GetDeviceList()->Append(local));      // never stored
  ASSERT_EQ(0, lists->GetDeviceList()->Append(transient));  // never stored
  ASSERT_EQ(0, lists->GetDeviceList()->Append(stored));
  ASSERT_EQ(0, lists->SaveDevice(stored));
  const int32_t localWord = local->GetListState();
  const int32_t transientWord = transient->GetListState();
  lists->Unlock();

  QZMESSAGE final = Login();
  EXPECT_EQ(0, final.iParam0) << TextOf(final);
  EXPECT_EQ(localWord, ListWord(lists, 81));
  EXPECT_EQ(transientWord, ListWord(lists, 82));
  // The stored cloud device is read back from dev.db.
  EXPECT_NE(-2, ListWord(lists, 83));

  // The list load after the sign-in: it ends with the list-loaded
  // broadcast and gives the cloud list free again.
  EXPECT_TRUE(CloudListLoaded());
}

}  // namespace cloud_sign_in_list_test
