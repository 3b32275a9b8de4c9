// orvex-test-label: tsan
// The cloud device list tasks end to end through the started app context,
// with its real threads, against the stand-in cloud: a 45-device account in
// pages of 20 merged once; the merge of new, changed, vanished and shared-in
// devices; an account past the last page the cloud takes, loaded to there
// with the limit's code; a page failing midway that leaves the list alone;
// a cancelled load whose page is withdrawn; storage support and offline
// times of the offline devices; the QR codes of the cameras, ended by the
// first refused answer; the authority batches of a 300-device list with the
// update of its online devices, an update whose ten batches outlast the
// default lifetime; and a cancelled batch's requests withdrawn.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/tasks/ipc_fan_out_task.h"
#include "tests/engine/tasks/cloud_devices/cloud_device_tasks_kit.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using devtaskkit::CloudDeviceTasks;
using devtaskkit::CloudId;
using devtaskkit::kDoorMac;
using devtaskkit::kManyPassword;
using devtaskkit::kManyUser;
using devtaskkit::kShopMac;
using devtaskkit::kYardMac;
using devtaskkit::Occurrences;

int CountAuthorityCommit(void* count) {
  ++*static_cast<std::atomic<int>*>(count);
  return 0;
}

TEST_F(CloudDeviceTasks, AnAccountOf45DevicesPagesAt0_20_40AndMergesOnce) {
  ASSERT_EQ(Login(kManyUser, kManyPassword, 0).iParam0, 0);
  kit::LogCapture engineLog("orvex-list-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  QZMESSAGE m = LoadCloudList();
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(PageIndexes(), (std::vector<std::string>{"0/20", "20/20", "40/20"}));
  EXPECT_EQ(InCloudList(), 45);
  std::string text = engineLog.Text();
  EXPECT_EQ(Occurrences(text, "cloud list merged"), 1) << text;
  EXPECT_EQ(Occurrences(text, "LoadDeviceFromCloud add new device"), 45);
  // Every fifth device is offline.
  int offline = 0;
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  for (int32_t i = 0; i < lists->GetDeviceList()->Count(); ++i) {
    offline += lists->GetDeviceList()->Get(i)->GetListOnline(IPC_LIST_CLOUD) == 0 ? 1 : 0;
  }
  lists->Unlock();
  EXPECT_EQ(offline, 9);
}

TEST_F(CloudDeviceTasks, TheMergeTakesNewChangedAndVanishedDevicesAndKeepsSharedIn) {
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  // The door camera is on the LAN already (local list), named "old".
  AddListed(kDoorMac, IPC_LIST_LOCAL, 1);
  AddListed(777, IPC_LIST_CLOUD, 1, CloudId(777));  // no longer the account's
  AddListed(778, IPC_LIST_CLOUD, 1, CloudId(778));  // shared in by another account
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  lists->GetDeviceList()->Get(0)->SetAlias("old");
  lists->GetDeviceList()->Get(2)->GetBasicInfo()->sharedIn = 1;
  lists->Unlock();

  EXPECT_EQ(LoadCloudList().iParam0, 0);
  Seen door = Look(kDoorMac);
  EXPECT_EQ(door.alias, "Door");
  EXPECT_EQ(door.cloud, 1);
  EXPECT_EQ(door.local, 1);  // its local state stays
  EXPECT_EQ(Look(777).cloud, -1);
  EXPECT_EQ(Look(778).cloud, 1);
  Seen shop = Look(kShopMac);
  EXPECT_EQ(shop.cloud, 0);
  EXPECT_EQ(shop.kind, IPC_KIND_RECORDER);
  EXPECT_EQ(shop.alias, "Shop");
  EXPECT_EQ(Look(kYardMac).cloud, 0);
  EXPECT_EQ(InCloudList(), 4);
}

TEST_F(CloudDeviceTasks, AnAccountAboveWhatOneLoadTakesLoadsWhatFitsAndSaysSo) {
  cloud.Stop();
  ASSERT_TRUE(cloud.Start(devtaskkit::FixtureWithManyDevices(300))) << cloud.Error();
  StopEngine();
  StartEngine();
  ASSERT_EQ(Login(kManyUser, kManyPassword, 0).iParam0, 0);
  QZMESSAGE m = LoadCloudList();
  // Never "success with nothing loaded": the pages the cloud takes are
  // loaded, and the result names the account's count.
  EXPECT_EQ(m.iParam0, IPC_ERR_DEVICE_LIMIT);
  EXPECT_EQ((int32_t)(m.llParam & 0xffffffff), 300);
  std::vector<std::string> pages = PageIndexes();
  ASSERT_EQ(pages.size(), 13u);
  EXPECT_EQ(pages.back(), "240/20");
  EXPECT_EQ(InCloudList(), 260);
}

TEST_F(CloudDeviceTasks, AFailingPageMidwayLeavesTheListAsItWas) {
  ASSERT_EQ(Login(kManyUser, kManyPassword, 0).iParam0, 0);
  AddListed(777, IPC_LIST_CLOUD, 1, CloudId(777));
  ASSERT_TRUE(cloud.SetFaults(
      R"({"rules": [{"comm": "getDeviceListByPage", "nth": 2, "fault": "error", "code": -80001}]})"));
  QZMESSAGE m = LoadCloudList();
  EXPECT_EQ(m.iParam0, IPC_ERR_SERVER);
  EXPECT_EQ((int32_t)(m.llParam & 0xffffffff), -80001);
  EXPECT_EQ(PageIndexes().size(), 2u);
  // Nothing of the first page was merged, nothing was taken out.
  EXPECT_EQ(InCloudList(), 1);
  EXPECT_EQ(Look(777).cloud, 1);
}

TEST_F(CloudDeviceTasks, ACancelledLoadWithdrawsItsPage_ItsLateAnswerNeverComes) {
  ASSERT_EQ(Login(kManyUser, kManyPassword, 0).iParam0, 0);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getDeviceListByPage", "fault": "hold", "ms": 60000}]})"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqGetDeviceListFromCloud(&id, 0), 0);
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("getDeviceListByPage").size() == 1; }, 20000));
  ASSERT_EQ(ctx->CancelExecutorTask(id), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, IPC_ERR_CANCELLED);
  EXPECT_EQ(RecordQueueCount(ctx->GetCommOutQueue(1)), 0);
  PlatClockAdvanceMs(10000);
  EXPECT_FALSE(kit::Eventually([&] { return RecordQueueCount(ctx->GetCommOutQueue(1)) > 0; }, 1500));
  EXPECT_EQ(InCloudList(), 0);
}

TEST_F(CloudDeviceTasks, OfflineCloudDevicesGetTheirStorageSupportAndOfflineTime) {
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  ASSERT_EQ(LoadCloudList().iParam0, 0);
  uint32_t id = 0;
  QZMESSAGE m;
  ASSERT_EQ(ctx->CloudReqCheckStorageSupport(&id, 0), 0);
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  ASSERT_EQ(ctx->CloudReqGetDeviceOfflineTime(&id), 0);
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  // The two offline devices in one request each; the online door in none.
  ASSERT_EQ(RequestsOf("checkStorageSupport").size(), 1u);
  std::string asked = RequestsOf("checkStorageSupport")[0].body;
  EXPECT_EQ(Occurrences(asked, "80000000000000000000000000000000000000"), 2) << asked;
  ASSERT_EQ(RequestsOf("getLastOfflineTimeByDeviceList").size(), 1u);
  // The yard camera supports cloud storage without naming a version: 1.0.
  EXPECT_EQ(Look(kYardMac).storageVersion, "1.0");
  EXPECT_EQ(Look(kShopMac).storageVersion, "");
  EXPECT_EQ(Look(kYardMac).offlineTime, "1765000000003");
  EXPECT_EQ(Look(kShopMac).offlineTime, "1765000000002");
  EXPECT_EQ(Look(kDoorMac).offlineTime, "");
}

TEST_F(CloudDeviceTasks, CamerasWithoutAValidQrCodeGetTheCloudsFirstFailureEndsTheWalk) {
  cloud.Stop();
  ASSERT_TRUE(cloud.Start(devtaskkit::FixtureWithFullQrCodes())) << cloud.Error();
  StopEngine();
  StartEngine();
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  ASSERT_EQ(LoadCloudList().iParam0, 0);
  auto validCode = [&](int64_t mac) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return false;
    DeviceKey key{mac, IPC_LIST_ALL, -1};
    IPCDEVICE* d = lists->GetDeviceList()->FindByKey(nullptr, key, true);
    bool valid = d != nullptr && IPCUtils::CheckOnboardCode(d->GetQRCode()) == 0;
    lists->Unlock();
    return valid;
  };
  // The first request refused: the walk ends with the cloud's code and
  // withdraws the other request if it is still pending.
  ASSERT_TRUE(cloud.SetFaults(
      R"({"rules": [{"comm": "getQRCodeByDeviceId", "nth": 1, "fault": "error", "code": -80002}]})"));
  uint32_t id = 0;
  QZMESSAGE m;
  ASSERT_EQ(ctx->CloudReqGetQrcodeForAllDevice(&id), 0);
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, IPC_ERR_SERVER);
  EXPECT_EQ((int32_t)(m.llParam & 0xffffffff), -80002);
  EXPECT_EQ(RecordQueueCount(ctx->GetCommOutQueue(1)), 0);
  ASSERT_TRUE(cloud.ClearFaults());
  // The withdrawn request may have been on its way already: the cloud may
  // still record it after the walk has ended. Its answer may even have come
  // before the refusal did, and then its code was kept.
  size_t asked = RequestsOf("getQRCodeByDeviceId").size();
  const size_t stillInvalid = (validCode(kDoorMac) ? 0u : 1u) + (validCode(kYardMac) ? 0u : 1u);
  EXPECT_GE(stillInvalid, 1u);
  // The cameras still without a valid code, not the recorder.
  ASSERT_EQ(ctx->CloudReqGetQrcodeForAllDevice(&id), 0);
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  const size_t second = RequestsOf("getQRCodeByDeviceId").size();
  EXPECT_GE(second, asked + stillInvalid);
  EXPECT_LE(second, asked + stillInvalid + 1);
  EXPECT_TRUE(validCode(kDoorMac));
  EXPECT_TRUE(validCode(kYardMac));
  EXPECT_FALSE(validCode(kShopMac));
  // With valid codes nothing is asked again.
  ASSERT_EQ(ctx->CloudReqGetQrcodeForAllDevice(&id), 0);
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(RequestsOf("getQRCodeByDeviceId").size(), second);
}

TEST_F(CloudDeviceTasks, AuthorityIn128s_ThenTheUpdateOfTheOnlineDevicesIn32s) {
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  kit::LogCapture engineLog("orvex-authority-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  for (int i = 0; i < 300; ++i) AddListed(1000 + i, IPC_LIST_CLOUD, 0, CloudId(i));
  for (int i = 0; i < 33; ++i) AddListed(5000 + i, IPC_LIST_CLOUD, 1, CloudId(500 + i));
  // Online in the local list: not asked for.
  AddListed(9000, IPC_LIST_LOCAL, 1, CloudId(900));
  ASSERT_EQ(ctx->GetDeviceListContext()->Lock(), 0);
  ctx->GetDeviceListContext()->GetDeviceList()->Get(333)->SetListOnline(0, IPC_LIST_CLOUD);
  ctx->GetDeviceListContext()->Unlock();

  // dev.db's commits while the batches are saved: one a batch, not one a
  // device (the hook is set and taken off under the database's lock).
  std::atomic<int> commits{0};
  IPCSqlite* db = ctx->GetSqlContext();
  db->Lock();
  sqlite3_commit_hook(db->Handle(), &CountAuthorityCommit, &commits);
  db->Unlock();
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqGetAuthorityData(&id), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  db->Lock();
  sqlite3_commit_hook(db->Handle(), nullptr, nullptr);
  db->Unlock();
  EXPECT_GE(commits.load(), 3);
  EXPECT_LT(commits.load(), 10);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(RequestsOf("getAuthorityData").size(), 300u);
  std::string text = engineLog.Text();
  EXPECT_EQ(Occurrences(text, "authority batch of 128 devices"), 2) << text;
  EXPECT_EQ(Occurrences(text, "authority batch of 44 devices"), 1);
  // 33 online devices: one request of 32 ids and one of 1.
  std::vector<kit::CloudRequest> updates = RequestsOf("updateAuthorityData");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(Occurrences(updates[0].body + updates[1].body, "\"9000"), 33);
  EXPECT_EQ(ctx->GetDeviceListContext()->GetBusy(), 0);
  EXPECT_TRUE(kit::Eventually([&] { return Broadcasts(10) == 1; }));
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  EXPECT_EQ(lists->GetDeviceList()->Get(0)->GetDataLoaded(), 1);
  EXPECT_EQ(lists->GetDeviceList()->Get(299)->GetDataLoaded(), 1);
  EXPECT_EQ(lists->GetDeviceList()->Get(300)->GetDataLoaded(), 0);
  lists->Unlock();
}

TEST_F(CloudDeviceTasks, AnUpdateOf304IdsLivesThroughItsTenBatches) {
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "updateAuthorityData", "fault": "hold", "ms": 60000}]})"));
  std::vector<std::string> ids;
  for (int i = 0; i < 304; ++i) ids.push_back(CloudId(i));
  std::vector<const char*> texts;
  for (const std::string& t : ids) texts.push_back(t.c_str());
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqUpdateAuthorityData(&id, texts.data(), (int32_t)texts.size()), 0);
  // Each batch waits out its request's own time-out, one after another:
  // ten of them run well past the default lifetime of 15 s.
  // A batch seen by the cloud may not have taken its start time yet when
  // the clock is moved: the clock is moved again until the next one goes.
  for (size_t batch = 1; batch <= 10; ++batch) {
    bool out = false;
    for (int tries = 0; tries < 5 && !out; ++tries) {
      out = kit::Eventually([&] { return RequestsOf("updateAuthorityData").size() >= batch; }, 4000);
      if (!out) PlatClockAdvanceMs(6000);
    }
    ASSERT_TRUE(out) << "batch " << batch << " never went out";
    PlatClockAdvanceMs(6000);
  }
  EXPECT_EQ(RequestsOf("updateAuthorityData").size(), 10u);
  // The last batch too may have taken its start time after the clock moved:
  // moved again until its time-out ends the task.
  QZMESSAGE m;
  bool done = false;
  for (int tries = 0; tries < 5 && !done; ++tries) {
    done = TakeResult(id, &m, 4000);
    if (!done) PlatClockAdvanceMs(6000);
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(m.iParam0, IPC_ERR_TIMEOUT);
}

TEST_F(CloudDeviceTasks, ACancelledBatchWithdrawsItsRequests_TheirLateAnswersNeverCome) {
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getAuthorityData", "fault": "hold", "ms": 60000}]})"));
  for (int i = 0; i < 3; ++i) AddListed(1000 + i, IPC_LIST_CLOUD, 0, CloudId(i));
  size_t before = RequestsOf("getAuthorityData").size();
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqGetAuthorityData(&id), 0);
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("getAuthorityData").size() == before + 3; }, 20000));
  ASSERT_EQ(ctx->CancelExecutorTask(id), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, IPC_ERR_CANCELLED);
  EXPECT_EQ(ctx->GetDeviceListContext()->GetBusy(), 0);
  // The three requests were withdrawn with their task: past their own
  // time-out no answer of theirs reaches internal-commout, where it would
  // push out the answers of other tasks.
  EXPECT_EQ(RecordQueueCount(ctx->GetCommOutQueue(1)), 0);
  PlatClockAdvanceMs(10000);
  EXPECT_FALSE(kit::Eventually([&] { return RecordQueueCount(ctx->GetCommOutQueue(1)) > 0; }, 1500));
}


}  // namespace
