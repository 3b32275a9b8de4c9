// The test side of the stand-in device (tests/peers/device/device_peer.py):
// copies the base fixtures into a folder of the test's own, starts the
// script with python3 on a temporary home, waits for its ports, reads back
// what it was sent and scripts its faults. Engine-free; a test that needs
// more devices or other sections writes fixtures (JSON), not code.
//
//   kit::DevicePeer peer;
//   peer.AddDevice("cam", "camera.json");                 // a base fixture
//   peer.AddDevice("nvr", "recorder.json", /*https=*/true);
//   ASSERT_TRUE(peer.Start(&leaf)) << peer.Error();      // leaf: kit::TestCert
//   ... requests to 127.0.0.1:peer.Port("cam") ...
//   peer.SetFaults(R"([{"device": "cam", "kind": "code", "code": -40209}])");
//   for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam")) ...
//
// The script ends with Stop (or the destructor), and with the test process
// should that die first. It prints nothing but its ready line; its output
// goes to peer.log in Dir(), which Error() quotes when a start fails.
#pragma once
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/peers/program_env.h"
#include "tests/kit/peers/test_pki.h"

namespace kit {

// One request as the stand-in device recorded it. A request forwarded by a
// recorder or a bridge (via "forward") or passed through by a remote service
// ("passthrough") is recorded once for the outer device and once for the
// device it reached, whose record names the outer one's seq as parent.
struct DeviceRequestSeen {
  int seq = 0;
  int parent = 0;  // 0: none
  int port = 0;    // 0 for an inner request
  bool tls = false;
  std::string device;  // "cam", a channel "nvr/ch2", a far bridge unit "br/cpe"
  std::string via;     // "direct", "forward", "passthrough"
  std::string method;  // the HTTP method
  std::string path;    // as sent, "/stok=<token>/ds"
  std::string body;    // as received; it may hold a password or a token, so
                       // compare it (EXPECT_TRUE(a == b)), never print it
};

class DevicePeer {
 public:
  DevicePeer();
  ~DevicePeer();
  DevicePeer(const DevicePeer&) = delete;
  DevicePeer& operator=(const DevicePeer&) = delete;

  // The script and the base fixtures in the source tree.
  static std::string ScriptPath();
  static std::string BaseFixtureDir();

  // The folder that holds this peer's fixtures (a copy of the base ones),
  // record, fault script and ready file.
  const std::string& Dir() const { return dir_; }
  std::string FixturePath(const std::string& file) const { return dir_ + "/fixtures/" + file; }
  // Writes (or replaces) a fixture file in Dir()/fixtures; before Start.
  bool WriteFixture(const std::string& file, const std::string& json);

  // A device served from a fixture file of Dir()/fixtures; https adds an
  // HTTPS port with the certificate given to Start. port: its plain port,
  // 0 for any free one.
  void AddDevice(const std::string& name, const std::string& fixture, bool https = false, int port = 0);
  // The devices write their changed state back into their fixture files.
  void SetWriteBack(bool on) { writeBack_ = on; }

  // Starts the script and waits (at most timeoutMs) for its ready file.
  // A start after Stop serves the devices again on the ports they had, from
  // their fixture files (with SetWriteBack, the state they were left in);
  // the record goes on.
  // false, with Error() telling why: no python3 on PATH, the script
  // missing, no device added, or the script ended or did not get ready.
  bool Start(const TestCert* cert = nullptr, int timeoutMs = 15000);
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }

  // The ports of a device (0 when unknown or without HTTPS) and its public
  // key: bare Base64 as the device sends it, or PEM for the client's side.
  int Port(const std::string& device) const;
  int HttpsPort(const std::string& device) const;
  std::string PublicKeyBase64(const std::string& device) const;
  std::string PublicKeyPem(const std::string& device) const;

  // Everything received so far, in order; of one device only.
  std::vector<DeviceRequestSeen> Requests() const;
  std::vector<DeviceRequestSeen> RequestsOf(const std::string& device) const;

  // Replaces the fault rules (a JSON array, see the script's header) and
  // waits until the script has them in force; "[]" clears them.
  bool SetFaults(const std::string& rulesJson, int timeoutMs = 5000);

  // Ends the script (SIGTERM, then SIGKILL after 5 s); idempotent.
  void Stop();

 private:
  struct Served {
    std::string name, fixture;
    bool https = false;
    int port = 0, httpsPort = 0;
    std::string publicKey;
  };
  const Served* Find(const std::string& device) const;
  bool ReadReady();

  ProgramHome home_{"orvex-device-peer-"};
  std::string dir_;
  std::string error_;
  std::vector<Served> devices_;
  bool writeBack_ = false;
  int faultVersion_ = 0;
  pid_t pid_ = -1;
};

// The stand-in of a whole test suite: made and started in the suite's
// SetUpTestSuite with its devices ({name, fixture file}), stopped and freed
// in its TearDownTestSuite; fixtures ({file, JSON}) are written first. The
// suite's SetUp checks Started() (with Error() telling why not), so a peer
// that did not start fails each test clearly.
class SuitePeer {
 public:
  bool Start(std::initializer_list<std::pair<const char*, const char*>> devices,
             std::initializer_list<std::pair<const char*, std::string>> fixtures = {}) {
    Stop();
    peer_ = new DevicePeer();
    for (const auto& f : fixtures) {
      if (!peer_->WriteFixture(f.first, f.second)) {
        error_ = std::string("fixture not written: ") + f.first;
        return false;
      }
    }
    for (const auto& d : devices) peer_->AddDevice(d.first, d.second);
    started_ = peer_->Start();
    error_ = started_ ? "" : peer_->Error();
    return started_;
  }
  void Stop() {
    if (peer_ != nullptr) peer_->Stop();
    delete peer_;
    peer_ = nullptr;
    started_ = false;
  }
  bool Started() const { return started_; }
  const std::string& Error() const { return error_; }
  DevicePeer* operator->() const { return peer_; }

 private:
  DevicePeer* peer_ = nullptr;
  bool started_ = false;
  std::string error_;
};

}  // namespace kit
