// The test side of the stand-in cloud (tests/peers/cloud/cloud_peer.py): a
// Python program on 127.0.0.1 serving the account, service-address,
// cloud-service, device-group and app log-service APIs over HTTPS with a
// certificate of the test CA, one port per listener of its fixture ("main",
// the regional "aps1", "use1", "euw1", plain "http"). This helper writes the
// fixture and the certificate into a folder of its own, starts the program
// with a home of its own (kit::ProgramEnv), waits for its ready file, and
// reads back the requests it recorded. No test framework here: the tests and
// the benchmarks both use it.
//
//   kit::CloudPeer cloud;
//   ASSERT_TRUE(cloud.Start()) << cloud.Error();       // the default fixture
//   ... trust cloud.CaPem(), send to cloud.Url("main") ...
//   cloud.SetFaults(R"({"rules": [{"comm": "login", "fault": "wrong_password"}]})");
//   for (const kit::CloudRequest& r : cloud.Requests()) ...
//
// The default fixture (tests/peers/cloud/fixtures/default.json) holds the
// accounts installer@cloud.test / Installer-pass-1 (region default, with the
// groups "-1" and "g-shop"), 13800000000 / Mobile-pass-2, europe@cloud.test /
// Europe-pass-3 (region euw1: a sign-in elsewhere is sent there) and
// locked@cloud.test (locked), many@cloud.test / Many-pass-5 (45 cloud devices
// made by a fixture rule, and the group "g-large" of 300), the cloud devices
// of installer@cloud.test (a camera, a recorder of region euw1, an offline
// camera), a device nobody holds (QR code "QRFREE000000010", bar code
// "BCFREE000010", local password Local-pass-1) and one the mobile account
// holds (QR code "QRTAKEN00000011"), the service-address table of each region, the
// business service "ipc.appService", the app configuration, the replies of
// some cloud-service comms (a camera's service package, its face service's
// comparison type 1 and, for either comparison list, the visitors "vis-1"
// and "vis-2" on page "0" and "vis-3" on page "s-2", the last) and the log
// switches. A test that needs more
// passes its own fixture text, such as FixtureText("vms"): the default
// fixture with the stand-in VMS server's routes (tests/peers/cloud/
// cloud_vms.py) and its launched instance, the listener "vms1".
//
// The program ends with Stop (or the destructor), and with the test process
// should that die first.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/kit/peers/program_env.h"
#include "tests/kit/peers/test_pki.h"

namespace kit {

// One request as the stand-in cloud recorded it, before it answered.
struct CloudRequest {
  int seq = 0;
  std::string listener;  // fixture name of the port it came to
  int port = 0;
  std::string scheme;  // "https" or "http"
  std::string host;    // the Host header
  std::string method, path, body;
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;
  std::string api;   // "account", "vms", "service", "dm", "log", "unknown"
  std::string comm;  // the method or comm name the peer read
  int status = 0;    // HTTP status answered, 0 when none was (hold, close)
  int code = 0;      // the result code answered (0: success)
  std::string fault; // the scripted fault that acted, "" for none
  // A TLS connection's first request: "full" or "resumed" (the session);
  // "" on later requests of a connection and on plain HTTP.
  std::string handshake;
  // Values the record holds as "***", by dotted path, with what each was
  // ("no-check" for the no-check marker, "given" for anything else).
  std::map<std::string, std::string> masked;

  // Header value by case-insensitive name, "" when absent.
  std::string Header(const std::string& name) const;
  std::string Query(const std::string& name) const;
  // A value of the JSON body by dotted path ("params.cloudUserName"): a
  // text as it is, a number in decimal, true/false; "" when absent.
  std::string BodyValue(const std::string& dotted) const;
};

class CloudPeer {
 public:
  CloudPeer();
  ~CloudPeer();
  CloudPeer(const CloudPeer&) = delete;
  CloudPeer& operator=(const CloudPeer&) = delete;

  // The program and the default fixture, from the source tree.
  static std::string ScriptPath();
  static std::string FixturePath(const std::string& name = "default");
  // The text of a fixture file of the source tree; "" when it is missing.
  static std::string FixtureText(const std::string& name = "default");

  // Another program file to start (the helper's own test of a missing one).
  void UseScript(const std::string& path) { script_ = path; }

  // Starts the program with fixtureJson (empty: the default fixture) and
  // waits at most timeoutMs for its ports. false with Error() when python3
  // or the script is missing, or the program did not get ready.
  bool Start(const std::string& fixtureJson = std::string(), int timeoutMs = 20000);
  // SIGTERM, then (after 5 s) SIGKILL; waits for the program.
  void Stop();
  bool Running() const { return pid_ > 0; }
  const std::string& Error() const { return error_; }

  // The port of a listener of the fixture, -1 when there is none.
  int Port(const std::string& listener = "main") const;
  // The loopback address a listener is on (127.0.0.1 unless its fixture
  // entry names another of 127.0.0.0/8).
  std::string Host(const std::string& listener = "main") const;
  // "https://<host>:<port>" ("http://" for a plain listener); "" when none.
  std::string Url(const std::string& listener = "main") const;
  // The CA that signed the program's certificate, PEM, and a file holding it.
  const std::string& CaPem() const;
  std::string CaFile() const { return dir_ + "/ca.pem"; }
  const std::string& Dir() const { return dir_; }

  // Every request recorded so far, in arrival order.
  std::vector<CloudRequest> Requests() const;
  // Polls (bounded) until at least n requests are recorded.
  bool WaitForRequests(size_t n, int timeoutMs = 10000) const;
  // Replaces the fault script (JSON text, see the program's header); the
  // program reads it again before its next request. Counts start afresh.
  bool SetFaults(const std::string& json);
  bool ClearFaults() { return SetFaults("{\"rules\": []}"); }

 private:
  bool Fail(const std::string& why);
  bool ReadReady();
  std::string ErrorOutput() const;

  ProgramHome home_{"orvex-cloud-peer-"};
  std::string dir_;
  std::string script_ = ScriptPath();
  pid_t pid_ = -1;
  std::map<std::string, int> ports_;
  std::map<std::string, std::string> hosts_;
  std::map<std::string, bool> tls_;
  std::string error_;
};

}  // namespace kit
