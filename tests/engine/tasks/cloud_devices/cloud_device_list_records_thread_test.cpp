// orvex-test-label: tsan
// The account's cloud devices as the engine lists them, held against the
// cloud's own documents (tests/peers/cloud/fixtures/device_lists.json), not
// against what a reader produced: every device with a MAC becomes a listed
// device keyed by its MAC, with its alias, cloud id, cloud state, kind, MAC
// text, firmware and hardware ids (cut to the device record's room), app
// server, region flag and the user name "admin"; a device without a MAC is
// left out; a device already listed takes the cloud's values and loses its
// restore and LAN marks but keeps its local state; an account without
// devices takes every device out of the cloud list but those shared in;
// the list load refreshes the devices of other regions from their own
// region, where one device read anew takes the cloud's values again; and a
// full sign-in lists what the pages said.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_devices/cloud_device_tasks_kit.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/fake_resolver.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace cloud_list_records_test {

constexpr char kUser[] = "lists@cloud.test";
constexpr char kPassword[] = "Lists-pass-6";
constexpr char kEmptyUser[] = "empty@cloud.test";
constexpr char kEmptyPassword[] = "Empty-pass-7";
constexpr int kAccountDevices = 21;  // one of them without a MAC

// The room of the device record's texts that the list fills (with the
// terminator): a longer cloud value is cut to it.
constexpr size_t kAliasRoom = 65;
constexpr size_t kCloudIdRoom = 65;
constexpr size_t kFwIdRoom = 64;
constexpr size_t kHwIdRoom = 64;
constexpr size_t kServerUrlRoom = 256;

// One cloud device as the cloud's document gives it.
struct Document {
  std::string id, alias, type, fwId, hwId, region;
  int64_t mac = 0;
  int status = 0;
};

std::string Cut(const std::string& text, size_t room) { return text.substr(0, room - 1); }

std::string MacText(int64_t mac) {
  char out[32];
  snprintf(out, sizeof(out), "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", (unsigned)((mac >> 40) & 0xff),
           (unsigned)((mac >> 32) & 0xff), (unsigned)((mac >> 24) & 0xff), (unsigned)((mac >> 16) & 0xff),
           (unsigned)((mac >> 8) & 0xff), (unsigned)(mac & 0xff));
  return out;
}

std::string Text(const cJSON* item, const char* key) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(item, key);
  return cJSON_IsString(v) ? v->valuestring : "";
}

// The documents of the account (not the devices a rule makes).
std::vector<Document> Documents() {
  std::vector<Document> out;
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("device_lists").c_str());
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "cloudDevices")) {
    if (cJSON_GetObjectItemCaseSensitive(item, "generate") != nullptr || Text(item, "account") != kUser) continue;
    Document d;
    d.id = Text(item, "deviceId");
    d.alias = Text(item, "alias");
    d.type = Text(item, "deviceType");
    d.fwId = Text(item, "fwId");
    d.hwId = Text(item, "hwId");
    d.region = Text(item, "region");
    d.mac = (int64_t)cJSON_GetNumberValue(cJSON_GetObjectItemCaseSensitive(item, "deviceMac"));
    d.status = (int)cJSON_GetNumberValue(cJSON_GetObjectItemCaseSensitive(item, "status"));
    out.push_back(d);
  }
  cJSON_Delete(root);
  return out;
}

// The regional listeners by the names the cloud gives them.
const char* const kRegionHosts[] = {"use1.cloud.test", "euw1.cloud.test"};
const char* const kRegionListeners[] = {"use1", "euw1"};

class CloudListRecords : public devtaskkit::CloudDeviceTasks {
 protected:
  static void SetUpTestSuite() {
    // Before any context registers its catch-all entry, which would cover
    // the regional hosts with the system's trust alone.
    SslContextRegistry::Instance()->ResetForTest();
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
    for (const char* host : kRegionHosts)
      SslContextRegistry::Instance()->AddDomain(host, kit::TestPki::Shared().CaPem().c_str());
  }
  void SetUp() override {
    const std::string fixture = cloudpeer::DefaultFixtureWith("device_lists");
    ASSERT_FALSE(fixture.empty()) << "device_lists.json is missing or broken";
    ASSERT_TRUE(cloud.Start(fixture)) << cloud.Error();
    for (size_t i = 0; i < 2; ++i) dns.Set(kRegionHosts[i], {cloud.Host(kRegionListeners[i])});
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    StartEngine();
    ASSERT_EQ(0, ctx->SetRegionalCloudHosts("aps1.cloud.test euw1.cloud.test use1.cloud.test"));
    documents = Documents();
    ASSERT_EQ(documents.size(), 4u);
  }
  void TearDown() override {
    devtaskkit::CloudDeviceTasks::TearDown();
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
  }
  // The listed device's values, "" for a device not listed.
  struct Listed {
    bool found = false;
    int32_t cloud = -2, local = -2, kind = -2, sameRegion = -2, restored0 = -2, restored1 = -2;
    int reachable = -2;
    std::string alias, cloudId, mac, fwId, hwId, serverUrl, user;
  };
  Listed Of(int64_t key) {
    Listed out;
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return out;
    DeviceKey k{key, IPC_LIST_ALL, -1};
    IPCDEVICE* d = lists->GetDeviceList()->FindByKey(nullptr, k, true);
    if (d != nullptr) {
      out.found = true;
      out.cloud = d->GetListOnline(IPC_LIST_CLOUD);
      out.local = d->GetListOnline(IPC_LIST_LOCAL);
      out.kind = d->GetDeviceType();
      out.sameRegion = d->GetIsSameRegion();
      out.restored0 = d->GetRestoredFlags()[0];
      out.restored1 = d->GetRestoredFlags()[1];
      out.reachable = d->GetLocallyReachable();
      out.alias = d->GetAlias();
      out.cloudId = d->GetCloudDeviceID();
      out.mac = d->GetMac();
      out.fwId = d->GetFwId();
      out.hwId = d->GetHwId();
      out.serverUrl = d->GetAppServerUrl();
      out.user = d->GetUsername();
    }
    lists->Unlock();
    return out;
  }
  // A device's app server: the listener of its region, the account's own
  // (the main listener) when it names none.
  std::string ServerOf(const Document& d) {
    return cloudpeer::AdvertisedUrl(cloud, "device_lists", d.region.empty() ? "main" : d.region);
  }
  // What the list says of a document's device, field by field.
  // A device the list newly takes is the cloud's "admin"; one it had
  // already keeps its user name (user).
  void ExpectListed(const Document& d, const std::string& user = "admin") {
    const Listed got = Of(d.mac);
    ASSERT_TRUE(got.found) << d.id;
    EXPECT_EQ(got.cloud, d.status != 0 ? 1 : 0) << d.id;
    EXPECT_EQ(got.kind, d.type == "RORIR.NVR" ? IPC_KIND_RECORDER : IPC_KIND_CAMERA) << d.id;
    EXPECT_EQ(got.alias, Cut(d.alias, kAliasRoom)) << d.id;
    EXPECT_EQ(got.cloudId, Cut(d.id, kCloudIdRoom)) << d.id;
    EXPECT_EQ(got.mac, MacText(d.mac)) << d.id;
    EXPECT_EQ(got.fwId, Cut(d.fwId, kFwIdRoom)) << d.id;
    EXPECT_EQ(got.hwId, Cut(d.hwId, kHwIdRoom)) << d.id;
    EXPECT_EQ(got.serverUrl, Cut(ServerOf(d), kServerUrlRoom)) << d.id;
    EXPECT_EQ(got.sameRegion, d.region.empty() ? 1 : 0) << d.id;
    EXPECT_EQ(got.user, user) << d.id;
  }
  int ListedWithCloudId(const std::string& id) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return -1;
    int n = 0;
    for (int32_t i = 0; i < lists->GetDeviceList()->Count(); ++i)
      n += id == lists->GetDeviceList()->Get(i)->GetCloudDeviceID() ? 1 : 0;
    lists->Unlock();
    return n;
  }

  kit::FakeResolver dns;
  std::vector<Document> documents;
};

TEST_F(CloudListRecords, EveryDeviceWithAMacIsListedAsItsPageSaid) {
  ASSERT_EQ(Login(kUser, kPassword, 0).iParam0, 0);
  EXPECT_EQ(LoadCloudList().iParam0, 0);
  EXPECT_EQ(PageIndexes(), (std::vector<std::string>{"0/20", "20/20"}));
  EXPECT_EQ(InCloudList(), kAccountDevices - 1);
  for (const Document& d : documents) {
    if (d.mac == 0) {
      EXPECT_EQ(ListedWithCloudId(d.id), 0) << "a device without a MAC was listed: " << d.id;
      EXPECT_FALSE(Of(0).found);
      continue;
    }
    ExpectListed(d);
  }
}

TEST_F(CloudListRecords, AListedDeviceTakesTheCloudsValuesAndKeepsItsLocalState) {
  ASSERT_EQ(Login(kUser, kPassword, 0).iParam0, 0);
  const Document& d = documents[0];
  AddListed(d.mac, IPC_LIST_LOCAL, 1);
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  IPCDEVICE* known = lists->GetDeviceList()->Get(0);
  known->SetAlias("old");
  known->SetFwId("FW-OLD");
  known->SetHwId("HW-OLD");
  known->SetAppServerUrl("https://old.example");
  known->SetIsSameRegion(0);
  known->GetRestoredFlags()[0] = 5;
  known->GetRestoredFlags()[1] = 6;
  known->SetLocallyReachable(1);
  lists->Unlock();

  EXPECT_EQ(LoadCloudList().iParam0, 0);
  ExpectListed(d, "");
  const Listed got = Of(d.mac);
  EXPECT_EQ(got.local, 1);
  EXPECT_EQ(got.restored0, 0);
  EXPECT_EQ(got.restored1, 6);
  EXPECT_EQ(got.reachable, 0);
  EXPECT_EQ(ListedWithCloudId(d.id), 1);
}

TEST_F(CloudListRecords, AnAccountWithoutDevicesTakesAllButTheSharedInOutOfTheCloudList) {
  ASSERT_EQ(Login(kEmptyUser, kEmptyPassword, 0).iParam0, 0);
  AddListed(777, IPC_LIST_CLOUD, 1, devtaskkit::CloudId(777));
  AddListed(778, IPC_LIST_CLOUD, 0, devtaskkit::CloudId(778));
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  lists->GetDeviceList()->Get(1)->GetBasicInfo()->sharedIn = 1;
  lists->Unlock();
  EXPECT_EQ(LoadCloudList().iParam0, 0);
  EXPECT_EQ(PageIndexes(), (std::vector<std::string>{"0/20"}));
  EXPECT_EQ(Of(777).cloud, -1);
  EXPECT_EQ(Of(778).cloud, 0);
  EXPECT_EQ(InCloudList(), 1);
}

TEST_F(CloudListRecords, TheListLoadRefreshesTheDevicesOfOtherRegionsFromTheirOwn) {
  ASSERT_EQ(Login(kUser, kPassword, 0).iParam0, 0);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&id, IPC_LIST_CLOUD, 0, nullptr, 1));
  QZMESSAGE m;
  QZMessageClear(&m);
  ASSERT_TRUE(log->WaitFor(id, &m, 90000));
  EXPECT_EQ(m.iParam0, 0) << TextOf(m);
  // One device-info request for each device of another region, sent to
  // that region's listener.
  std::vector<std::string> asked;
  for (const kit::CloudRequest& r : RequestsOf("getDeviceInfo")) {
    asked.push_back(r.BodyValue("params.deviceId") + "@" + r.listener);
  }
  std::vector<std::string> expected;
  for (const Document& d : documents) {
    if (!d.region.empty() && d.mac != 0) expected.push_back(d.id + "@" + d.region);
  }
  std::sort(asked.begin(), asked.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(asked, expected);
  for (const Document& d : documents) {
    if (d.mac != 0) ExpectListed(d);
  }
}

TEST_F(CloudListRecords, ADeviceReadFromItsRegionTakesWhatTheCloudSaysOfIt) {
  ASSERT_EQ(Login(kUser, kPassword, 0).iParam0, 0);
  ASSERT_EQ(LoadCloudList().iParam0, 0);
  for (const Document& d : documents) {
    if (d.mac == 0 || d.region.empty()) continue;
    IPCDEVICE* device = nullptr;
    DeviceRef ref{d.mac, IPC_LIST_CLOUD, -1};
    ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&ref, &device)) << d.id;
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    ASSERT_EQ(lists->Lock(), 0);
    device->SetAlias("stale");
    device->SetFwId("FW-STALE");
    device->SetHwId("HW-STALE");
    device->SetListOnline(d.status != 0 ? 0 : 1, IPC_LIST_CLOUD);
    device->SetIsSameRegion(1);
    lists->Unlock();
    const size_t before = RequestsOf("getDeviceInfo").size();
    uint32_t id = 0;
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_EQ(0, ctx->CloudReqGetDeviceInfoByServerUrl(&id, d.id.c_str(), device));
    EXPECT_TRUE(TakeResult(id, &m)) << d.id;
    IPCDEVICE::Release(device);
    EXPECT_EQ(m.iParam0, 0) << d.id;
    std::vector<kit::CloudRequest> asked = RequestsOf("getDeviceInfo");
    ASSERT_EQ(asked.size(), before + 1) << d.id;
    EXPECT_EQ(asked.back().listener, d.region);
    EXPECT_EQ(asked.back().BodyValue("params.deviceId"), d.id);
    ExpectListed(d);
  }
}

TEST_F(CloudListRecords, AFullSignInListsTheAccountsDevicesAsThePagesSaid) {
  ASSERT_EQ(Login(kUser, kPassword, 1).iParam0, 0);
  ASSERT_TRUE(CloudListLoaded());
  EXPECT_EQ(InCloudList(), kAccountDevices - 1);
  for (const Document& d : documents) {
    if (d.mac != 0) ExpectListed(d);
  }
}

}  // namespace cloud_list_records_test
