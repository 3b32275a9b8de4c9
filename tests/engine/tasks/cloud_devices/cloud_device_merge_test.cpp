// The rules of the cloud device list load without a cloud: the paging of a
// load (its end, the cap, the last start index, a cloud that stops giving
// records), the record
// made of an answered device, and the merge into list type 0 of a device
// list of its own (new, changed, vanished and shared-in devices, the cap).
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include "engine/tasks/cloud_devices/ipc_cloud_device_merge.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

IPCCloudDeviceFields Fields(int64_t mac, int status, const char* type = IPC_CLOUD_CAMERA_TYPE,
                            const char* alias = "cam") {
  IPCCloudDeviceFields f;
  memset(&f, 0, sizeof(f));
  f.mac = mac;
  f.status = status;
  UtilCopyText(f.type, sizeof(f.type), type);
  UtilCopyText(f.alias, sizeof(f.alias), alias);
  snprintf(f.cloudDeviceId, sizeof(f.cloudDeviceId), "C%039lld", (long long)mac);
  UtilCopyText(f.fwId, sizeof(f.fwId), "fw-1");
  UtilCopyText(f.hwId, sizeof(f.hwId), "hw-1");
  f.sameRegion = 1;
  return f;
}

// The pages a load asks for, by start index, for an account of total
// devices whose every nth record (0: none) has no MAC.
std::vector<int32_t> PagesOf(int32_t total, int32_t withoutMacEvery = 0) {
  IPCCloudListPaging paging;
  std::vector<int32_t> pages;
  int32_t collected = 0;
  for (;;) {
    pages.push_back(paging.NextIndex());
    int32_t answered = total - paging.NextIndex() < IPC_CLOUD_PAGE_LIMIT ? total - paging.NextIndex()
                                                                          : IPC_CLOUD_PAGE_LIMIT;
    for (int32_t i = 0; i < answered; ++i) {
      if (withoutMacEvery == 0 || (paging.NextIndex() + i) % withoutMacEvery != 0) ++collected;
    }
    if (paging.AfterPage(answered, total, collected) == 0) break;
    if (pages.size() > 100) break;
  }
  return pages;
}

TEST(CloudListPaging, PagesToTheEndTheCapOrTheLastIndexTheCloudTakes) {
  EXPECT_EQ(PagesOf(0), (std::vector<int32_t>{0}));
  EXPECT_EQ(PagesOf(45), (std::vector<int32_t>{0, 20, 40}));
  EXPECT_EQ(PagesOf(40), (std::vector<int32_t>{0, 20}));
  EXPECT_EQ(PagesOf(260).back(), 240);
  // The cloud takes no start index past IPC_CLOUD_PAGE_INDEX_MAX: larger
  // accounts stop after the page at 240, and the rest was never asked for.
  EXPECT_EQ(PagesOf(310).back(), 240);
  EXPECT_EQ(PagesOf(1000).size(), 13u);
  IPCCloudListPaging paging;
  for (int32_t p = 0; p < 13; ++p) paging.AfterPage(20, 1000, (p + 1) * 20);
  EXPECT_EQ(paging.NotFetched(), 740);
  // Records without a MAC count towards nothing; the index bound still holds.
  EXPECT_EQ(PagesOf(1000, 2).back(), 240);
  EXPECT_LE((int)PagesOf(100000, 1).size(), IPC_CLOUD_LIST_PAGE_MAX);
}

TEST(CloudListPaging, ACloudThatStopsGivingRecordsEndsTheLoad) {
  IPCCloudListPaging paging;
  EXPECT_EQ(paging.AfterPage(20, 45, 20), 1);
  EXPECT_EQ(paging.AfterPage(0, 45, 20), 0);
  EXPECT_EQ(paging.NotFetched(), 25);
}

TEST(CloudDeviceRecord, TheAnswerMakesTheRecord) {
  EXPECT_EQ(IPCMakeCloudDevice(Fields(0, 1)), nullptr);
  struct Case {
    const char* type;
    int status;
    int32_t kind, online;
  } const cases[] = {{IPC_CLOUD_CAMERA_TYPE, 1, IPC_KIND_CAMERA, 1}, {IPC_CLOUD_RECORDER_TYPE, 0, IPC_KIND_RECORDER, 0}};
  for (const Case& c : cases) {
    IPCDEVICE* d = IPCMakeCloudDevice(Fields(0x0A0B0C0D0E0F, c.status, c.type, "hall"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetDeviceID(), 0x0A0B0C0D0E0Fll);
    EXPECT_STREQ(d->GetBasicInfo()->mac, "0A-0B-0C-0D-0E-0F");
    EXPECT_EQ(d->GetDeviceType(), c.kind) << c.type;
    EXPECT_EQ(d->GetListOnline(IPC_LIST_CLOUD), c.online);
    EXPECT_EQ(d->IsInList(IPC_LIST_LOCAL), 0);
    EXPECT_STREQ(d->GetAlias(), "hall");
    EXPECT_STREQ(d->GetUsername(), "admin");
    IPCDEVICE::Release(d);
  }
}

class CloudMerge : public ::testing::Test {
 protected:
  // A listed device of list type, online or not.
  IPCDEVICE* List(int64_t mac, int32_t listType, int32_t online) {
    IPCDEVICE* d = new IPCDEVICE();
    d->SetDeviceID(mac);
    d->SetListOnline(online, listType);
    d->SetAlias("old");
    EXPECT_EQ(lists.GetDeviceList()->Append(d), 0);
    return d;
  }
  void Collect(const IPCCloudDeviceFields& f) { ASSERT_EQ(collected.Append(IPCMakeCloudDevice(f)), 0); }
  IPCDEVICE* Find(int64_t mac) {
    DeviceKey key{mac, IPC_LIST_ALL, -1};
    return lists.GetDeviceList()->FindByKey(nullptr, key, true);
  }
  IPCDeviceListContext lists;
  IPCDEVICELIST collected;
};

TEST_F(CloudMerge, NewChangedVanishedAndSharedInDevices) {
  IPCDEVICE* changed = List(1, IPC_LIST_CLOUD, 0);
  IPCDEVICE* vanished = List(2, IPC_LIST_CLOUD, 1);
  IPCDEVICE* shared = List(3, IPC_LIST_CLOUD, 1);
  shared->GetBasicInfo()->sharedIn = 1;
  // Local and cloud at once: the local state stays, the cloud fields change.
  IPCDEVICE* local = List(4, IPC_LIST_LOCAL, 1);
  local->SetListOnline(0, IPC_LIST_CLOUD);
  local->SetLocallyReachable(1);
  Collect(Fields(1, 1, IPC_CLOUD_CAMERA_TYPE, "renamed"));
  Collect(Fields(4, 1, IPC_CLOUD_CAMERA_TYPE, "both"));
  Collect(Fields(5, 0, IPC_CLOUD_RECORDER_TYPE, "new"));

  IPCCloudMergeOutcome out;
  ASSERT_EQ(IPCMergeCloudDevices(&lists, &collected, &out), IPC_OK);
  EXPECT_EQ(out.added, 1);
  EXPECT_EQ(out.updated, 2);
  EXPECT_EQ(out.removed, 1);
  EXPECT_EQ(out.leftOut, 0);
  EXPECT_STREQ(changed->GetAlias(), "renamed");
  EXPECT_EQ(changed->GetListOnline(IPC_LIST_CLOUD), 1);
  EXPECT_EQ(vanished->IsInList(IPC_LIST_CLOUD), 0);
  EXPECT_EQ(shared->IsInList(IPC_LIST_CLOUD), 1);
  EXPECT_EQ(local->GetListOnline(IPC_LIST_LOCAL), 1);
  EXPECT_EQ(local->GetListOnline(IPC_LIST_CLOUD), 1);
  EXPECT_STREQ(local->GetAlias(), "both");
  EXPECT_EQ(local->GetLocallyReachable(), 0);
  IPCDEVICE* added = Find(5);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, collected.Get(2));  // a copy: the collection stays the task's
  EXPECT_EQ(added->GetDeviceType(), IPC_KIND_RECORDER);
  EXPECT_EQ(added->GetListOnline(IPC_LIST_CLOUD), 0);
}

TEST_F(CloudMerge, AnEmptyAccountEmptiesTheCloudListButSharedIn) {
  List(1, IPC_LIST_CLOUD, 1);
  IPCDEVICE* shared = List(2, IPC_LIST_CLOUD, 1);
  shared->GetBasicInfo()->sharedIn = 1;
  IPCCloudMergeOutcome out;
  ASSERT_EQ(IPCMergeCloudDevices(&lists, &collected, &out), IPC_OK);
  EXPECT_EQ(out.removed, 1);
  EXPECT_EQ(lists.CountDevicesInList(IPC_LIST_CLOUD), 1);
}

TEST_F(CloudMerge, TheCloudListTakesNoMoreThanItsCap) {
  // A record of the account's kept from before, in no list now: it does
  // not come back past the cap either.
  IPCDEVICE* kept = List(400, IPC_LIST_LOCAL, 1);
  kept->SetListOnline(-1, IPC_LIST_LOCAL);
  for (int64_t mac = 1; mac <= 310; ++mac) Collect(Fields(mac, 1));
  Collect(Fields(400, 1));
  IPCCloudMergeOutcome out;
  ASSERT_EQ(IPCMergeCloudDevices(&lists, &collected, &out), IPC_OK);
  EXPECT_EQ(out.added, IPC_CLOUD_LIST_CAP);
  EXPECT_EQ(out.leftOut, 311 - IPC_CLOUD_LIST_CAP);
  EXPECT_EQ(lists.CountDevicesInList(IPC_LIST_CLOUD), IPC_CLOUD_LIST_CAP);
  EXPECT_EQ(kept->IsInList(IPC_LIST_CLOUD), 0);
}

}  // namespace
