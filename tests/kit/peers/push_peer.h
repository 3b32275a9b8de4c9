// The test side of the stand-in push server (tests/peers/push/push_peer.py):
// a Python program on 127.0.0.1 speaking the push channel's frames (a
// 2-byte big-endian length, then a JSON text; "H" a heartbeat) over TLS
// with a certificate of the test CA. It answers the message service's login
// ({"deviceIds", "token"}) and the cloud push's ({"packageName",
// "versionCode", "needBadge"}) with {"id", "error_code"}, then pushes its
// fixture's messages of that service, and records every frame both ways.
// This helper writes the fixture and the certificate into a folder of its
// own, starts the program with a home of its own (kit::ProgramEnv), waits
// for its ready file and reads back the record. Engine-free: no test
// framework here.
//
//   kit::PushPeer push;
//   ASSERT_TRUE(push.Start()) << push.Error();         // the default fixture
//   ... a client trusting push.CaPem() connects to push.Host():push.Port() ...
//   push.WaitFor([](const kit::PushFrame& f) { return f.kind == "ack"; });
//   for (const kit::PushFrame& f : push.Frames()) ...
//
// The default fixture (tests/peers/push/fixtures/default.json) takes any
// non-empty token and device list; it pushes to a message-service login the
// messages of the devices it names (8500...0001, a camera, and 8500...0002,
// a recorder; 8500...0009's message goes to nobody that does not name it),
// and to a cloud login its messages of every msgType 0 to 5. Message ids
// start at 4294967301, above 32 bits. The record never holds a token: a
// login gives its length and SHA-256.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/kit/peers/program_env.h"
#include "tests/kit/peers/test_pki.h"

namespace kit {

// One frame as the stand-in recorded it (see the program's header).
struct PushFrame {
  int seq = 0;
  int conn = 0;           // the connection's number, from 1
  std::string dir;        // "in", "out", or "end" (the connection ended)
  std::string kind;       // "heartbeat", "login", "reply", "message", "ack", "request", "other"
  std::string login;      // the login rule's name ("message", "cloud") of a login and its reply
  int code = 0;           // a reply's error_code
  std::string id;         // the frame's "id" in decimal, "" when none
  std::string name;       // a message's name; for an ack, the message it names
  int length = 0;         // the length field
  std::string payload;    // the JSON text (a login's token reads "***")
  int tokenLength = 0;
  std::string tokenSha256;

  // A value of the payload by dotted path ("extend.diskType"): a text as
  // it is, a number in decimal, true/false; "" when absent.
  std::string Value(const std::string& dotted) const;
};

class PushPeer {
 public:
  PushPeer();
  ~PushPeer();
  PushPeer(const PushPeer&) = delete;
  PushPeer& operator=(const PushPeer&) = delete;

  static std::string ScriptPath();
  static std::string FixturePath(const std::string& name = "default");
  // The text of a fixture file of the source tree; "" when it is missing.
  static std::string FixtureText(const std::string& name = "default");

  // Starts the program with fixtureJson (empty: the default fixture) and
  // waits at most timeoutMs for its port. false with Error() when python3
  // or the script is missing, or the program did not get ready (a fixture
  // message over its largest payload stops it).
  bool Start(const std::string& fixtureJson = std::string(), int timeoutMs = 15000);
  // SIGTERM, then (after 5 s) SIGKILL; idempotent.
  void Stop();
  const std::string& Error() const { return error_; }

  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  // "ssl://<host>:<port>", the service-address form of the push host.
  std::string Address() const;
  // The CA that signed the program's certificate (kit::TestPki::Shared()).
  const std::string& CaPem() const;
  const std::string& Dir() const { return dir_; }

  // Every frame recorded so far, in order.
  std::vector<PushFrame> Frames() const;
  // Polls (bounded) until a recorded frame satisfies match; that frame, or
  // one with seq 0 when none came in time.
  PushFrame WaitFor(const std::function<bool(const PushFrame&)>& match, int timeoutMs = 10000) const;
  // The frames pushed so far under a message's name, in order.
  std::vector<PushFrame> Pushed(const std::string& name) const;

  // Pushes a fixture message again (a new id) on every connection logged in
  // for its service; closes every connection. false when the control file
  // cannot be written.
  bool PushAgain(const std::string& name);
  bool CloseAll();

 private:
  bool Fail(const std::string& why);
  bool ReadReady();
  bool Control(const std::string& line);

  ProgramHome home_{"orvex-push-peer-"};
  std::string dir_;
  std::string error_;
  std::string host_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kit
