// orvex-test-label: tsan
// The firmware upgrade tasks end to end against the stand-in camera and
// recorder: the automatic upgrade of a camera and of a recorder's channel
// (download progress, the restart, the new version), the manual upload of
// a local file (the multipart body as the camera received it), and the
// failures: a stalled download, a device that stays idle, a version that
// did not change, no new firmware, and a cancelled task. Time moves on the
// engine's clock seam; every record posts exactly one final message.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/device/ipc_upgrade_multipart.h"
#include "engine/tasks/device/ipc_upgrade_tasks.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/device_peer.h"

namespace upgrade_test {

const int64_t kCamId = 0x50C7BF000201;
const int64_t kNvrId = 0x50C7BF000202;
const IPCDeviceId kCam{kCamId, IPC_LIST_LOCAL, -1};
const IPCDeviceId kNvr{kNvrId, IPC_LIST_LOCAL, -1};
const char kOldVersion[] = "1.0.3 Build 20260101";
const char kNewVersion[] = "1.0.4 Build 20260201";
const char kChannelNewVersion[] = "1.0.2 Build 20260201";

bool IsProgress(int32_t code) { return code >= UPGRADE_PROGRESS_DOWNLOAD && code <= UPGRADE_PROGRESS_CHECK; }

class UpgradeEndToEnd : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() { peer.Start({{"cam", "camera-upgrade.json"}, {"nvr", "recorder.json"}}); }
  static void TearDownTestSuite() { peer.Stop(); }
  void SetUp() override {
    ASSERT_TRUE(peer.Started()) << peer.Error();
    StartedEngine::SetUp();
    ASSERT_TRUE(peer->SetFaults("[]"));
    cam = taskkit::ListServedDevice(ctx.get(), peer->Port("cam"), kCam, IPC_KIND_CAMERA, "Cam-pass-1");
    nvr = taskkit::ListServedDevice(ctx.get(), peer->Port("nvr"), kNvr, IPC_KIND_RECORDER, "Nvr-pass-1");
    taskkit::UnderListLock(ctx.get(), nvr, [](IPCDEVICE* d) {
      d->GetOwnModuleSpec()->max_channels = 2;
      d->ResizeChannelList();
      return 0;
    });
    LogIn(cam, kCam);
    LogIn(nvr, kNvr);
    PlatClockSetManual(1);
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    IPCDEVICE::Release(nvr);
    StartedEngine::TearDown();
  }
  void LogIn(IPCDEVICE* d, const IPCDeviceId& ref) {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, d, ref.iListType, d->GetUsername(), d->GetPassword(), 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  void SetVersion(IPCDEVICE* d, const char* v) {
    taskkit::UnderListLock(ctx.get(), d, [v](IPCDEVICE* r) {
      r->SetSwVersion(v);
      return 0;
    });
  }
  std::string CamVersion() {
    return taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return std::string(d->GetSwVersion()); });
  }
  std::vector<QZMESSAGE> Of(uint32_t id, int64_t device) {
    std::vector<QZMESSAGE> out;
    for (const ctxkit::Delivered& d : log.All()) {
      if ((uint32_t)d.message.iID == id && d.message.llParam == device) out.push_back(d.message);
    }
    return out;
  }
  int Finals(uint32_t id, int64_t device) {
    int n = 0;
    for (const QZMESSAGE& m : Of(id, device)) n += IsProgress(m.iParam0) ? 0 : 1;
    return n;
  }
  // Moves the manual clock on half a second at a time until every device
  // of ids posted its final message; then the last message of each, which
  // must be the only final. A step waits until the devices have seen a new
  // request (or, when none comes, a moment), so an answer on its way never
  // sees the clock pass its time-out.
  std::vector<QZMESSAGE> Drive(uint32_t id, const std::vector<int64_t>& devices) {
    auto done = [&] {
      for (int64_t d : devices) {
        if (Finals(id, d) == 0) return false;
      }
      return true;
    };
    size_t seen = peer->Requests().size();
    for (int i = 0; i < 600 && !done(); ++i) {
      kit::Eventually([&] { return done() || peer->Requests().size() > seen; }, 200);
      seen = peer->Requests().size();
      PlatClockAdvanceMs(500);
    }
    EXPECT_TRUE(kit::Eventually(done, 5000)) << id;
    std::vector<QZMESSAGE> last;
    for (int64_t d : devices) {
      EXPECT_EQ(1, Finals(id, d)) << d;
      std::vector<QZMESSAGE> all = Of(id, d);
      last.push_back(all.empty() ? QZMESSAGE{} : all.back());
    }
    return last;
  }
  std::vector<int32_t> Percents(uint32_t id, int64_t device, int32_t kind) {
    std::vector<int32_t> out;
    for (const QZMESSAGE& m : Of(id, device)) {
      if (m.iParam0 == kind) out.push_back(m.iParam1);
    }
    return out;
  }

  static inline kit::SuitePeer peer;
  IPCDEVICE* cam = nullptr;
  IPCDEVICE* nvr = nullptr;
};

// A cloud client status answer of the download, with more members of the
// answer (a restart, the identity after it) when extra is not empty.
std::string ClientInfo(int status, int progress, const std::string& extra = "") {
  return R"({"error_code": 0, "cloud_status": {"client_info": {"disconnect_reason": "0", "connect_status": "1",)"
         R"( "fw_download_status": ")" +
         std::to_string(status) + R"(", "reconnect_time": "0", "fw_download_progress": ")" + std::to_string(progress) +
         R"(", "fw_verify_status": "0"}})" + (extra.empty() ? "" : ", " + extra) + "}";
}

// A fault rule of the stand-in: device's nth request holding match (and
// times - 1 after it; 0: every one from it) answered with reply.
std::string Reply(const char* device, const char* match, int nth, int times, const std::string& reply) {
  return std::string(R"({"device": ")") + device + R"(", "kind": "reply", "match": ")" + match +
         R"(", "nth": )" + std::to_string(nth) + R"(, "times": )" + std::to_string(times) +
         R"(, "reply": )" + reply + "}";
}

const char kCamRestart[] = R"("_restart_ms": 300, "_restart_identity": {"sw_version": "1.0.4 Build 20260201"})";
const char kChannelRestart[] = R"("_restart_identity": {"sw_version": "1.0.2 Build 20260201"})";

TEST_F(UpgradeEndToEnd, AutomaticUpgradeOfACameraAndAChannelEndsOnTheirNewVersions) {
  SetVersion(cam, kOldVersion);
  std::string rules = "[" + Reply("cam", "client_info", 1, 1, ClientInfo(1, 40)) + "," +
                      Reply("cam", "client_info", 2, 1, ClientInfo(2, 100, kCamRestart)) + "," +
                      Reply("nvr/ch1", "client_info", 1, 1, ClientInfo(2, 100, kChannelRestart)) + "]";
  ASSERT_TRUE(peer->SetFaults(rules));
  const IPCDeviceId ids[] = {kCam, kNvr};
  const int32_t channels[] = {-1, 0};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqUpgrade(&id, ids, channels, 2, 0));
  std::vector<QZMESSAGE> last = Drive(id, {kCamId, kNvrId});
  EXPECT_EQ(0, last[0].iParam0);
  EXPECT_EQ("Upgrade firmware successfully.", TextOf(last[0]));
  EXPECT_EQ(0, last[1].iParam0) << TextOf(last[1]);
  EXPECT_EQ((std::vector<int32_t>{0, 40}), Percents(id, kCamId, UPGRADE_PROGRESS_DOWNLOAD));
  EXPECT_EQ((std::vector<int32_t>{100}), Percents(id, kCamId, UPGRADE_PROGRESS_DOWNLOADED));
  EXPECT_EQ((std::vector<int32_t>{100}), Percents(id, kNvrId, UPGRADE_PROGRESS_DOWNLOADED));
  std::vector<int32_t> restart = Percents(id, kCamId, UPGRADE_PROGRESS_RESTART);
  ASSERT_FALSE(restart.empty());
  EXPECT_EQ(100, restart.back());
  EXPECT_EQ(kNewVersion, CamVersion());
  EXPECT_EQ(kChannelNewVersion, taskkit::UnderListLock(ctx.get(), nvr, [](IPCDEVICE* d) {
              return std::string(d->GetChannelList()->FindChannel(0)->GetSwVersion());
            }));
  // The channel's requests went through the recorder to its camera.
  bool forwarded = false;
  for (const kit::DeviceRequestSeen& s : peer->RequestsOf("nvr/ch1")) forwarded |= taskkit::Has(s.body, "fw_download");
  EXPECT_TRUE(forwarded);
  TASKINFO info;
  memset(&info, 0, sizeof(info));
  EXPECT_EQ(IPC_OK, ctx->GetTaskInfo((int32_t)id, &info, kCamId));
  EXPECT_EQ(1, info.iState) << "the record's progress entry is gone";
}

struct FailureCase {
  const char* name;
  std::string rules;  // the camera's fault rules
  int32_t checkFirst;
  int32_t result;     // of the final message
  const char* text;
};

const char kDownloadFailed[] = "Network error. Failed to download firmware.";

TEST_F(UpgradeEndToEnd, FailuresEndTheRecordWithTheirText) {
  const FailureCase cases[] = {
      {"a stalled download is a failed one",
       R"([{"device": "cam", "kind": "code", "code": -40210, "match": "client_info", "times": 0}])", 0, -110,
       kDownloadFailed},
      {"eleven idle answers are a failed download", "[" + Reply("cam", "client_info", 1, 0, ClientInfo(3, 0)) + "]",
       0, -110, kDownloadFailed},
      {"a version that did not change is a failure",
       "[" + Reply("cam", "client_info", 1, 0, ClientInfo(2, 100, R"("_restart_ms": 200)")) + "]", 0, -111,
       "No device found, please check device status."},
      {"no new firmware",
       "[" +
           Reply("cam", "check_fw_ver", 1, 0,
                 R"({"error_code": 0, "cloud_status": {"check_fw_ver": {"action_status": "4"}}})") +
           "," +
           Reply("cam", "upgrade_info", 1, 0,
                 R"({"error_code": 0, "cloud_config": {"new_firmware": {"fw_update_type": "1", "not_show": "0",)"
                 R"( "fw_new_notify": "0"}}})") +
           "]",
       1, 118, "Failed to upgrade firmware."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record starts from the version the camera reports now.
    QZWDeviceBasicInfo_s info;
    int32_t status = 0;
    ASSERT_EQ(IPC_OK, ctx->DoGetDeviceBasicInfo(&status, &info, cam, kCam));
    SetVersion(cam, info.swVersion);
    ASSERT_TRUE(peer->SetFaults(c.rules));
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqUpgrade(&id, &kCam, nullptr, 1, c.checkFirst));
    QZMESSAGE m = Drive(id, {kCamId})[0];
    EXPECT_EQ(c.result, m.iParam0);
    EXPECT_EQ(c.text, TextOf(m));
    std::vector<int32_t> start = Percents(id, kCamId, c.checkFirst != 0 ? UPGRADE_PROGRESS_CHECK
                                                                        : UPGRADE_PROGRESS_DOWNLOAD);
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(0, start.front());
    // The device came back (or never left) before the next case.
    ASSERT_TRUE(peer->SetFaults("[]"));
    EXPECT_TRUE(kit::Eventually([&] {
      uint32_t login = 0;
      return ctx->DevReqLogin(&login, cam, IPC_LIST_LOCAL, cam->GetUsername(), cam->GetPassword(), 0, 1, 0) == 0 &&
             OneResult(login).iParam0 == 0;
    }, 10000));
  }
}

TEST_F(UpgradeEndToEnd, ACancelledTaskPostsTheOpenRecordsAsCancelled) {
  uint32_t id = 0;
  DEVICEUPGRADETASK* task = new DEVICEUPGRADETASK(&id, ctx.get(), &kCam, nullptr, 1, 0);
  EXPECT_EQ(0, task->Run());  // the start message; the camera is online
  EXPECT_EQ(0, task->Cancel());
  delete task;
  std::vector<QZMESSAGE> last = Drive(id, {kCamId});
  EXPECT_EQ(IPC_ERR_CANCELLED, last[0].iParam0);
}

class ManualUpgrade : public UpgradeEndToEnd {
 protected:
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = tmp.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(ManualUpgrade, TheFileGoesToTheDeviceAsOnePartNamedAfterItsLastPathElement) {
  std::string large;
  for (int i = 0; i < 9000; ++i) large.push_back((char)('A' + i % 26));
  // Larger than the body ring, and empty (its percentage has no size to divide by).
  for (const std::string& bytes : {large, std::string()}) {
    SCOPED_TRACE(bytes.size());
    SetVersion(cam, kOldVersion);
    const std::string path = WriteFile("cam.bin", bytes);
    size_t before = peer->RequestsOf("cam").size();
    kit::LogCapture engineLog("orvex-upgrade-log-", QZWLOG_MOD_ENGINE);
    QZWLogSetModule(1, QZWLOG_MOD_NET);
    ASSERT_TRUE(engineLog.Opened());
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqManualUpgrade(&id, &kCam, 1, path.c_str()));
    QZMESSAGE m = Drive(id, {kCamId})[0];
    const std::string logged = engineLog.Text();
    EXPECT_EQ(0, m.iParam0) << TextOf(m);
    std::string upload;
    std::string where;
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
    for (size_t i = before; i < seen.size(); ++i) {
      if (taskkit::Has(seen[i].path, "/firmware_upload")) {
        upload = seen[i].body;
        where = seen[i].path;
      }
    }
    EXPECT_EQ(std::string("----client-upgrade-boundary--\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Disposition: form-data; name=\"filename\"; filename=\"cam.bin\"\r\n\r\n") +
                  bytes + "\r\n----client-upgrade-boundary----\r\n",
              upload);
    ASSERT_EQ(0u, where.find("/stok="));
    // The upload path carries the session token: it is in no log line.
    const std::string token = where.substr(6, where.find("/firmware_upload") - 6);
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(taskkit::Has(logged, "upload file enter"));
    EXPECT_FALSE(taskkit::Has(logged, token));
    EXPECT_EQ(kNewVersion, CamVersion());
    std::vector<int32_t> sent = Percents(id, kCamId, UPGRADE_PROGRESS_UPLOAD);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(0, sent.front());
    for (int32_t p : sent) EXPECT_LE(p, 100);
  }
}

// A camera added by its address keeps the firmware version it reported
// while it was added: the upgrade measures the restarted camera against
// it, so one that comes back on its old firmware is no success.
TEST_F(ManualUpgrade, AnAddedCameraIsMeasuredAgainstTheVersionItReportedWhenAdded) {
  uint32_t add = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqAddDeviceByAddress(&add, IPC_LIST_LOCAL, "127.0.0.1", peer->Port("cam"), "admin",
                                                  "Cam-pass-1", 0, 0, 0));
  QZMESSAGE added = OneResult(add, 60000);
  ASSERT_EQ(IPC_OK, added.iParam0) << TextOf(added);
  const IPCDeviceId listed{added.llParam, IPC_LIST_LOCAL, -1};
  ASSERT_NE(kCamId, listed.llDeviceId);
  QZWDeviceBasicInfo_s info;
  int32_t status = 0;
  ASSERT_EQ(IPC_OK, ctx->DoGetDeviceBasicInfo(&status, &info, cam, kCam));
  auto versionOf = [&] {
    IPCDEVICE* d = nullptr;
    std::string v;
    if (ctx->HoldListedDevice(&listed, &d) == IPC_OK && d != nullptr) {
      v = taskkit::UnderListLock(ctx.get(), d, [](IPCDEVICE* r) { return std::string(r->GetSwVersion()); });
      IPCDEVICE::Release(d);
    }
    return v;
  };
  EXPECT_EQ(std::string(info.swVersion), versionOf());
  const std::string path = WriteFile("cam.bin", "firmware");
  struct Case {
    const char* name;
    const char* restart;  // what the upload's answer does to the camera
    int32_t result;
    const char* text;
  } cases[] = {
      {"back on its old firmware", R"("_restart_ms": 300)", -112,
       "The network connection of the device is abnormal, please check."},
      {"back on a new firmware", R"("_restart_ms": 300, "_restart_identity": {"sw_version": "1.0.5 Build 20260301"})",
       0, "Upgrade firmware successfully."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer->SetFaults("[" +
                                Reply("cam", "firmware_upload", 1, 1,
                                      std::string(R"({"error_code": 0, "wait_time": 2, )") + c.restart + "}") +
                                "]"));
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqManualUpgrade(&id, &listed, 1, path.c_str()));
    QZMESSAGE m = Drive(id, {listed.llDeviceId})[0];
    EXPECT_EQ(c.result, m.iParam0);
    EXPECT_EQ(c.text, TextOf(m));
  }
  EXPECT_EQ("1.0.5 Build 20260301", versionOf());
}

TEST_F(ManualUpgrade, ANameTheHeaderCannotCarryIsRefusedBeforeAnyRequest) {
  uint32_t id = 0;
  for (const char* name : {"a\"b.bin", "a\rb.bin", "dir/"}) {
    EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqManualUpgrade(&id, &kCam, 1, (tmp.Path() + "/" + name).c_str())) << name;
  }
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqManualUpgrade(&id, &kCam, 1, std::string(300, 'a').c_str()));
}

}  // namespace upgrade_test
