// orvex-test-label: tsan
// The cloud device list tasks and the device list batch tasks end to end
// through the started app context, with its real threads, against the
// stand-in cloud: the authority batches of a 300-device cloud list and the
// update of its online devices, the firmware check over 45 devices in
// batches of 20 whose sub-tasks take most of their own lifetime, an update
// over a list without devices, the first failing sub-result as a batch's
// code, and the withdrawal of what a task that ended still waited for
// (queued requests, running sub-tasks).
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/ipc_worker_threads.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/ipc_cloud_device_batch_tasks.h"
#include "engine/tasks/ipc_device_list_batch_tasks.h"
#include "engine/tasks/ipc_fan_out_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace {

std::string CloudId(int n) {
  char id[48];
  snprintf(id, sizeof(id), "90000000000000000000000000000000000%05d", n);
  return id;
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const char kManyUser[] = "many@cloud.test";
const char kManyPassword[] = "Many-pass-5";
const int64_t kDoorMac = 11042563100161;  // the installer's online camera
const int64_t kShopMac = 11042563100162;  // its offline recorder of region euw1
const int64_t kYardMac = 11042563100163;  // its offline camera

// The default fixture with the many-device account holding count devices.
std::string FixtureWithManyDevices(int count) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  cJSON* item = nullptr;
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "cloudDevices")) {
    if (cJSON_GetObjectItemCaseSensitive(item, "generate") != nullptr) {
      cJSON_ReplaceItemInObject(item, "generate", cJSON_CreateNumber(count));
    }
  }
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text;
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// The default fixture with the installer's devices answering QR codes of
// 16 characters, the length an onboarding code is made from.
std::string FixtureWithFullQrCodes() {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  cJSON* item = nullptr;
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "cloudDevices")) {
    const cJSON* qr = cJSON_GetObjectItemCaseSensitive(item, "qrCode");
    if (cJSON_IsString(qr) && strlen(qr->valuestring) == 15) {
      std::string full = std::string(qr->valuestring) + "X";
      cJSON_ReplaceItemInObject(item, "qrCode", cJSON_CreateString(full.c_str()));
    }
  }
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text;
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// A sub-task of the firmware walk: it answers 0 once 14 s of the engine's
// clock have passed since it was made, within its own 15 s lifetime.
class SlowCheck : public IPCSimpleBaseExecutorTask {
 public:
  SlowCheck(uint32_t* outId, IPCAPPCONTEXT* context)
      : IPCSimpleBaseExecutorTask(outId, context, nullptr, -1), made(PlatClockMonotonicMs()) {}
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t) override {
    if (PlatClockMonotonicMs() - made >= 14000) SetStep(-1);
    return kNoRequest;
  }
  int32_t OnResponse(int32_t) override { return SetStep(-1); }
  int32_t OnStop() override { return PostResult("", -1, 0, 0, nullptr); }

 private:
  uint64_t made;
};

// A fan-out whose slots wait for ids the test names and whose answers the
// test posts: the rule that keeps the batch's first failing code.
class ScriptedFanOut : public IPCFanOutExecutorTask {
 public:
  ScriptedFanOut(uint32_t* outId, IPCAPPCONTEXT* context, std::vector<int32_t> ids)
      : IPCFanOutExecutorTask(outId, context, kSubTaskResults), waitFor(std::move(ids)) {}
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t) override {
    for (int32_t id : waitFor) AddSlot(id, nullptr);
    return BeginWait();
  }
  int32_t OnResponse(int32_t) override {
    int32_t left = PollSlots([&](size_t, const QZMESSAGE& m) { KeepFirstFailure(m.iParam0, 0); });
    if (left > 0) return 0;
    ApplyFirstFailure();
    return SetStep(-1);
  }
  int32_t OnFinish() override { return PostResult("", -1, 0, 0, nullptr); }

 private:
  std::vector<int32_t> waitFor;
};

class CloudDeviceTasks : public loginkit::CloudRoadTest {
 protected:
  void TearDown() override {
    PlatClockSetManual(0);
    loginkit::CloudRoadTest::TearDown();
  }
  // A device of the context's list: in listType, online or offline there.
  void AddListed(int64_t id, int32_t listType, int32_t online, const std::string& cloudId = std::string()) {
    IPCDEVICE* d = new IPCDEVICE();
    d->SetDeviceID(id);
    d->SetMacFromDeviceID(id);
    d->SetListOnline(online, listType);
    d->SetCloudDeviceID(cloudId.c_str());
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    ASSERT_EQ(lists->Lock(), 0);
    ASSERT_EQ(lists->GetDeviceList()->Append(d), 0);
    lists->Unlock();
  }
  // The result of id on internal-appout, looked for up to ms of real time
  // (the engine's clock may be the manual one).
  bool TakeResult(uint32_t id, QZMESSAGE* m, int ms = 40000) {
    return kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, m, ctx->GetAppOutQueue(1)) == 0; }, ms);
  }
  // Loads the account's list through the request function: its result.
  QZMESSAGE LoadCloudList() {
    uint32_t id = 0;
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_EQ(ctx->CloudReqGetDeviceListFromCloud(&id, 0), 0);
    EXPECT_TRUE(TakeResult(id, &m)) << "no result of the list load";
    return m;
  }
  int InCloudList() {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return -1;
    int n = lists->CountDevicesInList(IPC_LIST_CLOUD);
    lists->Unlock();
    return n;
  }
  // A copy of what the listed device of id holds (in any list).
  struct Seen {
    bool found = false;
    int32_t cloud = -1, local = -1, kind = -1;
    std::string alias, offlineTime, storageVersion;
  };
  Seen Look(int64_t id) {
    Seen out;
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return out;
    DeviceKey key{id, IPC_LIST_ALL, -1};
    IPCDEVICE* d = lists->GetDeviceList()->FindByKey(nullptr, key, true);
    if (d != nullptr) {
      out.found = true;
      out.cloud = d->GetListOnline(IPC_LIST_CLOUD);
      out.local = d->GetListOnline(IPC_LIST_LOCAL);
      out.kind = d->GetDeviceType();
      out.alias = d->GetAlias();
      out.offlineTime = d->GetOfflineTime();
      out.storageVersion = d->GetModuleSpec(-1)->cloud_storage_version;
    }
    lists->Unlock();
    return out;
  }
  std::vector<std::string> PageIndexes() {
    std::vector<std::string> out;
    for (const kit::CloudRequest& r : RequestsOf("getDeviceListByPage")) {
      out.push_back(r.BodyValue("params.index") + "/" + r.BodyValue("params.limit"));
    }
    return out;
  }
  int Broadcasts(int kind) {
    int n = 0;
    for (const auto& d : log->All()) {
      if (((uint32_t)d.message.iID & 0xFF000000u) == 0xFF000000u && d.message.iParam0 == kind) ++n;
    }
    return n;
  }
};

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
  ASSERT_TRUE(cloud.Start(FixtureWithManyDevices(300))) << cloud.Error();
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

TEST_F(CloudDeviceTasks, DevicesOfAnotherRegionAreRefreshedFromTheCloudThoseWithoutAServerSkipped) {
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  ASSERT_EQ(LoadCloudList().iParam0, 0);
  // A second device of another region, but without its server's address.
  AddListed(779, IPC_LIST_CLOUD, 1, CloudId(779));
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  int32_t other = 0;
  for (int32_t i = 0; i < lists->GetDeviceList()->Count(); ++i) {
    IPCDEVICE* d = lists->GetDeviceList()->Get(i);
    if (d->GetDeviceID() == 779) d->SetIsSameRegion(0);
    if (d->GetIsSameRegion() == 0 && d->GetAppServerUrl()[0] != '\0') ++other;
    if (d->GetDeviceID() == kShopMac) d->SetAlias("stale");
  }
  lists->Unlock();
  ASSERT_EQ(other, 1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->DevReqUpdateDeviceListForNotSameRegion(&id, IPC_LIST_CLOUD), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  std::vector<kit::CloudRequest> infos = RequestsOf("getDeviceInfo");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].BodyValue("params.deviceId"), "8000000000000000000000000000000000000002");
  EXPECT_EQ(Look(kShopMac).alias, "Shop");
}

TEST_F(CloudDeviceTasks, CamerasWithoutAValidQrCodeGetTheCloudsFirstFailureEndsTheWalk) {
  cloud.Stop();
  ASSERT_TRUE(cloud.Start(FixtureWithFullQrCodes())) << cloud.Error();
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
  // The first answer refused: the walk ends with the cloud's code, the
  // other request withdrawn, no code stored.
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
  size_t asked = RequestsOf("getQRCodeByDeviceId").size();
  // Both cameras, not the recorder.
  ASSERT_EQ(ctx->CloudReqGetQrcodeForAllDevice(&id), 0);
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(RequestsOf("getQRCodeByDeviceId").size(), asked + 2);
  EXPECT_TRUE(validCode(kDoorMac));
  EXPECT_TRUE(validCode(kYardMac));
  EXPECT_FALSE(validCode(kShopMac));
  // With valid codes nothing is asked again.
  ASSERT_EQ(ctx->CloudReqGetQrcodeForAllDevice(&id), 0);
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(RequestsOf("getQRCodeByDeviceId").size(), asked + 2);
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

  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqGetAuthorityData(&id), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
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

TEST_F(CloudDeviceTasks, FirmwareCheckOf45DevicesIn20s_EachBatchWaitingForItsSlowChecks) {
  for (int i = 0; i < 45; ++i) AddListed(2000 + i, IPC_LIST_LOCAL, 1);
  AddListed(3000, IPC_LIST_LOCAL, 0);  // offline: not checked
  std::atomic<int> started{0};
  PlatClockSetManual(1);
  uint32_t id = 0;
  IPCAppCheckFirmwareUpgradeForAllDevice* task = new IPCAppCheckFirmwareUpgradeForAllDevice(
      &id, ctx.get(), IPC_LIST_LOCAL, [&](uint32_t* out, IPCDEVICE*, int32_t) {
        ++started;
        IPCThreadTask* check = new SlowCheck(out, ctx.get());
        check->SetOutQueue(ctx->GetAppOutQueue(1));
        return ctx->PostTask(check, 1);
      });
  task->SetOutQueue(ctx->GetAppOutQueue(1));
  ASSERT_EQ(ctx->PostTask(task, 1), 0);
  // Each batch's checks answer 14 s after they start: three batches run
  // 42 s, well past the default 15 s lifetime of the walk.
  for (int expected : {20, 40, 45}) {
    ASSERT_TRUE(kit::Eventually([&] { return started.load() == expected; }, 20000)) << started.load();
    PlatClockAdvanceMs(14000);
  }
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(started.load(), 45);
  EXPECT_TRUE(kit::Eventually([&] { return Broadcasts(14) == 1; }));
}

TEST_F(CloudDeviceTasks, AnUpdateOverNoPresentDeviceReportsCountZero) {
  AddListed(4000, IPC_LIST_CLOUD, 1);  // present in another list only
  uint32_t id = 0;
  ASSERT_EQ(ctx->DevReqUpdateDeviceList(&id, IPC_LIST_LOCAL, 0), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_STREQ(m.acText, "0");
  EXPECT_EQ(ctx->DevReqUpdateDeviceList(&id, 7, 0), IPC_ERR_ARGUMENT);
}

TEST_F(CloudDeviceTasks, ABatchReportsItsFirstFailingCodeNeverTheirCombination) {
  struct Case {
    std::vector<int32_t> codes;
    int32_t expected;
  } const cases[] = {
      {{0, IPC_ERR_TIMEOUT, IPC_ERR_NETWORK}, IPC_ERR_TIMEOUT},  // -2 | -15 would read -1
      {{IPC_ERR_SERVER, IPC_ERR_TIMEOUT}, IPC_ERR_SERVER},       // -10 | -2 would read -2
      {{0, 0}, 0},
  };
  // The batch reports on a queue of its own, so that internal-appout holds
  // only the sub-results the test posts.
  RecordQueue results;
  ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 64, &results));
  int32_t next = 0x7A000001;
  for (const Case& c : cases) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < c.codes.size(); ++i) ids.push_back(next++);
    uint32_t id = 0;
    ScriptedFanOut* task = new ScriptedFanOut(&id, ctx.get(), ids);
    task->SetOutQueue(&results);
    ASSERT_EQ(ctx->PostTask(task, 1), 0);
    // In order, each after the task has started waiting for it.
    for (size_t i = 0; i < ids.size(); ++i) {
      QZMESSAGE r;
      QZMessageClear(&r);
      r.iID = ids[i];
      r.iParam0 = c.codes[i];
      ASSERT_EQ(QZMessageSend(&r, ctx->GetAppOutQueue(1)), 0);
      ASSERT_TRUE(kit::Eventually([&] { return RecordQueueCount(ctx->GetAppOutQueue(1)) == 0; }, 10000));
    }
    QZMESSAGE m;
    ASSERT_TRUE(kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, &m, &results) == 0; }, 10000));
    EXPECT_EQ(m.iParam0, c.expected);
  }
  RecordQueueDestroy(&results);
}

// A loopback port that takes connections and never answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    if (fd_ >= 0 && bind(fd_, (sockaddr*)&a, n) == 0 && listen(fd_, 16) == 0 && getsockname(fd_, (sockaddr*)&a, &n) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~SilentPort() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(CloudDeviceTasks, ACancelledUpdateEndsItsConnectsAndDropsTheirResults) {
  SilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  for (int i = 0; i < 2; ++i) {
    AddListed(6000 + i, IPC_LIST_LOCAL, 1);
    ASSERT_EQ(lists->Lock(), 0);
    IPCDEVICE* d = lists->GetDeviceList()->Get(i);
    d->SetIP("127.0.0.1");
    d->SetHttpPort(silent.Port());
    d->SetUsername("admin");
    lists->RebindDevice(d);
    lists->Unlock();
  }
  IPCEXECUTORTHREAD* executor = ctx->GetExecutorThread();
  auto running = [&] {
    int n = 0;
    if (executor->LockTasks() != 0) return -1;
    QZTHREADTASK** table = executor->GetTaskTable();
    for (int32_t s = 0; s < executor->GetSlotCount(); ++s) n += table[s] != nullptr ? 1 : 0;
    executor->UnlockTasks();
    return n;
  };
  int idle = running();
  uint32_t id = 0;
  ASSERT_EQ(ctx->DevReqUpdateDeviceList(&id, IPC_LIST_LOCAL, 0), 0);
  // Both connects run: two login tasks beside the update.
  ASSERT_TRUE(kit::Eventually([&] { return running() == idle + 3; }, 10000)) << running();
  ASSERT_EQ(ctx->CancelExecutorTask(id), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, IPC_ERR_CANCELLED);
  // The connects ended with it and nothing of theirs waits on
  // internal-appout.
  EXPECT_TRUE(kit::Eventually([&] { return running() == idle; }, 10000)) << running();
  EXPECT_EQ(RecordQueueCount(ctx->GetAppOutQueue(1)), 0);
}

}  // namespace
