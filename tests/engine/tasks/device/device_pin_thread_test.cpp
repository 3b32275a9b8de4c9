// orvex-test-label: tsan
// The pinned TLS key of a device, end to end through the started app
// context against the stand-in device over HTTPS: the first login pins the
// key (in dev.pins beside dev.db, 0600) and a restarted tool still logs in;
// the same device with a new key (a second stand-in, where the device is
// found again) is refused before any request reaches it, with the
// certificate code and one log line naming the address and port, never the
// session token, also after a restart of the tool; removing the device and
// adding it again trusts the new key. A recorder's channel, reached by
// forward on the recorder's connection, is covered by the recorder's pin. A
// plain-HTTP device is reached as before and pins nothing.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/device_pin_store.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_base_device_task.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/user_id_probe_task.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/kit/read_file.h"
#include "vms-libs/util/qzwlog.h"

namespace device_pin_test {

const char kCamPassword[] = "Cam-pass-1";
const int64_t kCamId = 0x020A0B000001;  // the MAC of camera.json
const char kNvrPassword[] = "Nvr-pass-1";
const int64_t kNvrId = 0x020A0B000100;  // the MAC of recorder.json
const int32_t kKindRecorder = 1;

const char kStokPrefix[] = "/stok=";

// Whatever the registry trusts for loopback in this program (another file's
// environment registers the test CA for it, a suite's reset leaves the
// catch-all that accepts any certificate of an IP host), a certificate of
// the test CA passes its checks: each has a key of its own, and the pin is
// what tells the stand-in's keys apart.
kit::TestCert NewDeviceCert() { return kit::TestPki::Shared().MakeLeaf("127.0.0.1", {"IP:127.0.0.1"}); }

class DevicePinEndToEnd : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    peer.AddDevice("cam", "camera.json", /*https=*/true);
    peer.AddDevice("nvr", "recorder.json", /*https=*/true);
    first = NewDeviceCert();
    ASSERT_TRUE(peer.Start(&first)) << peer.Error();
  }
  void TearDown() override {
    StartedEngine::TearDown();
    peer.Stop();
    replaced.Stop();
  }
  // The same device (its fixture, so the same MAC and device id) with a key
  // of its own, served by a second stand-in: the listed record is pointed
  // at its port and saved as the LAN search does for a device that moved,
  // with a new request object (the pin follows the id, not the address).
  void ReplaceDevice(const char* name, const char* fixture, int64_t id) {
    replaced.AddDevice(name, fixture, /*https=*/true);
    kit::TestCert cert = NewDeviceCert();
    ASSERT_TRUE(replaced.Start(&cert)) << replaced.Error();
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    ASSERT_EQ(0, lists->Lock());
    IPCDeviceId key{id, IPC_LIST_LOCAL, -1};
    IPCDEVICE* d = lists->FindDevice(nullptr, &key, 0);
    if (d != nullptr) {
      d->SetHttpPort(replaced.HttpsPort(name));
      lists->RebindDevice(d);
      lists->SaveDevice(d);
    }
    lists->Unlock();
    ASSERT_NE(nullptr, d);
  }
  // The add of the device at the port (over HTTPS when https is set) to the
  // local list, by its id or (-1) by its address: the add's result.
  int32_t Add(int port, int64_t id, bool https, const char* password = kCamPassword, int32_t kind = 0,
              int64_t expected = kCamId) {
    IPCDEVICE* d = new IPCDEVICE();
    DeviceConnectInfo info;
    memset(&info, 0, sizeof(info));
    info.httpPort = port;
    info.httpsSupport = https ? 1 : 0;
    snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
    snprintf(info.username, sizeof(info.username), "admin");
    info.kindCode = kind;
    snprintf(info.password, sizeof(info.password), "%s", password);
    IPCDeviceId key{id, IPC_LIST_LOCAL, -1};
    EXPECT_EQ(0, ctx->GetDeviceListContext()->BindNewDevice(d, &info, &key));
    d->SetListOnline(-1, IPC_LIST_LOCAL);
    uint32_t sub = 0;
    int64_t added = 0;
    char text[512] = {};
    int32_t r = ctx->HandleAddDevice(&sub, &added, d, IPC_LIST_LOCAL, 0, text);
    if (r == IPC_OK) {
      EXPECT_EQ(expected, added);
    }
    IPCDEVICE::Release(d);
    return r;
  }
  // The login of the listed camera with its stored credentials.
  int32_t Connect() {
    IPCDEVICE* d = nullptr;
    const IPCDeviceId key{kCamId, IPC_LIST_LOCAL, -1};
    if (ctx->HoldListedDevice(&key, &d) != IPC_OK) return IPC_ERR_NO_DEVICE;
    char text[512] = {};
    int32_t code = 0;
    int32_t r = ctx->ConnectDevice(&code, d, IPC_LIST_LOCAL, text);
    IPCDEVICE::Release(d);
    return r;
  }
  std::string PinFile() const { return tmp.Path() + "/" DEVICE_PIN_FILE; }
  // The pinned key's digits of the camera, "" when it has none.
  std::string PinOfCamera() const {
    const std::string text = kit::ReadFile(PinFile());
    const std::string head = std::to_string(kCamId) + " ";
    size_t at = text.find(head);
    return at == std::string::npos ? "" : text.substr(at + head.size(), DEVICE_PIN_HASH_BYTES * 2);
  }
  // A session token the device handed out, read off a request path.
  std::string SessionToken() {
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam")) {
      if (r.path.compare(0, strlen(kStokPrefix), kStokPrefix) != 0) continue;
      size_t end = r.path.find('/', strlen(kStokPrefix));
      return r.path.substr(strlen(kStokPrefix), end - strlen(kStokPrefix));
    }
    return "";
  }

  kit::DevicePeer peer;
  kit::DevicePeer replaced;
  kit::TestCert first;
};

TEST_F(DevicePinEndToEnd, TheFirstLoginPinsTheKeyAndARestartedToolStillLogsIn) {
  const struct {
    const char* name;
    int64_t id;  // -1: added by its address, the id read after the login
  } cases[] = {{"by id", kCamId}, {"by address", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(IPC_OK, Add(peer.HttpsPort("cam"), c.id, true));
    const std::string pin = PinOfCamera();
    EXPECT_EQ(static_cast<size_t>(DEVICE_PIN_HASH_BYTES * 2), pin.size());
    struct stat st;
    ASSERT_EQ(0, stat(PinFile().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam")) EXPECT_TRUE(r.tls);

    RestartOnSameFolder();
    EXPECT_EQ(IPC_OK, Connect());
    EXPECT_EQ(pin, PinOfCamera());
    // Out of the list again for the next case.
    uint32_t id = 0;
    const DeviceRef ref{kCamId, IPC_LIST_LOCAL, -1};
    ASSERT_EQ(IPC_OK, ctx->DevReqRemoveDevice(&id, &ref));
    EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
    EXPECT_EQ("", PinOfCamera());
  }
}

TEST_F(DevicePinEndToEnd, ANewKeyIsRefusedBeforeAnyRequestAndTheLogNamesTheAddressNotTheToken) {
  // By its address: the identity read goes to the session's "/stok=" path.
  ASSERT_EQ(IPC_OK, Add(peer.HttpsPort("cam"), -1, true));
  const std::string token = SessionToken();
  ASSERT_FALSE(token.empty());
  const std::string pin = PinOfCamera();
  ReplaceDevice("cam", "camera.json", kCamId);
  const size_t seen = peer.RequestsOf("cam").size();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "same tool" : "restarted tool");
    if (pass == 1) RestartOnSameFolder();
    kit::LogCapture capture("orvex-pin-log-", QZWLOG_MOD_ENGINE, QZWLOG_ERROR);
    ASSERT_TRUE(capture.Opened());
    EXPECT_EQ(IPC_ERR_CERTIFICATE, Connect());
    EXPECT_EQ(0u, replaced.RequestsOf("cam").size()) << "a request reached the device";
    EXPECT_EQ(seen, peer.RequestsOf("cam").size());
    const std::string text = capture.Text();
    const std::string address = "127.0.0.1:" + std::to_string(replaced.HttpsPort("cam"));
    // One line at the shipped level for the one refused connection.
    const std::string line = address + " presents another key";
    const size_t at = text.find(line);
    EXPECT_NE(std::string::npos, at) << text;
    if (at != std::string::npos) {
      EXPECT_EQ(std::string::npos, text.find(line, at + 1)) << text;
    }
    EXPECT_EQ(std::string::npos, text.find(token)) << "the session token reached the log";
    EXPECT_EQ(pin, PinOfCamera());
  }
}

TEST_F(DevicePinEndToEnd, RemovingTheDeviceAndAddingItAgainTrustsTheNewKey) {
  ASSERT_EQ(IPC_OK, Add(peer.HttpsPort("cam"), kCamId, true));
  const std::string pin = PinOfCamera();
  ReplaceDevice("cam", "camera.json", kCamId);
  EXPECT_EQ(IPC_ERR_CERTIFICATE, Connect());
  EXPECT_EQ(0u, replaced.RequestsOf("cam").size());
  uint32_t id = 0;
  const DeviceRef ref{kCamId, IPC_LIST_LOCAL, -1};
  ASSERT_EQ(IPC_OK, ctx->DevReqRemoveDevice(&id, &ref));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  EXPECT_EQ("", PinOfCamera());
  ASSERT_EQ(IPC_OK, Add(replaced.HttpsPort("cam"), kCamId, true));
  EXPECT_FALSE(PinOfCamera().empty());
  EXPECT_NE(pin, PinOfCamera());
  EXPECT_EQ(IPC_OK, Connect());
}

TEST_F(DevicePinEndToEnd, ARecordersChannelIsCoveredByTheRecordersPin) {
  ASSERT_EQ(IPC_OK, Add(peer.HttpsPort("nvr"), kNvrId, true, kNvrPassword, kKindRecorder, kNvrId));
  const DeviceRef channel{kNvrId, IPC_LIST_LOCAL, 0};
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->PostTask(new taskkit::UserIdProbeTask(&id, ctx.get(), channel), 0));
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  bool forwarded = false;
  for (const kit::DeviceRequestSeen& r : peer.Requests()) {
    if (r.device == "nvr/ch1" && r.via == "forward" && taskkit::Has(r.body, "get_user_id")) forwarded = true;
    EXPECT_TRUE(r.port == 0 || r.tls);  // inner requests have no port of their own
  }
  EXPECT_TRUE(forwarded);
  ReplaceDevice("nvr", "recorder.json", kNvrId);
  ASSERT_EQ(0, ctx->PostTask(new taskkit::UserIdProbeTask(&id, ctx.get(), channel), 0));
  EXPECT_EQ(IPC_ERR_CERTIFICATE, OneResult(id).iParam0);
  EXPECT_EQ(0u, replaced.Requests().size()) << "a request reached the recorder";
}

TEST_F(DevicePinEndToEnd, APlainHttpDeviceIsReachedAsBeforeAndPinsNothing) {
  ASSERT_EQ(IPC_OK, Add(peer.Port("cam"), kCamId, false));
  EXPECT_EQ(IPC_OK, Connect());
  EXPECT_EQ("", PinOfCamera());
  for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam")) EXPECT_FALSE(r.tls);
}

}  // namespace device_pin_test
