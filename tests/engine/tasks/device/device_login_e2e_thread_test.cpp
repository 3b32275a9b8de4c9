// orvex-test-label: tsan
// The device login and password tasks end to end through the started app
// context, with its real threads, against the stand-in device: request
// function, task, device request object, comm core, HTTP, the stand-in
// device, its reply, the record updated and one result message with its
// text. Sealed (type 2) and keyed (type 1) logins, a wrong password, no
// answer (on the engine's clock), a session expiry answered by one re-login
// and one resend, a recorder's channel reached by forwarding, a device that
// leaves its list while its task waits, and an unactivated device's
// password status and activation.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_utils_results.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_base_device_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/user_id_probe_task.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/qzwlog.h"

namespace ipcloud {
inline std::unique_ptr<CommConfig> Builtin(const char* module) {
  std::unique_ptr<CommConfig> schema(new CommConfig());
  EXPECT_EQ(0, CommLoadBuiltinConfig(module, COMM_LANG_EN_US, schema.get())) << module;
  return schema;
}
}  // namespace ipcloud

namespace {

const char kCameraPassword[] = "Cam-pass-1";


class DeviceLoginEndToEnd : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    ASSERT_TRUE(peer.WriteFixture("camera-keyed.json", KeyedCameraFixture())) << "fixture";
    peer.AddDevice("cam", "camera.json");
    peer.AddDevice("old", "camera-keyed.json");
    peer.AddDevice("nvr", "recorder.json");
    peer.AddDevice("new", "camera-unactivated.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
  }
  void TearDown() override {
    PlatClockSetManual(0);
    for (IPCDEVICE* d : records) IPCDEVICE::Release(d);
    StartedEngine::TearDown();
    cloudObject.reset();
    cloudSchema.reset();
    peer.Stop();
  }
  // The camera fixture offering the keyed form only (an older firmware).
  static std::string KeyedCameraFixture() {
    return R"({"identity": {"device_type": "IPC", "device_model": "C-100", "dev_name": "Yard",
      "mac": "50-C7-BF-00-00-09", "sw_version": "1.0.0", "hw_version": "1.0",
      "dev_id": "8000A1B2C3D4E5F60000000000000009", "vms_device_id": 1009},
      "credentials": {"username": "admin", "password": "Old-pass-1", "user_group": "root",
      "activated": true, "encrypt_types": [1], "device_key": "keys/device-key.pem", "max_attempts": 10}})";
  }
  // A record of the local list bound to the engine and pointed at a served
  // device: its request object is registered with the comm executor.
  IPCDEVICE* Listed(const std::string& name, int64_t id, int32_t kind, const char* password) {
    IPCDEVICE* d =
        taskkit::ListServedDevice(ctx.get(), peer.Port(name), IPCDeviceId{id, IPC_LIST_LOCAL, -1}, kind, password);
    records.push_back(d);
    return d;
  }
  std::string PasswordOf(IPCDEVICE* d) { return taskkit::LockedPassword(ctx.get(), d); }
  int32_t HasPasswordOf(IPCDEVICE* d) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    int32_t v = d->GetSettings()->hasPassword;
    list->Unlock();
    return v;
  }
  // The login bodies the device received, in order.
  std::vector<std::string> Logins(const std::string& device) {
    std::vector<std::string> bodies;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf(device))
      if (taskkit::Has(r.body, "\"login\"")) bodies.push_back(r.body);
    return bodies;
  }
  int Count(const std::string& device, const std::string& part) {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf(device))
      if (taskkit::Has(r.body, part)) ++n;
    return n;
  }

  kit::DevicePeer peer;
  std::vector<IPCDEVICE*> records;
  std::unique_ptr<CommConfig> cloudSchema;
  std::unique_ptr<QZWCOMMHLCLOUD> cloudObject;
};

TEST_F(DeviceLoginEndToEnd, ACameraOfferingItsKeyTakesTheSealedLoginAndKeepsThePassword) {
  IPCDEVICE* cam = Listed("cam", 0x50C7BF000001, 0, "");
  // Everything the engine logs, at its most talkative.
  kit::LogCapture capture("orvex-login-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(capture.Opened());
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", kCameraPassword, 0, 1, 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(1, m.llParam);  // the login had a password
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ(kCameraPassword, PasswordOf(cam));
  std::vector<std::string> logins = Logins("cam");
  ASSERT_EQ(2u, logins.size());  // the challenge, then the login
  EXPECT_TRUE(taskkit::Has(logins[1], "\"encrypt_type\":\"2\"") || taskkit::Has(logins[1], "\"encrypt_type\":2"))
      << "type 2 expected";
  char keyed[64] = {};
  EncodePasswordText(kCameraPassword, keyed);
  EXPECT_FALSE(taskkit::Has(logins[1], kCameraPassword));
  EXPECT_FALSE(taskkit::Has(logins[1], keyed));  // sealed, not the keyed form
  // No form of the password reaches a log line.
  const std::string log = capture.Text();
  EXPECT_TRUE(taskkit::Has(log, "dev login success"));
  EXPECT_FALSE(taskkit::Has(log, kCameraPassword));
  EXPECT_FALSE(taskkit::Has(log, keyed));
  size_t at = logins[1].find("\"password\":\"");
  ASSERT_NE(std::string::npos, at);
  EXPECT_FALSE(taskkit::Has(log, logins[1].substr(at + 12, 40))) << "the sealed text was logged";
}

TEST_F(DeviceLoginEndToEnd, AnOlderCameraTakesTheKeyedLogin) {
  IPCDEVICE* old = Listed("old", 0x50C7BF000009, 0, "");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, old, IPC_LIST_LOCAL, "admin", "Old-pass-1", 0, 1, 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::vector<std::string> logins = Logins("old");
  ASSERT_EQ(2u, logins.size());
  EXPECT_FALSE(taskkit::Has(logins[1], "Old-pass-1"));
  EXPECT_EQ("Old-pass-1", PasswordOf(old));
}

TEST_F(DeviceLoginEndToEnd, AWrongPasswordIsTheDevicesRefusalAndChangesNothing) {
  IPCDEVICE* cam = Listed("cam", 0x50C7BF000001, 0, "kept");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", "Not-the-one", 0, 0, 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-40401, (int32_t)m.llParam);
  char text[512] = {};
  int32_t level = 0;
  ctx->GetServerErrorText((uint32_t)-40401, text, &level);
  EXPECT_EQ(std::string(text), TextOf(m));
  EXPECT_EQ("kept", PasswordOf(cam));
  EXPECT_EQ(1, cam->GetListOnline(IPC_LIST_LOCAL));  // mark offline was 0
}

TEST_F(DeviceLoginEndToEnd, TheConnectStepReportsEachOutcomeWithItsText) {
  IPCDEVICE* cam = Listed("cam", 0x50C7BF000001, 0, kCameraPassword);
  char text[512] = {};
  int32_t code = -1;
  EXPECT_EQ(IPC_OK, ctx->ConnectDevice(&code, cam, IPC_LIST_LOCAL, text));
  EXPECT_STREQ("Connect device successfully", text);
  EXPECT_EQ(0, code);

  IPCDEVICE* wrong = Listed("old", 0x50C7BF000009, 0, "Not-the-one");
  EXPECT_EQ(IPC_ERR_SERVER, ctx->ConnectDevice(&code, wrong, IPC_LIST_LOCAL, text));
  EXPECT_EQ(-40401, code);
  EXPECT_STRNE("Connect device successfully", text);

  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->ConnectDevice(&code, nullptr, IPC_LIST_LOCAL, text));
  EXPECT_STREQ("Device not found.", text);
}

// The login of a listed device by its id, and the connect step that logs
// in with the record's own credentials (its result on internal-appout).
TEST_F(DeviceLoginEndToEnd, TheLoginByIdAndTheConnectStepReachTheDevice) {
  IPCDEVICE* cam = Listed("cam", 0x50C7BF000001, 0, kCameraPassword);
  const IPCDeviceId ref{0x50C7BF000001, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLoginById(&id, &ref, "admin", kCameraPassword, 0, 1));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  const size_t afterLogin = Logins("cam").size();
  EXPECT_GE(afterLogin, 2u);
  const IPCDeviceId gone{0x50C7BF0000FF, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqLoginById(&id, &gone, "admin", kCameraPassword, 0, 1));

  ASSERT_EQ(IPC_OK, ctx->DevReqConnect(&id, cam, IPC_LIST_LOCAL));
  QZMESSAGE c;
  QZMessageClear(&c);
  ASSERT_EQ(0, IPCUtils::WaitForResult(id, 20000, &c, ctx->GetAppOutQueue(1)));
  EXPECT_EQ(0, c.iParam0);
  EXPECT_GT(Logins("cam").size(), afterLogin);
}

TEST_F(DeviceLoginEndToEnd, AnOfflineCloudDeviceWhoseLoginFailsIsNeverListed) {
  // The cloud the device is reached through answers no TLS (the stand-in
  // device's plain port): the add's connect is a real login, which fails.
  // The fixture keeps the cloud object until the engine has stopped: the
  // login task holds the record it logged in to until the executor thread
  // deletes the task, and that record's comm reaches through this object.
  cloudSchema = ipcloud::Builtin("cloud");
  cloudObject.reset(new QZWCOMMHLCLOUD(cloudSchema.get(), "127.0.0.1", peer.Port("cam")));
  QZWCOMMHLCLOUD& cloud = *cloudObject;
  cloud.GetComm()->SetToken("session-cookie");
  cloud.GetComm()->SetLoggedIn(1);
  ASSERT_GE(ctx->GetCommExecutor()->RegisterComm(cloud.GetComm()), 0);
  ctx->CommObjects().defaultCloud = &cloud;
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  IPCDEVICE* d = new IPCDEVICE();
  DeviceConnectInfo info;
  memset(&info, 0, sizeof(info));
  info.httpPort = peer.Port("cam");
  snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
  snprintf(info.username, sizeof(info.username), "admin");
  snprintf(info.password, sizeof(info.password), "%s", kCameraPassword);
  IPCDeviceId key{1001, IPC_LIST_CLOUD, -1};
  ASSERT_EQ(0, list->BindNewDevice(d, &info, &key));
  d->SetCloudDeviceID("8000A1B2C3D4E5F60000000000000001");
  int32_t code = 7;
  EXPECT_EQ(IPC_ERR_NETWORK, ctx->AddDeviceToList(&code, d, &key, 1, 1, 0, 0, 0));
  EXPECT_EQ(0, code);
  IPCDEVICE* listed = nullptr;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->HoldListedDevice(&key, &listed));
  IPCDEVICE::Release(d);
  // The lists and the executor let the cloud object go before it ends.
  EXPECT_EQ(0, ctx->CleanupDeviceListContext());
  ctx->CommObjects().defaultCloud = nullptr;
  ctx->GetCommExecutor()->UnregisterComm(cloud.GetComm());
}

TEST_F(DeviceLoginEndToEnd, ADeviceThatDoesNotAnswerIsTimedOutNeverConnected) {
  IPCDEVICE* cam = Listed("cam", 0x50C7BF000001, 0, kCameraPassword);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  PlatClockSetManual(1);
  char text[512] = {};
  int32_t code = -1;
  std::atomic<int32_t> result{1};
  std::thread connect([&] { result = ctx->ConnectDevice(&code, cam, IPC_LIST_LOCAL, text); });
  // Once the device holds the request, the engine's clock moves past the
  // login's limits.
  EXPECT_TRUE(kit::Eventually([&] { return !peer.RequestsOf("cam").empty(); }, 10000));
  taskkit::RunClockUntil([&] { return result != 1; }, 30);
  connect.join();
  EXPECT_EQ(IPC_ERR_TIMEOUT, result.load());
  EXPECT_STREQ("Device connection timed out.", text);
  EXPECT_EQ(kCameraPassword, PasswordOf(cam));
}

TEST_F(DeviceLoginEndToEnd, AnExpiredSessionIsAnsweredByOneReloginAndOneResend) {
  IPCDEVICE* cam = Listed("cam", 0x50C7BF000001, 0, kCameraPassword);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", kCameraPassword, 0, 1, 0));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "get_user_id"}])"));
  ASSERT_EQ(0, ctx->PostTask(new taskkit::UserIdProbeTask(&id, ctx.get(), DeviceRef{0x50C7BF000001, IPC_LIST_LOCAL, -1}), 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(2, Count("cam", "get_user_id"));  // the refused one and one resend
  EXPECT_EQ(4u, Logins("cam").size());        // the first login, then one re-login (challenge and login each)
}

TEST_F(DeviceLoginEndToEnd, ARecordersChannelIsReachedThroughForwarding) {
  Listed("nvr", 0x50C7BF000100, 1, "Nvr-pass-1");
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->PostTask(new taskkit::UserIdProbeTask(&id, ctx.get(), DeviceRef{0x50C7BF000100, IPC_LIST_LOCAL, 0}), 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  bool forwarded = false;
  for (const kit::DeviceRequestSeen& r : peer.Requests())
    if (r.device == "nvr/ch1" && r.via == "forward" && taskkit::Has(r.body, "get_user_id")) forwarded = true;
  EXPECT_TRUE(forwarded);
}

TEST_F(DeviceLoginEndToEnd, AnUnactivatedCameraIsActivatedAndThenHasItsPassword) {
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, peer.PublicKeyBase64("new").c_str()));
  IPCDEVICE* fresh = Listed("new", 0x50C7BF000002, 0, "");
  const IPCDeviceId key{0x50C7BF000002, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetPwdStatus(&id, &key, 1));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(0, HasPasswordOf(fresh));

  ASSERT_EQ(IPC_OK, ctx->DevReqActivate(&id, &key, 1, "admin", "New-pass-1", "owner@example.test"));
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("New-pass-1", PasswordOf(fresh));
  for (const kit::DeviceRequestSeen& r : peer.RequestsOf("new"))
    EXPECT_FALSE(taskkit::Has(r.body, "New-pass-1")) << "the clear password went out";

  ASSERT_EQ(IPC_OK, ctx->DevReqGetPwdStatus(&id, &key, 1));
  m = OneResult(id);
  EXPECT_EQ(1, HasPasswordOf(fresh));
  ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, fresh, IPC_LIST_LOCAL, "admin", "New-pass-1", 0, 1, 0));
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  IPCUtils::SetDevicePublicKey(0, nullptr);
}

TEST_F(DeviceLoginEndToEnd, AUserCheckOfALocalDeviceIsALogin) {
  IPCDEVICE* cam = Listed("cam", 0x50C7BF000001, 0, "kept");
  const IPCDeviceId key{0x50C7BF000001, IPC_LIST_LOCAL, -1};
  struct Case {
    const char* password;
    int32_t want, wantSub;
  } cases[] = {{"Not-the-one", IPC_ERR_SERVER, -40401}, {kCameraPassword, IPC_OK, 1}};
  for (const Case& c : cases) {
    uint32_t id = 0;
    const size_t before = Logins("cam").size();
    ASSERT_EQ(IPC_OK, ctx->DevReqCheckUserInfo(&id, &key, "admin", c.password, 0, 0, 0));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(c.want, m.iParam0) << c.password;
    EXPECT_EQ(c.wantSub, (int32_t)m.llParam) << c.password;
    EXPECT_EQ(before + 2, Logins("cam").size());
  }
  EXPECT_EQ(kCameraPassword, PasswordOf(cam));  // the checked password is kept
  // A cloud-list device reached only through the cloud: the cloud's check,
  // which without a signed-in cloud session sends nothing and fails.
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  cam->SetListOnline(1, IPC_LIST_CLOUD);
  cam->SetLocallyReachable(0);
  list->Unlock();
  const IPCDeviceId cloudKey{0x50C7BF000001, IPC_LIST_CLOUD, -1};
  const size_t logins = Logins("cam").size();
  uint32_t check = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqCheckUserInfo(&check, &cloudKey, "admin", kCameraPassword, 0, 0, 0));
  EXPECT_EQ(IPC_ERR, OneResult(check).iParam0);
  EXPECT_EQ(logins, Logins("cam").size());
  uint32_t none = 0;
  const IPCDeviceId absent{0x50C7BF0000FE, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqCheckUserInfo(&none, &absent, "admin", kCameraPassword, 0, 0, 0));
}

TEST_F(DeviceLoginEndToEnd, ABatchActivationStopsAtTheFirstDeviceInNoList) {
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, peer.PublicKeyBase64("new").c_str()));
  Listed("new", 0x50C7BF000002, 0, "");
  Listed("cam", 0x50C7BF000001, 0, kCameraPassword);
  const IPCDeviceId ids[] = {{0x50C7BF000002, IPC_LIST_LOCAL, -1},
                             {0x50C7BF0000FF, IPC_LIST_LOCAL, -1},  // in no list
                             {0x50C7BF000001, IPC_LIST_LOCAL, -1}};
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqActivate(&id, ids, 3, "admin", "New-pass-1", "owner@example.test"));
  ASSERT_NE(0u, id);  // the first device's task, posted before the stop
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  EXPECT_EQ(1, Count("new", "set_password"));
  EXPECT_EQ(0, Count("cam", "set_password"));
  uint32_t none = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqActivate(&none, ids, 0, "admin", "New-pass-1", ""));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetPwdStatus(&none, nullptr, 1));
  EXPECT_EQ(0u, none);
  IPCUtils::SetDevicePublicKey(0, nullptr);
}

TEST_F(DeviceLoginEndToEnd, ADeviceThatLeavesItsListWhileItsTaskWaitsEndsItCancelled) {
  IPCDEVICE* cam = Listed("cam", 0x50C7BF000001, 0, kCameraPassword);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "delay", "ms": 1500, "match": "factory_default"}])"));
  const IPCDeviceId key{0x50C7BF000001, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetPwdStatus(&id, &key, 1));
  ASSERT_TRUE(kit::Eventually([&] { return Count("cam", "") > 0; }, 10000));
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  cam->SetListOnline(-1, IPC_LIST_LOCAL);
  list->Unlock();
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  EXPECT_EQ("Canceled", TextOf(m));
  // The id names no listed device now: no task.
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetPwdStatus(&id, &key, 1));
}

}  // namespace
