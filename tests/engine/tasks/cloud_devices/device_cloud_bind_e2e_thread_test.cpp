// orvex-test-label: tsan
// Adding a device to the cloud account by its QR code, end to end through
// the started app context signed in to the stand-in cloud, with the
// stand-in device on the LAN: the connect is a real login, the status
// request goes to the account's cloud, the bind to the regional listener
// the status names, the device joins the cloud list, dev.db and the default
// group. A bind the cloud refuses is tried again three times, 3 s apart on
// the engine's clock; a full cloud list gives -7 before any request; a
// device whose bind or cloud-list add fails is left in no list and not in
// dev.db. The device's password never reaches a log line.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_group_tree.h"
#include "platform/plat_clock.h"
#include "tests/engine/context/context_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/fake_resolver.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/cloud_peer.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/sequence_id.h"

namespace device_cloud_bind_e2e_test {

const char kUser[] = "installer@cloud.test";
const char kCloudPassword[] = "Installer-pass-1";
const char kCamPassword[] = "Cam-pass-1";
const char kDeviceCode[] = "CAMFREE000000021";
const char kQrCode[] = "QZ1CAMFREE000000021000";
const char kCloudId[] = "8000000000000000000000000000000000000021";
const char kRegionHost[] = "euw1.cloud.test";
const int64_t kCamId = 0x020A0B000001;
// The MAC the cloud lists for the camera (the fixture's "deviceMac"): the id
// of a device added by its QR code alone.
const int64_t kCloudMac = 2242560000001;

// The default fixture with the Europe listener named by a host of its
// region and the camera of the stand-in device as a cloud device nobody
// holds yet.
std::string Fixture() {
  std::string f = kit::CloudPeer::FixtureText();
  const std::string euw1 = R"({"name": "euw1", "tls": true, "region": "euw1"})";
  size_t at = f.find(euw1);
  if (at == std::string::npos) return std::string();
  f.replace(at, euw1.size(), R"({"name": "euw1", "tls": true, "region": "euw1", "advertise": "euw1.cloud.test"})");
  const std::string list = "\"cloudDevices\": [";
  at = f.find(list);
  if (at == std::string::npos) return std::string();
  f.insert(at + list.size(), std::string(R"(
    {"deviceId": ")") + kCloudId + R"(", "account": "", "deviceModel": "C-220", "deviceType": "RORIR.IPCAM",
     "deviceName": "Front door", "alias": "", "fwId": "FW-C220", "hwId": "HW-C220", "deviceMac": 2242560000001,
     "deviceHwVer": "1.0", "status": 1, "region": "euw1", "qrCode": ")" + kDeviceCode + R"(",
     "localPassword": ")" + kCamPassword + R"("},)");
  const std::string end = "\"bizPages\"";
  at = f.find(end);
  if (at == std::string::npos) return std::string();
  // What the camera answers through the cloud, to the login's challenge and
  // to the login itself: the keyed encoding, the root group.
  f.insert(at, R"("vmsReplies": {"2242560000001": "{\"error_code\": 0, \"user_group\": \"root\", \"data\": {\"encrypt_type\": [\"1\"]}}"},
  )");
  return f;
}

class CloudBindEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before any context of this suite registers its catch-all entry, which
    // would cover the regional host with the system's trust alone.
    SslContextRegistry::Instance()->ResetForTest();
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
    SslContextRegistry::Instance()->AddDomain(kRegionHost, kit::TestPki::Shared().CaPem().c_str());
  }
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }

  void SetUp() override {
    const std::string fixture = Fixture();
    ASSERT_FALSE(fixture.empty()) << "the default fixture changed its shape";
    ASSERT_TRUE(cloud.Start(fixture)) << cloud.Error();
    devicePeer.AddDevice("cam", "camera.json");
    ASSERT_TRUE(devicePeer.Start()) << devicePeer.Error();
    dns.Set(kRegionHost, {cloud.Host("euw1")});
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    StartEngine();
  }
  void TearDown() override {
    PlatClockSetManual(0);
    for (IPCDEVICE* d : records) IPCDEVICE::Release(d);
    records.clear();
    if (ctx) StopEngine();
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    devicePeer.Stop();
    cloud.Stop();
  }
  void StartEngine() {
    ctx.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(0, ctx->SetDataPath(tmp.Path().c_str()));
    log.reset(new ctxkit::MessageLog());
    log->Attach(ctx.get());
    const std::string main = cloud.Url("main");
    ASSERT_EQ(0, ctx->SetDefaultCloudUrl(main.c_str()));
    ASSERT_EQ(0, ctx->SetDmCloudUrl(main.c_str()));
    ASSERT_EQ(0, ctx->SetRegionalCloudHosts("aps1.cloud.test euw1.cloud.test use1.cloud.test"));
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->AppReqStart(&id, 1, 0));
    ASSERT_EQ(0, ctx->CloudReqLogin(&id, kUser, kCloudPassword, 0, 1, 0, 0));
    ASSERT_TRUE(kit::Eventually(
        [&] {
          for (const auto& d : log->All())
            if ((uint32_t)d.message.iID == id && d.message.iParam0 != 100) return d.message.iParam0 == 0;
          return false;
        },
        40000))
        << "no sign-in";
    // The account's list load that the sign-in posts, over before the add:
    // it ends with the list-loaded broadcast (kind 8) and frees the list.
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    EXPECT_TRUE(kit::Eventually(
        [&] {
          for (const auto& d : log->All())
            if (SequenceIdTag(static_cast<uint32_t>(d.message.iID)) == 255u && d.message.iParam0 == 8) return true;
          return false;
        },
        60000))
        << "the sign-in's list load did not end";
    EXPECT_TRUE(kit::Eventually([&] { return lists->GetListState(IPC_LIST_CLOUD) == 0; }, 60000));
  }
  void StopEngine() {
    uint32_t id = 0;
    EXPECT_EQ(0, ctx->AppReqStop(&id, 1));
    ctx.reset();
  }
  // The record an add task prepares from the QR code and the typed
  // credentials, reached on the LAN.
  IPCDEVICE* Prepared() {
    IPCDEVICE* d = new IPCDEVICE();
    DeviceConnectInfo info;
    memset(&info, 0, sizeof(info));
    info.httpPort = devicePeer.Port("cam");
    snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
    snprintf(info.username, sizeof(info.username), "admin");
    snprintf(info.password, sizeof(info.password), "%s", kCamPassword);
    snprintf(info.qrCode, sizeof(info.qrCode), "%s", kQrCode);
    IPCDeviceId key{kCamId, IPC_LIST_LOCAL, -1};
    EXPECT_EQ(0, ctx->GetDeviceListContext()->BindNewDevice(d, &info, &key));
    d->SetListOnline(-1, IPC_LIST_LOCAL);
    records.push_back(d);
    return d;
  }
  std::vector<kit::CloudRequest> RequestsOf(const std::string& comm) {
    std::vector<kit::CloudRequest> out;
    for (const kit::CloudRequest& r : cloud.Requests())
      if (r.comm == comm) out.push_back(r);
    return out;
  }
  bool InCloudList() {
    IPCDEVICE* d = nullptr;
    const IPCDeviceId key{kCamId, IPC_LIST_CLOUD, -1};
    if (ctx->HoldListedDevice(&key, &d) != IPC_OK) return false;
    IPCDEVICE::Release(d);
    return true;
  }
  int64_t DbRows(int64_t deviceId = kCamId) {
    sqlite3* db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2((tmp.Path() + "/dev.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      const std::string sql = "SELECT count(*) FROM IPCDEVICE WHERE DeviceID = " + std::to_string(deviceId);
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
  }
  bool InDefaultGroup() {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    if (list->LockGroups() != 0) return false;
    IPCGroupTreeNode* root = *list->GetGroupTreeRoot(0);
    IPCGroupTreeNode* group = root != nullptr ? root->FindGroup("-1", false) : nullptr;
    const bool held = group != nullptr && group->ContainsDevice(kCloudId) != 0;
    list->UnlockGroups();
    return held;
  }
  // The add on a thread of its own while the test moves the engine's clock
  // through each pause between bind attempts.
  int32_t AddOnTheClock(IPCDEVICE* d, int32_t retry, int32_t* sub, char* text, std::vector<uint64_t>* pauses) {
    PlatClockSetManual(1);
    std::atomic<int32_t> result{1};
    std::atomic<bool> done{false};
    std::thread add([&] {
      result = ctx->HandleAddDeviceToCloud(sub, nullptr, nullptr, d, retry, text, 0);
      done = true;
    });
    while (!done) {
      const uint64_t deadline = ctx->BindPauseDeadline();
      if (deadline != 0 && PlatClockMonotonicMs() < deadline) {
        pauses->push_back(deadline - PlatClockMonotonicMs());
        PlatClockAdvanceMs(deadline - PlatClockMonotonicMs());
      }
      kit::Eventually([&] { return done.load(); }, 20);
    }
    add.join();
    PlatClockSetManual(0);
    return result;
  }

  kit::CloudPeer cloud;
  kit::DevicePeer devicePeer;
  kit::FakeResolver dns;
  kit::TempDir tmp{"orvex-cloud-bind-"};
  std::unique_ptr<ctxkit::MessageLog> log;
  std::unique_ptr<IPCAPPCONTEXT> ctx;
  std::vector<IPCDEVICE*> records;
};

TEST(CloudBindRegion, TheStatusAddressChoosesTheRegionOfAnAllowedHttpsHost) {
  IPCAPPCONTEXT context;
  ASSERT_EQ(0, context.SetRegionalCloudHosts("aps1.cloud.test euw1.cloud.test use1.cloud.test aps1-euw1.cloud.test"));
  struct Case {
    const char* url;
    int32_t region;
  } cases[] = {{"https://aps1.cloud.test:443", IPC_REGION_APS1},
               {"https://euw1.cloud.test", IPC_REGION_EUW1},
               {"https://use1.cloud.test", IPC_REGION_USE1},
               {"https://aps1-euw1.cloud.test", IPC_REGION_APS1},  // aps1 is tested first
               {"", IPC_REGION_DEFAULT},
               {"http://euw1.cloud.test", IPC_REGION_DEFAULT},          // not over TLS
               {"https://euw1.elsewhere.example", IPC_REGION_DEFAULT}};  // a host not allowed
  for (const Case& c : cases) EXPECT_EQ(c.region, context.BindRegionOfServerUrl(c.url)) << c.url;
}

TEST_F(CloudBindEndToEnd, ADeviceIsBoundInItsRegionListedStoredAndPlacedInTheDefaultGroup) {
  kit::LogCapture capture("orvex-bind-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(capture.Opened());
  IPCDEVICE* d = Prepared();
  // A camera of cloud-storage version 2: its service information is fetched.
  snprintf(d->GetOwnModuleSpec()->cloud_storage_version, MODULE_SPEC_TEXT_SIZE, "2.0");
  int32_t sub = 9, attempted = 0;
  int64_t id = 0;
  char text[512] = {};
  ASSERT_EQ(IPC_OK, ctx->HandleAddDeviceToCloud(&sub, &id, &attempted, d, 1, text, 0)) << text;
  EXPECT_STREQ("Add device successfully.", text);
  EXPECT_EQ(1, attempted);
  EXPECT_EQ(kCamId, id);
  std::vector<kit::CloudRequest> status = RequestsOf("getDeviceStatusByQRCode");
  ASSERT_EQ(1u, status.size());
  EXPECT_EQ("main", status[0].listener);
  EXPECT_EQ(kDeviceCode, status[0].BodyValue("params.qrCode"));
  std::vector<kit::CloudRequest> binds = RequestsOf("bindDeviceByQRCode");
  ASSERT_EQ(1u, binds.size());
  EXPECT_EQ("euw1", binds[0].listener);  // the region the status named
  EXPECT_EQ(kRegionHost, binds[0].host.substr(0, strlen(kRegionHost)));
  EXPECT_EQ("given", binds[0].masked["params.localPassword"]);
  EXPECT_TRUE(InCloudList());
  EXPECT_EQ(1, d->GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ(-1, d->GetListOnline(IPC_LIST_LOCAL));
  EXPECT_STREQ(kCloudId, d->GetCloudDeviceID());
  EXPECT_EQ(1, DbRows());
  EXPECT_TRUE(InDefaultGroup());
  std::vector<kit::CloudRequest> services = RequestsOf("getServiceInfo");
  ASSERT_EQ(1u, services.size());
  EXPECT_TRUE(services[0].body.find(kCloudId) != std::string::npos);
  EXPECT_EQ(std::string::npos, capture.Text().find(kCamPassword)) << "the device's password was logged";
}

// The add by QR code alone: the record the task makes has no id and no
// address the engine reaches, so the id comes from the cloud that now holds
// the device, and the connect goes to that device through the cloud.
TEST_F(CloudBindEndToEnd, AQrCodeAddTakesTheBoundDevicesIdFromTheCloudAndConnectsToThatDevice) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->DevReqAddDeviceByQRCode(&id, kQrCode, "admin", kCamPassword, "", 1, 0, 0));
  QZMESSAGE result;
  ASSERT_TRUE(kit::Eventually(
      [&] {
        for (const auto& d : log->All())
          if ((uint32_t)d.message.iID == id) {
            result = d.message;
            return true;
          }
        return false;
      },
      60000))
      << "no result of the add";
  EXPECT_EQ(IPC_OK, result.iParam0);
  EXPECT_EQ(kCloudMac, result.llParam) << "the found device's id";
  std::vector<kit::CloudRequest> infos = RequestsOf("getDeviceInfo");
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(kCloudId, infos.back().BodyValue("params.deviceId"));
  EXPECT_EQ("euw1", infos.back().listener);  // the region that holds it
  const std::string path = "/api/v1/app/vms//devices/" + std::to_string(kCloudMac);
  std::vector<std::string> carried;
  for (const kit::CloudRequest& r : cloud.Requests()) {
    EXPECT_EQ(std::string::npos, r.path.find("/devices/-1")) << r.path;
    if (r.path == path) carried.push_back(r.BodyValue("param"));
  }
  // The challenge, then the login with the typed user.
  ASSERT_EQ(2u, carried.size());
  EXPECT_EQ(R"({"method":"do","login":{}})", carried[0]);
  EXPECT_NE(std::string::npos, carried[1].find(R"("username":"admin")")) << carried[1];
  EXPECT_EQ(std::string::npos, carried[1].find(kCamPassword));
  IPCDEVICE* listed = nullptr;
  const IPCDeviceId key{kCloudMac, IPC_LIST_CLOUD, -1};
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &listed));
  EXPECT_STREQ(kCloudId, listed->GetCloudDeviceID());
  IPCDEVICE::Release(listed);
  EXPECT_EQ(1, DbRows(kCloudMac));
  EXPECT_TRUE(InDefaultGroup());
}

TEST_F(CloudBindEndToEnd, ARefusedBindIsTriedFourTimesInAll3sApartWithANewStatusEachTime) {
  struct Case {
    const char* what;
    int32_t retry;
    int refusals;  // 0: every bind
    int32_t want;
    size_t binds;
  } cases[] = {// The failures first: nothing of them stays for the next case.
               {"no retry", 0, 0, IPC_ERR_SERVER, 1},
               {"always refused", 1, 0, IPC_ERR_SERVER, 4},
               {"refused three times", 1, 3, IPC_OK, 4}};
  for (const Case& c : cases) {
    const size_t statusBefore = RequestsOf("getDeviceStatusByQRCode").size();
    const size_t bindsBefore = RequestsOf("bindDeviceByQRCode").size();
    ASSERT_TRUE(cloud.SetFaults(
        std::string(R"({"rules": [{"comm": "bindDeviceByQRCode", "fault": "error", "code": -20571, "times": )") +
        std::to_string(c.refusals == 0 ? 1000 : c.refusals) + "}]}"));
    IPCDEVICE* d = Prepared();
    int32_t sub = 0;
    char text[512] = {};
    std::vector<uint64_t> pauses;
    EXPECT_EQ(c.want, AddOnTheClock(d, c.retry, &sub, text, &pauses)) << c.what;
    EXPECT_EQ(c.binds - 1, pauses.size()) << c.what;
    for (uint64_t p : pauses) EXPECT_EQ((uint64_t)IPCAPPCONTEXT::kBindRetryPauseMs, p) << c.what;
    EXPECT_EQ(c.binds, RequestsOf("bindDeviceByQRCode").size() - bindsBefore) << c.what;
    EXPECT_EQ(c.binds, RequestsOf("getDeviceStatusByQRCode").size() - statusBefore) << c.what;
    if (c.want == IPC_OK) {
      EXPECT_TRUE(InCloudList()) << c.what;
      EXPECT_EQ(1, DbRows()) << c.what;
      EXPECT_TRUE(RequestsOf("getServiceInfo").empty()) << "a camera below cloud-storage version 2";
    } else {
      EXPECT_EQ(-20571, sub) << c.what;
      EXPECT_FALSE(InCloudList()) << c.what;
      EXPECT_EQ(-1, d->GetListOnline(IPC_LIST_CLOUD)) << c.what;
      EXPECT_EQ(0, DbRows()) << c.what;
    }
    ASSERT_TRUE(cloud.ClearFaults());
  }
}

TEST_F(CloudBindEndToEnd, AFullCloudListRefusesTheBindBeforeAnyRequest) {
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  const int32_t have = list->CountDevicesInList(IPC_LIST_CLOUD);
  for (int64_t i = have; i < IPC_LIST_DEVICE_LIMIT; i++) {
    IPCDEVICE* filler = new IPCDEVICE();
    filler->SetDeviceID(0x0E0000000000 + i);
    filler->SetListOnline(0, IPC_LIST_CLOUD);
    EXPECT_EQ(0, list->GetDeviceList()->Append(filler));
  }
  list->Unlock();
  IPCDEVICE* d = Prepared();
  int32_t attempted = 0;
  char text[512] = {};
  EXPECT_EQ(IPC_ERR_DEVICE_LIMIT, ctx->HandleAddDeviceToCloud(nullptr, nullptr, &attempted, d, 1, text, 0));
  EXPECT_STREQ("The number of devices has reached the upper limit.", text);
  EXPECT_EQ(1, attempted);
  EXPECT_TRUE(RequestsOf("getDeviceStatusByQRCode").empty());
  EXPECT_TRUE(RequestsOf("bindDeviceByQRCode").empty());
  EXPECT_EQ(-1, d->GetListOnline(IPC_LIST_CLOUD));
}

TEST_F(CloudBindEndToEnd, ABoundDeviceWhoseCloudListAddFailsIsLeftInNoListAlsoAfterARestart) {
  // dev.db refuses the device's row: the cloud list's save fails whole.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((tmp.Path() + "/dev.db").c_str(), &db));
    const std::string sql = "CREATE TRIGGER refuse_cam BEFORE INSERT ON IPCDEVICE WHEN NEW.DeviceID = " +
                            std::to_string(kCamId) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
  }
  IPCDEVICE* d = Prepared();
  char text[512] = {};
  EXPECT_NE(IPC_OK, ctx->HandleAddDeviceToCloud(nullptr, nullptr, nullptr, d, 0, text, 0));
  EXPECT_STRNE("Add device successfully.", text);
  EXPECT_EQ(1u, RequestsOf("bindDeviceByQRCode").size());
  EXPECT_FALSE(InCloudList());
  EXPECT_FALSE(InDefaultGroup());
  EXPECT_EQ(-1, d->GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ(0, DbRows());
  for (IPCDEVICE* r : records) IPCDEVICE::Release(r);
  records.clear();
  StopEngine();
  StartEngine();
  EXPECT_FALSE(InCloudList());
}

}  // namespace device_cloud_bind_e2e_test
