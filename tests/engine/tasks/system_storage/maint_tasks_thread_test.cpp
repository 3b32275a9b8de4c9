// orvex-test-label: tsan
// The device query tasks end to end through the started app context against
// the stand-in device: request function, executor task, device request
// object, comm core, HTTP, the stand-in's document read or changed, the
// device model updated and exactly one result with its text. Also a device
// error, a session expiry (one re-login), no answer (on the engine's clock)
// and a device that left its list.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_executor.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const char kMaintCamPassword[] = "Cam-pass-1";
const IPCDeviceId kMaintCam{0x020A0B000031, IPC_LIST_LOCAL, -1};

class MaintTasksEndToEnd : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() { peer_.Start({{"cam", "camera.json"}}); }
  static void TearDownTestSuite() { peer_.Stop(); }
  void SetUp() override {
    ASSERT_TRUE(peer_.Started()) << peer_.Error();
    ASSERT_TRUE(peer_->SetFaults("[]"));
    StartedEngine::SetUp();
    cam = taskkit::ListServedDevice(ctx.get(), peer_->Port("cam"), kMaintCam, 0, kMaintCamPassword);
    before = peer_->RequestsOf("cam").size();
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
  }
  // A session first (a new engine's first request is refused and sent
  // again after the login), so each request below is sent once.
  void Session() {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, Done(ctx->DevReqGetCloudStatus(&id, &kMaintCam), id).iParam0);
    before = peer_->RequestsOf("cam").size();
  }
  // Requests of this test whose body holds part.
  int Count(const std::string& part) {
    int n = 0;
    std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf("cam");
    for (size_t i = before; i < seen.size(); ++i)
      if (taskkit::Has(seen[i].body, part)) ++n;
    return n;
  }
  QZMESSAGE Done(int32_t posted, const uint32_t& id) {
    EXPECT_EQ(IPC_OK, posted);
    return OneResult(id);
  }
  // A result of internal-appout (the callers are tasks).
  QZMESSAGE Internal(int32_t posted, const uint32_t& id) {
    EXPECT_EQ(IPC_OK, posted);
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_EQ(IPC_OK, IPCUtils::WaitForResult(id, 20000, &m, ctx->GetAppOutQueue(1)));
    return m;
  }
  template <typename Get>
  auto Locked(Get get) -> decltype(get(std::declval<IPCDEVICE*>())) {
    return taskkit::UnderListLock(ctx.get(), cam, get);
  }

  inline static kit::SuitePeer peer_;
  IPCDEVICE* cam = nullptr;
  size_t before = 0;
};


TEST_F(MaintTasksEndToEnd, TheClientsArePagedIntoTheModelAndCounted) {
  Session();
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetClientConnectionInfo(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Get client information successfully.", TextOf(m));
  // A full page of 20 asks for the next one, a page of 7 ends the read.
  EXPECT_EQ(1, Count("\"start_index\":\"0\""));
  EXPECT_EQ(1, Count("\"start_index\":\"20\""));
  EXPECT_EQ(0, Count("\"start_index\":\"27\""));
  EXPECT_EQ(27, Locked([](IPCDEVICE* d) { return d->GetClientConnectionList()->Count(); }));
  QZWCLIENTCONNECTIONINFO_s last = Locked([](IPCDEVICE* d) { return *d->GetClientConnectionList()->Get(26); });
  EXPECT_STREQ("fd00::1b", last.ip);
  EXPECT_STREQ("viewer-26", last.model);
  EXPECT_EQ(2, last.connectType);

  // A second read starts from an empty list.
  m = Done(ctx->DevReqGetClientConnectionInfo(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(27, Locked([](IPCDEVICE* d) { return d->GetClientConnectionList()->Count(); }));

  m = Done(ctx->DevReqGetNumOfClientConnectionInfo(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(27, m.iParam1);  // a value result carries the count
}

TEST_F(MaintTasksEndToEnd, TheFirmwareVersionOfTheDeviceIsStoredAndAMissingChannelIsAFailure) {
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetCurrentSwVersion(&id, -1, &kMaintCam, 0), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ("1.0.3 Build 20260101", Locked([](IPCDEVICE* d) { return std::string(d->GetSwVersion()); }));
  // A task asked: the result goes to internal-appout.
  m = Internal(ctx->DevReqGetCurrentSwVersion(&id, -1, &kMaintCam, 1), id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  // A camera holds no channel record to keep a channel's version in.
  m = Done(ctx->DevReqGetCurrentSwVersion(&id, 3, &kMaintCam, 0), id);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed", TextOf(m));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetCurrentSwVersion(&id, -2, &kMaintCam, 0));
}

TEST_F(MaintTasksEndToEnd, TheVideoPortGoesIntoTheBasicInformation) {
  Session();
  uint32_t id = 0;
  QZMESSAGE m = Internal(ctx->DevReqGetVideoPort(&id, &kMaintCam, nullptr, 0), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(8000, Locked([](IPCDEVICE* d) { return d->GetBasicInfo()->videoPort; }));
  EXPECT_EQ(1, Count("\"vhttpd\""));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetVideoPort(&id, &kMaintCam, nullptr, 2));
}

TEST_F(MaintTasksEndToEnd, ScreenSaverPicturesGoInBatchesOfFiftyThenTheSaverIsReadOnce) {
  Session();
  Locked([](IPCDEVICE* d) {
    for (int32_t i = 1; i <= 121; ++i) d->GetSaverPictureList()->AppendCopy(QZWSaverPicInfo_s{i, 10});
    return 0;
  });
  int32_t ids[120];
  for (int32_t i = 0; i < 120; ++i) ids[i] = i + 1;
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqDelDisplayPicInfo(&id, &kMaintCam, ids, 120), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(3, Count("screen_saver_del_pic"));
  EXPECT_EQ(1, Count("\"pic_list\":[\"101\""));  // the last batch: 101 to 120
  EXPECT_EQ(1, Count("screensaver"));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetSaverPictureList()->Count(); }));
  EXPECT_EQ(121, Locked([](IPCDEVICE* d) { return d->GetSaverPictureList()->Get(0)->picId; }));
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetDisplayWord(IPCDEVICE::DISPLAY_SAVER_PIC_COUNT); }));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqDelDisplayPicInfo(&id, &kMaintCam, ids, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqDelDisplayPicInfo(&id, &kMaintCam, nullptr, 3));
}

TEST_F(MaintTasksEndToEnd, ThePortsAreReadWrittenAndReadBack) {
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetPort(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWDevicePorts_s ports = Locked([](IPCDEVICE* d) {
    QZWDevicePorts_s p;
    memcpy(&p, d->GetSettings()->ports, sizeof(p));
    return p;
  });
  EXPECT_EQ(80, ports.webPort);
  EXPECT_EQ(554, ports.rtspPort);
  EXPECT_EQ(8000, ports.mediaPort);

  const QZWDevicePorts_s wanted = {8081, 8554, 8001, 0};
  m = Done(ctx->DevReqSetPort(&id, &kMaintCam, &wanted), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(1, Count("\"listen_http\":\"8081\""));
  // The set leaves the model; a read brings the new ports.
  EXPECT_EQ(554, Locked([](IPCDEVICE* d) { return d->GetSettings()->ports[1]; }));
  m = Done(ctx->DevReqGetPort(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(8081, Locked([](IPCDEVICE* d) { return d->GetSettings()->ports[0]; }));
  EXPECT_EQ(8554, Locked([](IPCDEVICE* d) { return d->GetSettings()->ports[1]; }));
  EXPECT_EQ(8001, Locked([](IPCDEVICE* d) { return d->GetSettings()->ports[2]; }));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetPort(&id, &kMaintCam, nullptr));
  // Put the stand-in's document back for the other tests.
  const QZWDevicePorts_s shipped = {80, 554, 8000, 0};
  EXPECT_EQ(IPC_OK, Done(ctx->DevReqSetPort(&id, &kMaintCam, &shipped), id).iParam0);
}

TEST_F(MaintTasksEndToEnd, TheCloudBindingStatusAndClientAreReadIntoTheModel) {
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetCloudInfo(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("owner@test.example",
            Locked([](IPCDEVICE* d) { return std::string((const char*)d->GetCloudBindInfo()); }));
  m = Done(ctx->DevReqGetCloudStatus(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWCloudDeviceStatus_s status = Locked([](IPCDEVICE* d) {
    QZWCloudDeviceStatus_s s;
    memcpy(&s, d->GetCloudDeviceStatus(), sizeof(s));
    return s;
  });
  EXPECT_EQ(1, status.bindStatus);
  EXPECT_EQ(1, status.accountStatus);

  int32_t code = IPC_ERR, download = -1, progress = -1;
  EXPECT_EQ(IPC_OK, ctx->DoGetCloudClientInfo(&code, cam, kMaintCam, &download, &progress));
  EXPECT_EQ(0, code);
  EXPECT_EQ(0, download);
  EXPECT_EQ(0, progress);
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) {
              QZWCloudClientInfo_s c;
              memcpy(&c, d->GetCloudClientInfo(), sizeof(c));
              return c.connectStatus;
            }));
}

TEST_F(MaintTasksEndToEnd, TheRootPasswordNeedsABoundedBufferAndIsNeverLogged) {
  kit::LogCapture engineLog("orvex-root-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(engineLog.Opened());
  uint32_t id = 0;
  char small[16];
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetUserManagementRoot(&id, &kMaintCam, small, sizeof(small)));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetUserManagementRoot(&id, &kMaintCam, nullptr, 65));
  // The root account is asked by the cloud; a device without a cloud
  // session cannot be asked: a failure, the buffer left empty.
  char out[QZW_ROOT_PASSWORD_SIZE];
  memset(out, 'x', sizeof(out));
  QZMESSAGE m = Done(ctx->DevReqGetUserManagementRoot(&id, &kMaintCam, out, sizeof(out)), id);
  EXPECT_NE(IPC_OK, m.iParam0);
  EXPECT_EQ('\0', out[0]);
  EXPECT_EQ(std::string::npos, engineLog.Text().find("hidden"));
}

TEST_F(MaintTasksEndToEnd, TheRootPasswordReachesOnlyTheCallersBuffer) {
  // The stand-in serves the passthrough form of a remote service on the
  // camera's own port: a cloud comm with a session pointed there.
  std::unique_ptr<CommConfig> schema(new CommConfig());
  ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, schema.get()));
  QZWCOMMUNICATION cloud;
  ASSERT_EQ(0, cloud.Init(schema.get(), "127.0.0.1", peer_->Port("cam"), ""));
  cloud.SetProtocol(0x20800, 1);  // plain HTTP
  cloud.SetToken("session-cookie");
  cloud.SetLoggedIn(1);
  ASSERT_GE(ctx->GetCommExecutor()->RegisterComm(&cloud), 0);
  QZWCOMMHLIPC* ipc = Locked([](IPCDEVICE* d) { return dynamic_cast<QZWCOMMHLIPC*>(d->GetComm()); });
  ASSERT_NE(nullptr, ipc);
  Locked([ipc, &cloud](IPCDEVICE*) {
    ipc->SetCloudComm(&cloud);
    ipc->SetOrganizationId("org 1");
    return ipc->SetVmsDeviceId(1001);
  });
  kit::LogCapture engineLog("orvex-root-log-", QZWLOG_MOD_ENGINE);
  QZWLogSetModule(1, QZWLOG_MOD_COMM);
  ASSERT_TRUE(engineLog.Opened());

  char out[QZW_ROOT_PASSWORD_SIZE];
  memset(out, 'x', sizeof(out));
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetUserManagementRoot(&id, &kMaintCam, out, sizeof(out)), id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_TRUE(std::string(out) == "hidden");  // compared, never printed
  EXPECT_EQ(std::string::npos, TextOf(m).find("hidden"));
  std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf("cam");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("passthrough", seen.back().via);
  // Nothing of it in the model, the engine's or the comm core's log.
  EXPECT_EQ(std::string::npos, engineLog.Text().find("hidden"));
  EXPECT_EQ(nullptr, Locked([](IPCDEVICE* d) { return strstr(d->GetPassword(), "hidden"); }));
  explicit_bzero(out, sizeof(out));

  Locked([ipc](IPCDEVICE*) { return ipc->SetCloudComm(nullptr); });
  ctx->GetCommExecutor()->UnregisterComm(&cloud);
}

TEST_F(MaintTasksEndToEnd, ADeviceErrorAnExpiredSessionAndAResetOfTheSession) {
  ASSERT_TRUE(peer_->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40101, "match": "get_client_num"}])"));
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetNumOfClientConnectionInfo(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  ASSERT_TRUE(peer_->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "\"vhttpd\""}])"));
  m = Done(ctx->DevReqGetPort(&id, &kMaintCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(2, Count("\"vhttpd\""));  // the refused one and one resend
}

TEST_F(MaintTasksEndToEnd, NoAnswerIsATimeoutOnTheEnginesClock) {
  Session();
  uint32_t id = 0;
  ASSERT_TRUE(peer_->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0, "match": "get_client"}])"));
  PlatClockSetManual(1);
  ASSERT_EQ(IPC_OK, ctx->DevReqGetClientConnectionInfo(&id, &kMaintCam));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: get client information.", TextOf(m));
}

TEST_F(MaintTasksEndToEnd, AServiceReplyThatWasNotReadStoresNothing) {
  int32_t status = 0;
  EXPECT_EQ(IPC_ERR, ctx->DoGetServiceInfo(&status, nullptr, 0, 1, 1));
  // A comm id without a reply page: nothing read, nothing stored.
  EXPECT_EQ(IPC_ERR, ctx->DoGetServiceInfo(&status, "cloud-dev-1", 0, 987654, 1));
}

TEST_F(MaintTasksEndToEnd, ADeviceThatLeftItsListIsNotFound) {
  const IPCDeviceId gone{0x020A0B0000FE, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  char out[QZW_ROOT_PASSWORD_SIZE];
  const int32_t pics[] = {1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetClientConnectionInfo(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetNumOfClientConnectionInfo(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetCurrentSwVersion(&id, -1, &gone, 0));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetVideoPort(&id, &gone, nullptr, 0));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqDelDisplayPicInfo(&id, &gone, pics, 1));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetPort(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetCloudInfo(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetCloudStatus(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetUserManagementRoot(&id, &gone, out, sizeof(out)));
  EXPECT_EQ(0, Count("\"method\""));
}

}  // namespace
