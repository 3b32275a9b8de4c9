// The stand-in update cloud: an HTTPS server on 127.0.0.1 that answers the
// software validation, the newest-installer list, the app-version calls and
// serves the installer, and a plain control server on 127.0.0.1 through
// which a test changes the modes and reads what was asked.
//
// Control lines (each answered by one line, "ok ..." or "error ..."):
//   set <mode> <value>   a mode of update_cloud_config.h
//   release              lets a stalled installer body go on
//   requests             "ok <n>": requests recorded so far
//   installer            "ok <size> <md5> <url>": the installer now served
//   connections          "ok <accepted> <handshakes>": HTTPS connections so far
//   dump                 "ok " and a JSON array of every recorded request:
//                        {"method", "target", "path", "query" {}, "headers"
//                        {}, "body", "framing", "problem"}, in arrival order
//   clear                forgets the recorded requests
//   quit                 the program ends
// A request is recorded before it is answered, so a client that has its
// answer finds its request in the record.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/kit/peers/loopback_tls_server.h"
#include "tests/peers/update_cloud/update_cloud_config.h"
#include "tests/peers/update_cloud/update_cloud_http.h"

namespace updatecloud {

class Peer {
 public:
  Peer(const Config& config, const kit::TestCert& cert);
  ~Peer();
  // Both servers listening; false when either cannot.
  bool Start();
  void Stop();
  int Port() const { return https_.Port(); }
  int ControlPort() const { return control_.Port(); }
  // Called (on a control thread) when "quit" comes.
  void OnQuit(std::function<void()> quit) { onQuit_ = std::move(quit); }

  // One control line, its answer without the line end.
  std::string Control(const std::string& line);

 private:
  void ServeHttps(kit::KitStream& stream);
  void ServeControl(kit::KitStream& stream);
  // false when the connection must end after this request.
  bool Answer(kit::KitStream& stream, const Request& request);
  bool ServeInstaller(kit::KitStream& stream, const Config& config);
  // Waits until "release", the client leaving or Stop; false unless released.
  bool WaitRelease(kit::KitStream& stream, uint64_t generation);
  void Record(const Request& request, const std::string& problem);
  Config Snapshot();

  kit::TestCert cert_;
  kit::LoopbackStreamServer https_;
  kit::LoopbackStreamServer control_;
  std::mutex mu_;
  std::condition_variable released_;
  Config config_;
  uint64_t releases_ = 0;
  bool stopping_ = false;
  std::vector<std::string> records_;  // JSON objects
  std::function<void()> onQuit_;
};

}  // namespace updatecloud
