// orvex-test-label: tsan
// The cloud connection, firmware and media encryption requests through the
// comm core against the stand-in camera: each row a builder, the exact
// body the camera received, and what the parser makes of the camera's
// answer (its fixture's sections and actions).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/device_peer_suite.h"
#include "tests/engine/requests/ipc_request_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/device_peer.h"
#include "vms-libs/util/password_encoder.h"

namespace {

using ipckit::kDirect;

struct PeerCase {
  const char* name;
  std::function<int(QZWCOMMHLIPC*, RecordQueue*)> send;
  const char* body;                                // as the camera received it
  // Null when a row checks only the body; read_back is then not compared.
  std::function<std::string(QZWCOMMHLIPC*, int)> read;  // the parser's result, as text
  const char* read_back;
};

std::string Code(int r) { return std::to_string(r); }

const PeerCase kCases[] = {
    {"firmware check", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->CheckFwVersion(q, kDirect); },
     "{\"method\":\"do\",\"cloud_config\":{\"check_fw_version\":\"null\"}}", nullptr, ""},
    {"firmware check state", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCheckFwVer(q, kDirect); },
     "{\"method\":\"get\",\"cloud_status\":{\"name\":[\"check_fw_ver\"]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // 7 is not the expected state, so "0:0" comes out only if the reader wrote the value
       // itself.
       int s = 7;
       int r = d->OnGetCheckFwVer(id, &s);
       return Code(r) + ":" + Code(s);
     },
     "0:0"},
    {"firmware found", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetUpgradeInfo(q, kDirect); },
     "{\"method\":\"get\",\"cloud_config\":{\"name\":[\"upgrade_info\",\"new_firmware\"]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWNewFirmwareFlags_s f = {};
       QZWUpgradeInfo_s u;
       // A text field the reader leaves alone stays an empty string, so the joining below always
       // finds a terminator.
       memset(&u, 0, sizeof(u));
       int r = d->OnGetUpgradeInfo(id, &f, &u);
       return Code(r) + ":" + Code(f.fwNewNotify) + " " + u.version + " [" + u.releaseLog + "] " + u.downloadUrl;
     },
     "0:1 1.0.4 Build 20260201 [Fixes the night mode.\nFaster start.\nNew codecs.] "
     "https://firmware.test.example/c-220/1.0.4.bin"},
    {"firmware download", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DownloadFirmware(q, kDirect); },
     "{\"method\":\"do\",\"cloud_config\":{\"fw_download\":\"null\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Starting at -1 means the 120 in the expected text has to come from the reader.
       int w = -1;
       int r = d->OnDownloadFirmware(id, &w);
       return Code(r) + ":" + Code(w);
     },
     "0:120"},
    {"upgrade from a posted file", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->StartFirmwareUpgrade(1, q, kDirect); },
     "{\"method\":\"do\",\"system\":{\"firmware_local_upgrade\":{\"type\":\"0\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // If the reader writes nothing, the text simply ends after the colon instead of showing
       // stray bytes.
       char url[QZW_FIRMWARE_URL_SIZE] = "";
       int r = d->OnStartFirmwareUpgrade(id, url);
       return Code(r) + ":" + url;
     },
     "0:/firmware_upload"},
    {"cloud bind info", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCloudBindInfo(q, kDirect); },
     "{\"method\":\"get\",\"cloud_config\":{\"name\":[\"bind\"]}}",
     [](QZWCOMMHLIPC* d, int id) {
       char user[QZW_BIND_USER_SIZE] = "";
       int r = d->OnGetBindUsername(id, user);
       return Code(r) + ":" + user;
     },
     "0:owner@test.example"},
    {"cloud device status", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCloudDeviceStatus(q, kDirect); },
     "{\"method\":\"get\",\"cloud_config\":{\"name\":[\"device_status\"]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWCloudDeviceStatus_s s = {-1, -1, -1};
       int r = d->OnGetCloudDeviceStatus(id, &s);
       // The three values are joined without a separator: 1, 1 and 1 give "111", while untouched
       // fields would give "-1-1-1".
       return Code(r) + ":" + Code(s.bindStatus) + Code(s.loginStatus) + Code(s.accountStatus);
     },
     "0:111"},
    {"cloud client info", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCloudClientInfo(q, kDirect); },
     "{\"method\":\"get\",\"cloud_status\":{\"name\":[\"client_info\"]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The expected progress is 0, which a zeroed record would show even if the reader skipped
       // that field; -1 makes the difference visible.
       QZWCloudClientInfo_s c = {-1, -1, -1, -1, -1, -1};
       int r = d->OnGetCloudClientInfo(id, &c);
       return Code(r) + ":" + Code(c.connectStatus) + " " + Code(c.fwDownloadProgress);
     },
     "0:1 0"},
    {"access point password status", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetApPwdStatus(q, kDirect); },
     "{\"method\":\"do\",\"wlan\":{\"get_ap_pwd_status\":{}}}",
     [](QZWCOMMHLIPC* d, int id) {
       int s = 7;
       int r = d->OnGetApPwdStatus(id, &s);
       return Code(r) + ":" + Code(s);
     },
     "0:1"},
    {"media encryption on", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetMediaEncrypt(1, q, kDirect); },
     "{\"method\":\"set\",\"cet\":{\"media_encrypt\":{\"enabled\":\"on\"}}}", nullptr, ""},
};

class CloudFirmwareOverPeer : public DevicePeerSuiteOf<::testing::TestWithParam<PeerCase>> {
 protected:
  static void SetUpTestSuite() {
    // A false result would keep the camera from starting and make SetUp fail each test. Nothing
    // here can fail before the start, so the result is true.
    StartPeer([](kit::DevicePeer* peer) {
      peer->AddDevice("cam", "camera.json");
      return true;
    });
  }
};

TEST_P(CloudFirmwareOverPeer, TheBodyTheCameraGotAndItsAnswerRead) {
  const PeerCase& c = GetParam();
  int port = peer_->Port("cam");
  // No cloud comm is made, so the second port goes unused.
  ipckit::Objects o(false, false, port, port);
  char keyed[64];
  EncodePasswordText("Cam-pass-1", keyed);
  // Result gives 1 both for an id that is not positive and for a reply that never came, so
  // comparing with 0 catches a refused login, a lost one and an error code alike. Stopping here
  // keeps a failed login from showing up as a wrong body below.
  ASSERT_EQ(0, Result(&o, o.device->Login("admin", keyed, 1, &o.replies.q, kDirect)));
  int id = c.send(o.device.get(), &o.replies.q);
  ASSERT_EQ(0, Result(&o, id));
  // The login reached the same camera earlier, so the list holds more than this row's request and
  // only its last entry is compared.
  std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf("cam");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(c.body, seen.back().body);
  if (c.read) {
    EXPECT_EQ(c.read_back, c.read(o.device.get(), id));
  }
}

// Row names become test names with '_' for other characters than letters and digits ("firmware
// check" gives firmware_check), so they must still differ after that change.
INSTANTIATE_TEST_SUITE_P(Requests, CloudFirmwareOverPeer, ::testing::ValuesIn(kCases), ipckit::CaseName());

}  // namespace
