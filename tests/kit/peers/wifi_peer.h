// The test side of the stand-in Wi-Fi test server (tests/peers/wifi/
// wifi_peer.py): a Python program on 127.0.0.1 that takes one measurement a
// TLS connection (a request line with the account's token, a status line,
// an upload whose speed it writes back line by line). This helper writes
// its settings and a certificate of the test CA into a folder of its own,
// starts it with a home of its own (kit::ProgramEnv), waits for its ready
// file and reads back what it recorded. Engine-free: no test framework here.
//
//   kit::WifiPeer wifi;
//   wifi.SetAcceptedTokens({"the-token"});      // else any non-empty token
//   ASSERT_TRUE(wifi.Start()) << wifi.Error();
//   ... a client trusting wifi.CaPem() connects to wifi.Port() as
//       kit::WifiPeer::kHostName (the certificate's name) ...
//   for (const kit::WifiMeasurement& m : wifi.Measurements()) ...
//
// The record never holds a token: a measurement gives its length and its
// SHA-256, which a test compares with Sha256Hex of the token it sent.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/kit/peers/program_env.h"
#include "tests/kit/peers/test_pki.h"

namespace kit {

// One connection as the server recorded it; ended is "" while it is open.
struct WifiMeasurement {
  int seq = 0;
  std::string sni;  // the name the client asked for, "" for none
  int tokenLength = 0;
  std::string tokenSha256;  // lower-case hex, "" for no token
  int tokenKnown = -1;      // 1 listed, 0 not, -1 no list was given
  int mode = -1, seconds = -1;
  int status = 0;                 // the status line answered
  long long bytes = 0;            // upload bytes received
  std::vector<long long> speeds;  // the speed lines sent, bytes per second
  std::string ended;              // "client", "duration", "refused", "error"
};

class WifiPeer {
 public:
  // The name the server's certificate carries (beside 127.0.0.1), under the
  // test domain a deployment's allowed-host list can name.
  static constexpr const char* kHostName = "wifi.cloud.test";

  WifiPeer();
  ~WifiPeer();
  WifiPeer(const WifiPeer&) = delete;
  WifiPeer& operator=(const WifiPeer&) = delete;

  static std::string ScriptPath();

  // Settings, before Start: the tokens taken (empty: any non-empty one),
  // the status answered to a good request (0 measures), the interval of the
  // speed lines, and whether the lines are held back.
  void SetAcceptedTokens(const std::vector<std::string>& tokens) { tokens_ = tokens; }
  void SetStatus(int status) { status_ = status; }
  void SetIntervalMs(int ms) { intervalMs_ = ms; }
  void SetSilent(bool silent) { silent_ = silent; }
  // A certificate signed by the test's unknown CA (a server to refuse).
  void UseUnknownCa(bool on) { unknownCa_ = on; }

  // Starts the program and waits at most timeoutMs for its port. false with
  // Error() when python3 or the script is missing or it did not get ready.
  bool Start(int timeoutMs = 15000);
  // SIGTERM, then (after 5 s) SIGKILL; idempotent.
  void Stop();
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }

  int Port() const { return port_; }
  // "ssl://wifi.cloud.test:<port>", the service-address form of the host.
  std::string Address() const;
  const std::string& CaPem() const;
  const std::string& Dir() const { return dir_; }

  // Every connection recorded so far (a head line, and its end when it has
  // closed), in order.
  std::vector<WifiMeasurement> Measurements() const;
  // Polls (bounded) until n connections have ended.
  bool WaitForEnded(size_t n, int timeoutMs = 20000) const;
  // Lower-case hex SHA-256 of a text, the form of tokenSha256.
  static std::string Sha256Hex(const std::string& text);

 private:
  bool Fail(const std::string& why);
  bool ReadReady();

  ProgramHome home_{"orvex-wifi-peer-"};
  std::string dir_;
  std::string error_;
  std::vector<std::string> tokens_;
  int status_ = 0;
  int intervalMs_ = 1000;
  bool silent_ = false;
  bool unknownCa_ = false;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kit
