// orvex-test-label: tsan
// Devices other owners share in to the account, through a full sign-in
// against the stand-in cloud: a received share kept in dev.db whose device
// the account's list does not hold is listed as shared in, with the
// owner's permissions, and shown in the ungrouped group; once its share is
// gone it leaves the list and the tree.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "vms-libs/util/util_text_copy.h"

using loginkit::CloudRoadTest;

namespace cloud_shared_in_test {

const char kSharedCloudId[] = "CLD-SHARED-IN-1";
const char kSharedShareId[] = "SHARE-IN-1";
const int64_t kSharedDeviceId = 0x50C7BF0000A1;

struct SharedView {
  bool listed = false;
  int32_t sharedIn = 0;
  std::string owner, user;
  int32_t permission = 0;
};

SharedView ViewOf(IPCDeviceListContext* lists) {
  SharedView v;
  EXPECT_EQ(0, lists->Lock());
  IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, kSharedCloudId);
  if (d != nullptr) {
    v.listed = true;
    v.sharedIn = d->IsSharedIn(IPC_LIST_CLOUD);
    v.owner = d->GetShareOwnerInfo();
    v.user = d->GetUsername();
    // A plain camera keeps the permissions itself, a recorder per channel.
    bool plain = d->GetDeviceType() == IPC_KIND_CAMERA && d->IsMultiSensor() == 0;
    v.permission = d->GetSharePermission(plain ? -1 : 0);
  }
  lists->Unlock();
  return v;
}

bool InUngroupedGroup(IPCDeviceListContext* lists) {
  if (lists->LockGroups() != 0) return false;
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  IPCGroupTreeNode* group = root != nullptr ? root->FindGroup(IPC_DEFAULT_GROUP_ID, false) : nullptr;
  bool in = group != nullptr && group->ContainsDevice(kSharedCloudId) != 0;
  lists->UnlockGroups();
  return in;
}

TEST_F(CloudRoadTest, ASharedInDeviceIsListedWithItsPermissionsAndLeavesWithItsShare) {
  QZArrayList<IPCShareInfo> stored;
  IPCShareInfo* share = new IPCShareInfo();
  UtilCopyText(share->shareId, sizeof(share->shareId), kSharedShareId);
  UtilCopyText(share->cloudDeviceId, sizeof(share->cloudDeviceId), kSharedCloudId);
  UtilCopyText(share->owner, sizeof(share->owner), "owner@example.test");
  share->deviceId = kSharedDeviceId;
  share->channel = 0;
  share->permission = IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_PLAYBACK;
  ASSERT_EQ(0, stored.Append(share));
  ASSERT_EQ(0, ctx->GetSqlContext()->SaveSharerInfo(&stored));
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();

  QZMESSAGE final = Login();
  EXPECT_EQ(0, final.iParam0) << TextOf(final);
  // The account's own list load after the sign-in keeps what is shared in.
  EXPECT_TRUE(CloudListLoaded());
  SharedView v = ViewOf(lists);
  ASSERT_TRUE(v.listed);
  EXPECT_EQ(1, v.sharedIn);
  EXPECT_EQ("owner@example.test", v.owner);
  EXPECT_EQ("admin", v.user);
  EXPECT_EQ(IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_PLAYBACK, v.permission);
  EXPECT_TRUE(InUngroupedGroup(lists));

  // The owner revoked it: the received list no longer holds it.
  ShareListContext* shares = ctx->GetShareListContext();
  ASSERT_EQ(0, shares->RemoveShares({kSharedShareId}, 0));
  ASSERT_EQ(0, shares->SaveShareIds());
  EXPECT_FALSE(ViewOf(lists).listed);
  EXPECT_FALSE(InUngroupedGroup(lists));
}

}  // namespace cloud_shared_in_test
