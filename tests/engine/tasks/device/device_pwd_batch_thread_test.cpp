// orvex-test-label: tsan
// The batch tasks over listed devices through the started app context,
// against the stand-in device: a new password for three devices of which
// one fails (the batch's own outcome, or the first device error), a device
// that takes its password but not the media-encryption switch (-22), and
// the media-encryption switch over three devices of which one refuses with
// -66802 (its stored password is cleared). No clear password leaves the
// engine.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/peers/device/device_peer_fixture.h"
#include "vms-libs/util/password_encoder.h"

namespace device_pwd_batch_test {

// The peer's cameras start out with this password: Listed logs in with it, and a batch moves a
// camera from it to kNewPassword.
const char kCameraPassword[] = "Cam-pass-1";
const char kNewPassword[] = "New-pass-2";
const int64_t kFirst = 0x50C7BF000011;
const int64_t kSecond = 0x50C7BF000012;
const int64_t kThird = 0x50C7BF000013;
// No test puts this id in the list, so a batch that names it meets a device the engine has no
// record of.
const int64_t kAbsent = 0x50C7BF0000EE;

// Runs batch requests against three served cameras and judges each by three sources: the result
// message, the engine's record and the camera's own view. A test first calls Listed for the
// cameras it needs, then sets faults, sends one batch and compares. Engine threads use the same
// records, so the helpers touch them only under the device-list lock.
class DeviceBatch : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    peer.AddDevice("cam1", "camera.json");
    peer.AddDevice("cam2", "camera.json");
    peer.AddDevice("cam3", "camera.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
    // Set through a static call rather than on ctx, so TearDown has to take it back or it could
    // reach the next test.
    ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, peer.PublicKeyBase64("cam1").c_str()));
  }
  void TearDown() override {
    IPCUtils::SetDevicePublicKey(0, nullptr);
    // These references go before the engine is torn down, and the peer stops last, so the engine
    // still has its cameras while it shuts down. gtest runs TearDown even after a failed ASSERT in
    // SetUp; records is then simply empty.
    for (IPCDEVICE* d : records) IPCDEVICE::Release(d);
    StartedEngine::TearDown();
    peer.Stop();
  }
  // A camera of the local list, logged in: the batch works on its session.
  IPCDEVICE* Listed(const std::string& name, int64_t id) {
    IPCDEVICE* d = taskkit::ListServedDevice(ctx.get(), peer.Port(name), IPCDeviceId{id, IPC_LIST_LOCAL, -1}, 0,
                                             kCameraPassword);
    // Kept so that TearDown can give up the reference; the caller must not release the returned
    // pointer itself.
    records.push_back(d);
    uint32_t login = 0;
    // EXPECT is used here because gtest's ASSERT macros return without a value, which a function
    // returning a pointer cannot do.
    EXPECT_EQ(IPC_OK, ctx->DevReqLogin(&login, d, IPC_LIST_LOCAL, "admin", kCameraPassword, 0, 1, 0));
    EXPECT_EQ(IPC_OK, OneResult(login).iParam0) << name;
    return d;
  }
  std::string PasswordOf(IPCDEVICE* d) { return taskkit::LockedPassword(ctx.get(), d); }
  int32_t SwitchOf(IPCDEVICE* d) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    int32_t v = d->GetMediaEncryptSwitch();
    list->Unlock();
    return v;
  }
  // Marks the record as a device that has the media-encryption switch, which makes a password
  // batch go on to a media_encrypt request. A failed ASSERT here leaves only this helper; the
  // calling test runs on.
  void OfferMediaEncryption(IPCDEVICE* d) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_EQ(0, list->Lock());
    d->GetOwnModuleSpec()->media_encrypt = 1;
    list->Unlock();
  }
  // Posts a login straight to the camera, past the engine, so it shows which password the device
  // really holds and not just what the record says.
  bool LogsInWith(const std::string& device, const std::string& password) {
    devwire::Reply r = devwire::Post(peer.Port(device), "/",
                                     devicepeer::LoginBody("admin", 1, devicepeer::Encode(peer, password)));
    devicepeer::JsonPtr j = devicepeer::Parse(r.body);
    return devicepeer::IntAt(j.get(), {"error_code"}) == 0;
  }
  // Counts over everything the camera has received since the peer started, including requests from
  // Listed.
  int Count(const std::string& device, const std::string& part) {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf(device))
      if (taskkit::Has(r.body, part)) ++n;
    return n;
  }
  // Waits for the one result of the whole batch, not one per device; report picks how failures are
  // summed up in it.
  QZMESSAGE BatchPassword(const std::vector<IPCDeviceId>& ids, int32_t report) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqBatchSetPwd(&id, ids.data(), (int32_t)ids.size(), "admin", kCameraPassword,
                                             kNewPassword, "", 0, report));
    return OneResult(id, 60000);
  }
  QZMESSAGE BatchSwitch(const std::vector<IPCDeviceId>& ids, int32_t report) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqSetMediaEncryptSwitch(&id, ids.data(), 1, (int32_t)ids.size(), report));
    return OneResult(id, 60000);
  }
  static IPCDeviceId Local(int64_t id) { return IPCDeviceId{id, IPC_LIST_LOCAL, -1}; }

  kit::DevicePeer peer;
  std::vector<IPCDEVICE*> records;
};

// The second device refuses the change: the batch's outcome with report 1,
// the first device error (not the last device's success) with report 0.
struct ReportCase {
  int32_t report;
  int32_t wantCode;
  // Compared with llParam cut to 32 bits, where a device's negative code such as -40210 appears.
  int32_t wantSub;
  const char* wantText;  // null: the device's own text
};

class DeviceBatchReport : public DeviceBatch, public ::testing::WithParamInterface<ReportCase> {};

// The failing camera stands in the middle on purpose: cam3 must still get its new password after
// cam2's refusal, and its success must not hide that refusal. With report 1 the result is
// IPC_ERR_PARTIAL with sub code 0; with report 0 it is IPC_ERR_SERVER with -40210.
TEST_P(DeviceBatchReport, APasswordBatchWithOneFailingDeviceReportsByItsMode) {
  const ReportCase& c = GetParam();
  IPCDEVICE* first = Listed("cam1", kFirst);
  IPCDEVICE* second = Listed("cam2", kSecond);
  IPCDEVICE* third = Listed("cam3", kThird);
  // The match confines the fault to the password change, so cam2's other requests are answered as
  // usual.
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam2", "kind": "code", "code": -40210, "match": "change_user_info"}])"));
  QZMESSAGE m = BatchPassword({Local(kFirst), Local(kSecond), Local(kThird)}, c.report);
  EXPECT_EQ(c.wantCode, m.iParam0) << TextOf(m);
  EXPECT_EQ(c.wantSub, (int32_t)m.llParam);
  if (c.wantText != nullptr) {
    EXPECT_EQ(c.wantText, TextOf(m));
  }
  EXPECT_EQ(kNewPassword, PasswordOf(first));
  EXPECT_EQ(kCameraPassword, PasswordOf(second));  // a refused password is not kept
  EXPECT_EQ(kNewPassword, PasswordOf(third));
  EXPECT_TRUE(LogsInWith("cam1", kNewPassword));
  EXPECT_TRUE(LogsInWith("cam3", kNewPassword));
  // The keyed form of a password is as unwelcome on the wire as the clear one, so both forms of
  // both passwords are searched for below.
  char keyedOld[64] = {}, keyedNew[64] = {};
  EncodePasswordText(kCameraPassword, keyedOld);
  EncodePasswordText(kNewPassword, keyedNew);
  for (const kit::DeviceRequestSeen& r : peer.Requests()) {
    if (!taskkit::Has(r.body, "change_user_info")) continue;
    EXPECT_TRUE(taskkit::Has(r.body, "\"encrypt_type\":\"2\"")) << "sealed with the nonce";
    // The casts give all four elements the type const char*; with char* among them no single list
    // type could be deduced.
    for (const char* secret : {kNewPassword, kCameraPassword, (const char*)keyedOld, (const char*)keyedNew})
      EXPECT_FALSE(taskkit::Has(r.body, secret)) << "a password form went out unsealed";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DeviceBatchReport,
                         ::testing::Values(ReportCase{1, IPC_ERR_PARTIAL, 0, "Failed to set password for some devices."},
                                           ReportCase{0, IPC_ERR_SERVER, -40210, nullptr}));

// The absent id comes first, so the change on cam1 proves that the batch went on after a failure.
// No device answered for that id, so the result is the plain IPC_ERR with the engine's own text.
TEST_F(DeviceBatch, AnAbsentDeviceFailsAloneAndTheOthersGoOn) {
  Listed("cam1", kFirst);
  QZMESSAGE m = BatchPassword({Local(kAbsent), Local(kFirst)}, 0);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed to change password.", TextOf(m));
  EXPECT_TRUE(LogsInWith("cam1", kNewPassword));
}

// The password change succeeds before the switch is refused with -40106, so the record keeps the
// new password while the switch stays 0. The result carries -22 and not the device's code, and the
// single media_encrypt request shows that the refusal is not retried.
TEST_F(DeviceBatch, ADeviceThatTakesItsPasswordButNotTheSwitchReportsMinus22) {
  IPCDEVICE* first = Listed("cam1", kFirst);
  OfferMediaEncryption(first);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam1", "kind": "code", "code": -40106, "match": "media_encrypt"}])"));
  QZMESSAGE m = BatchPassword({Local(kFirst)}, 0);
  EXPECT_EQ(-22, m.iParam0);
  EXPECT_EQ("Failed", TextOf(m));
  EXPECT_EQ(kNewPassword, PasswordOf(first));
  EXPECT_EQ(1, Count("cam1", "media_encrypt"));
  EXPECT_EQ(0, SwitchOf(first));
}

TEST_F(DeviceBatch, APasswordChangeSwitchesMediaEncryptionOnWhereTheDeviceOffersIt) {
  IPCDEVICE* first = Listed("cam1", kFirst);
  OfferMediaEncryption(first);
  QZMESSAGE m = BatchPassword({Local(kFirst)}, 1);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Set password in batches successfully.", TextOf(m));
  EXPECT_EQ(1, SwitchOf(first));
}

// Both report modes run on the same three cameras, so the second round starts from the state the
// first one left.
TEST_F(DeviceBatch, AMediaEncryptionBatchClearsThePasswordOfTheDeviceThatRefusesIt) {
  struct Case {
    int32_t report;
    int32_t wantCode;
    const char* wantText;  // null: the device's own text
  } cases[] = {
      {1, IPC_ERR_PARTIAL, "Some operations failed."},
      {0, IPC_ERR_SERVER, nullptr},
  };
  IPCDEVICE* first = Listed("cam1", kFirst);
  IPCDEVICE* second = Listed("cam2", kSecond);
  IPCDEVICE* third = Listed("cam3", kThird);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_EQ(0, list->Lock());
    // The refusal in the previous round emptied this password; without putting it back, the later
    // check for an empty one would prove nothing in the second round.
    second->SetPassword(kCameraPassword);
    list->Unlock();
    ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam2", "kind": "code", "code": -66802, "match": "media_encrypt"}])"));
    QZMESSAGE m = BatchSwitch({Local(kFirst), Local(kSecond), Local(kThird)}, c.report);
    EXPECT_EQ(c.wantCode, m.iParam0) << TextOf(m);
    if (c.wantText != nullptr) {
      EXPECT_EQ(c.wantText, TextOf(m));
    }
    if (c.report == 0) {
      EXPECT_EQ(-66802, (int32_t)m.llParam);
    }
    EXPECT_EQ(1, SwitchOf(first));
    EXPECT_EQ(0, SwitchOf(second));
    EXPECT_EQ(1, SwitchOf(third));
    EXPECT_EQ(kCameraPassword, PasswordOf(first));
    EXPECT_EQ("", PasswordOf(second));
    EXPECT_EQ(kCameraPassword, PasswordOf(third));
  }
  // With no device succeeding, report 1 gives IPC_ERR and not IPC_ERR_PARTIAL, which needs at
  // least one success.
  QZMESSAGE none = BatchSwitch({Local(kAbsent)}, 1);
  EXPECT_EQ(IPC_ERR, none.iParam0);
  EXPECT_EQ("Failed", TextOf(none));
}

// No camera is listed here, so the refusals rest on the arguments alone: one id too many, a count
// of zero, a new password of 65 characters, and a null id array.
TEST_F(DeviceBatch, ABatchRequestOutsideItsLimitsIsRefused) {
  std::vector<IPCDeviceId> many(IPC_LIST_DEVICE_LIMIT + 1, Local(kFirst));
  const std::string longText(65, 'x');
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqBatchSetPwd(&id, many.data(), (int32_t)many.size(), "admin",
                                                     kCameraPassword, kNewPassword, "", 0, 1));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqBatchSetPwd(&id, many.data(), 0, "admin", kCameraPassword, kNewPassword,
                                                     "", 0, 1));
  EXPECT_EQ(IPC_ERR_ARGUMENT,
            ctx->DevReqBatchSetPwd(&id, many.data(), 1, "admin", kCameraPassword, longText.c_str(), "", 0, 1));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMediaEncryptSwitch(&id, many.data(), 1, (int32_t)many.size(), 1));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMediaEncryptSwitch(&id, nullptr, 1, 1, 1));
  // A refused call starts no task and leaves the caller's id untouched, so there is no result to
  // wait for.
  EXPECT_EQ(0u, id);
}

}  // namespace device_pwd_batch_test
