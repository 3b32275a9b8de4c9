// orvex-test-label: tsan
// The check before a player, end to end through the started app context
// against the stand-in device: the media-encryption switch read into the
// record, then (only with the switch on) the typed user name and password
// checked by a device login; each check posts one result on internal-appout
// with its text; the device's refusal of the read, an expired session (one
// re-login, one resend), no answer (on the engine's clock) and a device in
// no list.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace device_player_auth_e2e_test {

const char kAuthCameraPassword[] = "Cam-pass-1";
const int64_t kAuthCamId = 0x50C7BF000001;
const IPCDeviceId kAuthCam{kAuthCamId, IPC_LIST_LOCAL, -1};

class PlayerAuthEndToEnd : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    peer.AddDevice("cam", "camera.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
    cam = taskkit::ListServedDevice(ctx.get(), peer.Port("cam"), kAuthCam, 0, kAuthCameraPassword);
    // The session the switch writer below needs.
    uint32_t login = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&login, cam, IPC_LIST_LOCAL, "admin", kAuthCameraPassword, 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(login).iParam0);
  }
  void TearDown() override {
    PlatClockSetManual(0);  // a time-out case leaves the manual clock on
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
    peer.Stop();
  }
  // The switch on the device (through the context's own writer) and the
  // opposite in the record, so that the read shows.
  void DeviceSwitch(int32_t on) {
    int32_t status = 7;
    ASSERT_EQ(IPC_OK, ctx->DoSetMediaEncryptSwitch(&status, on, cam, kAuthCam));
    SetRecordSwitch(on != 0 ? 0 : 1);
  }
  void SetRecordSwitch(int32_t on) {
    taskkit::UnderListLock(ctx.get(), cam, [on](IPCDEVICE* d) {
      d->SetMediaEncryptSwitch(on);
      return 0;
    });
  }
  int32_t RecordSwitch() {
    return taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return d->GetMediaEncryptSwitch(); });
  }
  int32_t Online() {
    return taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return d->GetListOnline(IPC_LIST_LOCAL); });
  }
  int Count(const std::string& part) {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam"))
      if (taskkit::Has(r.body, part)) ++n;
    return n;
  }
  // The check's one result, taken from internal-appout; a second one of the
  // same id would still be there afterwards.
  QZMESSAGE Checked(uint32_t id, int ms = 20000) {
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_TRUE(kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, &m, ctx->GetAppOutQueue(1)) == 0; }, ms))
        << "no result for " << id;
    QZMESSAGE again;
    uint32_t marker = 0;
    EXPECT_EQ(0, ctx->PostTask(new ctxkit::ShapedTask(&marker, ctx.get(), {0, 0, -1, 0, 0, nullptr}), 1));
    EXPECT_TRUE(log.WaitFor(marker, nullptr, ms));
    EXPECT_NE(0, IPCUtils::WaitForResult(id, 0, &again, ctx->GetAppOutQueue(1))) << "a second result";
    return m;
  }

  kit::DevicePeer peer;
  IPCDEVICE* cam = nullptr;
};

TEST_F(PlayerAuthEndToEnd, TheUserIsCheckedOnlyWhenTheMediaIsEncrypted) {
  struct Case {
    int32_t deviceSwitch;
    const char* password;
    int32_t want, wantSub, logins;
  } cases[] = {
      {0, "Not-the-one", IPC_OK, 0, 0},                // nothing to check: the typed password is never tried
      {1, kAuthCameraPassword, IPC_OK, 1, 2},          // challenge and login
      {1, "Not-the-one", IPC_ERR_SERVER, -40401, 2},  // the login's refusal is the check's
  };
  for (const Case& c : cases) {
    DeviceSwitch(c.deviceSwitch);
    const int gets = Count("media_encrypt");
    const int logins = Count("\"login\"");
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqAuthenticateForPlayer(&id, &kAuthCam, "admin", c.password, 0, 0));
    QZMESSAGE m = Checked(id);
    EXPECT_EQ(c.want, m.iParam0) << c.password << " switch " << c.deviceSwitch;
    EXPECT_EQ(c.wantSub, (int32_t)m.llParam) << c.password;
    if (c.want == IPC_OK) {
      EXPECT_EQ("Success", TextOf(m)) << c.password;
    }
    EXPECT_EQ(gets + 1, Count("media_encrypt")) << c.password;
    EXPECT_EQ(logins + c.logins, Count("\"login\"")) << c.password;
    EXPECT_EQ(c.deviceSwitch, RecordSwitch()) << c.password;
    EXPECT_EQ(1, Online()) << c.password;  // a wrong password marks nothing offline
  }
  EXPECT_EQ(kAuthCameraPassword, taskkit::LockedPassword(ctx.get(), cam));  // the typed one is never stored
}

TEST_F(PlayerAuthEndToEnd, AFailedSwitchReadEndsTheCheckWithItsCode) {
  DeviceSwitch(1);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "code", "code": -40101, "match": "media_encrypt"}])"));
  const int logins = Count("\"login\"");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqAuthenticateForPlayer(&id, &kAuthCam, "admin", kAuthCameraPassword, 1, 0));
  QZMESSAGE m = Checked(id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-40101, (int32_t)m.llParam);
  EXPECT_EQ(0, RecordSwitch());  // the record keeps what it had
  EXPECT_EQ(logins, Count("\"login\""));
  // The read alone, on appout: its own one result and texts.
  ASSERT_TRUE(peer.SetFaults("[]"));
  ASSERT_EQ(IPC_OK, ctx->DevReqGetMediaEncryptSwitch(&id, &kAuthCam, 0, 0));
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ(1, RecordSwitch());
}

TEST_F(PlayerAuthEndToEnd, AnExpiredSessionIsLoggedInOnceAndTheReadSentAgain) {
  DeviceSwitch(0);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "media_encrypt"}])"));
  const int gets = Count("media_encrypt");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqAuthenticateForPlayer(&id, &kAuthCam, "admin", kAuthCameraPassword, 1, 0));
  QZMESSAGE m = Checked(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(gets + 2, Count("media_encrypt"));  // the refused one and one resend
  EXPECT_EQ(0, RecordSwitch());
}

TEST_F(PlayerAuthEndToEnd, NoAnswerIsTimedOutOnTheEnginesClock) {
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0, "match": "media_encrypt"}])"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqAuthenticateForPlayer(&id, &kAuthCam, "admin", kAuthCameraPassword, 1, 0));
  EXPECT_TRUE(kit::Eventually([&] { return Count("media_encrypt") > 0; }, 10000));
  QZMESSAGE m;
  QZMessageClear(&m);
  bool taken = false;
  for (int i = 0; i < 40 && !taken; ++i) {
    PlatClockAdvanceMs(1000);
    taken = kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, &m, ctx->GetAppOutQueue(1)) == 0; }, 50);
  }
  ASSERT_TRUE(taken);
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout", TextOf(m));
  EXPECT_EQ(1, Online());
}

TEST_F(PlayerAuthEndToEnd, ADeviceInNoListIsRefusedAtOnce) {
  const IPCDeviceId absent{0x50C7BF0000FE, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqAuthenticateForPlayer(&id, &absent, "admin", kAuthCameraPassword, 1, 0));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetMediaEncryptSwitch(&id, &absent, 1, 0));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqAuthenticateForPlayer(&id, nullptr, "admin", kAuthCameraPassword, 1, 0));
  EXPECT_EQ(0u, id);
}

}  // namespace device_player_auth_e2e_test
