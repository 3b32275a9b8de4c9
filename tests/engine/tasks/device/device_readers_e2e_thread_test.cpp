// orvex-test-label: tsan
// The context's device readers that send their own request, end to end
// through the started app context against the stand-in device: the body
// the device received, the answer read into the record or the caller's
// outputs, the device's refusal with its code, no answer (on the engine's
// clock), the offline mark of a device that no longer takes the session,
// and a device that offers its sealed password form without its key.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_devices/cloud_device_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/qzwcommhlipc.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/device_peer.h"
#include "vms-libs/util/qzwlog.h"

namespace device_readers_e2e_test {

const char kReaderCameraPassword[] = "Cam-pass-1";
const int64_t kCamId = 0x50C7BF000001;
const DeviceRef kCam{kCamId, IPC_LIST_LOCAL, -1};

class DeviceReadersEndToEnd : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    peer.AddDevice("cam", "camera.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
    cam = Listed();
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
    peer.Stop();
  }
  // The camera in the local list, bound to the engine.
  IPCDEVICE* Listed() {
    return taskkit::ListServedDevice(ctx.get(), peer.Port("cam"), kCam, 0, kReaderCameraPassword);
  }
  void LogIn() {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", kReaderCameraPassword, 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  // Reads a word of the record under the device-list lock.
  template <typename Get>
  int32_t Word(Get get) {
    return taskkit::UnderListLock(ctx.get(), cam, get);
  }
  int32_t ApStatus() { return Word([](IPCDEVICE* d) { return d->GetSettings()->apPasswordStatus; }); }
  int32_t MediaSwitch() { return Word([](IPCDEVICE* d) { return d->GetMediaEncryptSwitch(); }); }
  int32_t Online() { return Word([](IPCDEVICE* d) { return d->GetListOnline(IPC_LIST_LOCAL); }); }
  std::string LastBody() {
    std::vector<kit::DeviceRequestSeen> seen = peer.RequestsOf("cam");
    return seen.empty() ? "" : seen.back().body;
  }

  kit::DevicePeer peer;
  IPCDEVICE* cam = nullptr;
};

TEST_F(DeviceReadersEndToEnd, TheAccessPointPasswordStatusGoesIntoTheRecord) {
  LogIn();
  int32_t status = 7;
  EXPECT_EQ(IPC_OK, ctx->DoGetApPwdStatus(&status, cam, kCam));
  EXPECT_EQ(0, status);
  EXPECT_EQ(1, ApStatus());
  EXPECT_EQ("{\"method\":\"do\",\"wlan\":{\"get_ap_pwd_status\":{}}}", LastBody());
}

TEST_F(DeviceReadersEndToEnd, ARefusalGivesTheDevicesCodeAndChangesNothing) {
  LogIn();
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "code", "code": -40209, "times": 0}])"));
  int32_t status = 7;
  EXPECT_EQ(IPC_ERR_SERVER, ctx->DoGetApPwdStatus(&status, cam, kCam));
  EXPECT_EQ(-40209, status);
  EXPECT_EQ(0, ApStatus());
  // The device keeps media encryption off: the record keeps what it had,
  // and the caller has the device's code to act on.
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "code", "code": -66802, "match": "media_encrypt"}])"));
  EXPECT_EQ(IPC_ERR_SERVER, ctx->DoSetMediaEncryptSwitch(&status, 1, cam, kCam));
  EXPECT_EQ(-66802, status);
  EXPECT_EQ(0, MediaSwitch());
  EXPECT_EQ(1, Online());
}

TEST_F(DeviceReadersEndToEnd, MediaEncryptionIsSetAndKept) {
  LogIn();
  struct Case {
    int32_t enabled, kept;
    const char* body;
  } cases[] = {{1, 1, "{\"method\":\"set\",\"cet\":{\"media_encrypt\":{\"enabled\":\"on\"}}}"},
               {0, 0, "{\"method\":\"set\",\"cet\":{\"media_encrypt\":{\"enabled\":\"off\"}}}"}};
  for (const Case& c : cases) {
    int32_t status = 7;
    EXPECT_EQ(IPC_OK, ctx->DoSetMediaEncryptSwitch(&status, c.enabled, cam, kCam)) << c.enabled;
    EXPECT_EQ(0, status);
    EXPECT_EQ(c.kept, MediaSwitch());
    EXPECT_EQ(c.body, LastBody());
  }
}

TEST_F(DeviceReadersEndToEnd, TheEncryptInfoGivesTheSealedFormWithTheDevicesKey) {
  LogIn();
  int32_t status = 7, type = 0;
  char key[QZW_LOGIN_KEY_SIZE] = "", nonce[QZW_LOGIN_NONCE_SIZE] = "";
  EXPECT_EQ(IPC_OK, ctx->DoGetEncryptInfo(&status, &type, key, nonce, cam, kCam));
  EXPECT_EQ(0, status);
  EXPECT_EQ(2, type);
  EXPECT_EQ(peer.PublicKeyBase64("cam"), key);
  EXPECT_NE('\0', nonce[0]);
  EXPECT_EQ("{\"method\":\"do\",\"user_management\":{\"get_encrypt_info\":\"null\"}}", LastBody());
  EXPECT_EQ(IPC_ERR, ctx->DoGetEncryptInfo(&status, nullptr, key, nonce, cam, kCam));
  EXPECT_EQ(IPC_ERR, ctx->DoGetEncryptInfo(&status, &type, key, nullptr, cam, kCam));
}

// An answer cut on its way (or a device that lost its key) must not take
// the password down to the keyed form; a device that never offered the
// sealed form keeps the keyed one.
TEST_F(DeviceReadersEndToEnd, TheSealedFormWithoutItsKeyOrNonceIsRefusedNotWeakened) {
  LogIn();
  struct Case {
    const char* answer;
    int32_t result, type;
  } cases[] = {
      {R"({"error_code": 0, "user_management": {"encrypt_type": ["1", "2"], "nonce": "n0nce"}})", IPC_ERR, 2},
      {R"({"error_code": 0, "user_management": {"encrypt_type": ["1", "2"], "key": "", "nonce": "n0nce"}})", IPC_ERR,
       2},
      {R"({"error_code": 0, "user_management": {"encrypt_type": ["2"], "key": "UHVi"}})", IPC_ERR, 2},
      {R"({"error_code": 0, "user_management": {"encrypt_type": ["1"]}})", IPC_OK, 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.SetFaults(std::string(R"([{"device": "cam", "kind": "reply", "match": "get_encrypt_info", "reply": )") +
                               c.answer + "}]"));
    int32_t status = 7, type = 0;
    char key[QZW_LOGIN_KEY_SIZE] = "stale", nonce[QZW_LOGIN_NONCE_SIZE] = "stale";
    EXPECT_EQ(c.result, ctx->DoGetEncryptInfo(&status, &type, key, nonce, cam, kCam)) << c.answer;
    EXPECT_EQ(c.type, type) << c.answer;
    EXPECT_STREQ("", key) << c.answer;
    EXPECT_STREQ("", nonce) << c.answer;
  }
}

TEST_F(DeviceReadersEndToEnd, ADeviceThatNoLongerTakesTheSessionIsMarkedOffline) {
  // No login: the device refuses the session (-2500).
  int32_t status = 7, type = 0;
  char key[QZW_LOGIN_KEY_SIZE] = "", nonce[QZW_LOGIN_NONCE_SIZE] = "";
  EXPECT_EQ(IPC_ERR_SERVER, ctx->DoGetEncryptInfo(&status, &type, key, nonce, cam, kCam));
  EXPECT_EQ(-2500, status);
  EXPECT_EQ(0, Online());
}

TEST_F(DeviceReadersEndToEnd, NoAnswerIsTimedOutOnTheEnginesClock) {
  LogIn();
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  PlatClockSetManual(1);
  std::atomic<int32_t> result{1};
  int32_t status = 7;
  std::thread reader([&] { result = ctx->DoGetApPwdStatus(&status, cam, kCam); });
  EXPECT_TRUE(kit::Eventually([&] { return peer.RequestsOf("cam").size() > 2; }, 10000));
  taskkit::RunClockUntil([&] { return result != 1; }, 40);
  reader.join();
  EXPECT_EQ(IPC_ERR_TIMEOUT, result.load());
  EXPECT_EQ(-1, status);
  EXPECT_EQ(0, ApStatus());
  EXPECT_EQ(1, Online());
}

TEST_F(DeviceReadersEndToEnd, NothingSentIsAFailureWithItsLine) {
  kit::LogCapture capture("orvex-readers-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(capture.Opened());
  IPCDEVICE* bare = new IPCDEVICE();  // no request object
  int32_t status = 7;
  EXPECT_EQ(IPC_ERR, ctx->DoGetApPwdStatus(&status, bare, kCam));
  EXPECT_EQ(-1, status);
  status = 7;
  EXPECT_EQ(IPC_ERR, ctx->DoSetMediaEncryptSwitch(&status, 1, bare, kCam));
  EXPECT_EQ(-1, status);
  EXPECT_EQ(0, bare->GetMediaEncryptSwitch());
  EXPECT_EQ(IPC_ERR, ctx->DoGetApPwdStatus(&status, nullptr, kCam));
  IPCDEVICE::Release(bare);
  const std::string log = capture.Text();
  EXPECT_NE(std::string::npos, log.find("IPCAppContext:: Failed to get ap password status"));
  EXPECT_NE(std::string::npos, log.find("IPCAppContext:: Failed to set media encrypt switch"));
  EXPECT_NE(std::string::npos, log.find("IPCAppContext:: DoSetMediaEncryptSwitch"));
}

// The cloud's answer to "getQRCodeByDeviceId" in the default cloud object's
// cache, as the QR-code tasks leave it for the reader (never sent: the
// object is not registered with the engine).
class DeviceQrcodeReader : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, schema.get()));
    cloud.reset(new QZWCOMMHLCLOUD(schema.get(), "127.0.0.1", 9));
    ctx->CommObjects().defaultCloud = cloud.get();
  }
  void TearDown() override {
    for (IPCDEVICE* d : records) IPCDEVICE::Release(d);
    ctx->CommObjects().defaultCloud = nullptr;
    StartedEngine::TearDown();
    cloud.reset();
  }
  void ListInCloud(const char* cloudId, const char* qrCode) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    IPCDEVICE* d = new IPCDEVICE();
    d->SetCloudDeviceID(cloudId);
    d->SetQRCode(qrCode);
    d->SetDeviceID(static_cast<int64_t>(records.size()) + 1);
    d->SetListOnline(1, IPC_LIST_CLOUD);
    ASSERT_EQ(0, list->Lock());
    EXPECT_EQ(0, list->GetDeviceList()->Append(IPCDEVICE::Retain(d)));
    list->Unlock();
    records.push_back(d);
  }
  // The id of a request whose answer is reply.
  int Answered(const char* cloudId, const char* reply) {
    int id = cloud->GetQRCodeByDeviceId(cloudId, ctx->GetCommOutQueue(1));
    EXPECT_GT(id, 0);
    QZWCOMMUNICATION* e = cloud->GetComm();
    for (MethodQueueBlock* b = &e->methodQueue; b != nullptr; b = b->pNext) {
      for (int i = 0; i < b->iUsed; ++i) {
        if (b->methods[i].iCommID != id) continue;
        b->methods[i].response = reply;
        EXPECT_EQ(5, e->MethodExecuteParse(&b->methods[i]));
        return id;
      }
    }
    ADD_FAILURE() << "request " << id << " not queued";
    return 0;
  }
  std::string QrOf(size_t i) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    std::string q = records[i]->GetQRCode();
    list->Unlock();
    return q;
  }

  std::unique_ptr<CommConfig> schema{new CommConfig()};
  std::unique_ptr<QZWCOMMHLCLOUD> cloud;
  std::vector<IPCDEVICE*> records;
};

const char kCloudId[] = "8000A1B2C3D4E5F600000000000000000000000A";
const char kOtherId[] = "8000A1B2C3D4E5F600000000000000000000000B";

TEST_F(DeviceQrcodeReader, ADeviceWithoutAnOnboardingCodeGetsTheCloudsCode) {
  struct Case {
    const char* stored;
    const char* reply;
    int32_t result;
    const char* kept;
  } cases[] = {
      {"", R"({"error_code":0,"result":{"qrCode":"ABCDEFGHIJKLMNOP"}})", IPC_OK, "QZ1ABCDEFGHIJKLMNOP0000"},
      {"not-a-code", R"({"error_code":0,"result":{"qrCode":"ABCDEFGHIJKLMNOP"}})", IPC_OK, "QZ1ABCDEFGHIJKLMNOP0000"},
      {"QZ1PPPPPPPPPPPPPPPP0000", R"({"error_code":0,"result":{"qrCode":"ABCDEFGHIJKLMNOP"}})", IPC_OK,
       "QZ1PPPPPPPPPPPPPPPP0000"},
      {"", R"({"error_code":0,"result":{}})", IPC_ERR, ""},
  };
  for (const Case& c : cases) {
    ListInCloud(kCloudId, c.stored);
    int id = Answered(kCloudId, c.reply);
    int32_t status = 7;
    EXPECT_EQ(c.result, ctx->DoGetDeviceQrcode(&status, kCloudId, id)) << c.stored << " " << c.reply;
    EXPECT_EQ(c.result, status);
    EXPECT_EQ(c.kept, QrOf(records.size() - 1));
    // Each case's device leaves the list before the next.
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_EQ(0, list->Lock());
    records.back()->SetListOnline(-1, IPC_LIST_CLOUD);
    list->Unlock();
  }
  // No device of that cloud id: nothing to store, no failure.
  int32_t status = 7;
  int id = Answered(kOtherId, R"({"error_code":0,"result":{"qrCode":"ABCDEFGHIJKLMNOP"}})");
  EXPECT_EQ(IPC_OK, ctx->DoGetDeviceQrcode(&status, kOtherId, id));
  EXPECT_EQ(IPC_OK, status);
}

}  // namespace device_readers_e2e_test
