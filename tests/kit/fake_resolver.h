// A scripted name resolver for the host-name cache's resolver seam
// (QZHostInfo::SetResolver): given names answer with listed IPv4 addresses
// (127.x.x.x in network tests), unknown names fail. Counts the calls per
// name, can answer "no address" or fail on demand, and can hold callers at
// a gate to test lookups that are still running.
//
//   kit::FakeResolver dns;
//   dns.Set("cam.test", {"127.0.0.2", "127.0.0.3"});
//   QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plat_socket.h"

namespace kit {

class FakeResolver {
 public:
  void Set(const std::string& name, const std::vector<std::string>& ipv4);
  void Fail(const std::string& name);  // the name resolves no more
  int Calls(const std::string& name) const;
  // While closed, calls wait until Open() (or 5 s).
  void CloseGate();
  void OpenGate();
  // Waits until n callers are held at the gate; false after timeoutMs.
  bool WaitHeld(int n, int timeoutMs) const;

  static int Resolve(const char* host, const char* service, PlatSockAddr* out, int max,
                     void* self);

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::map<std::string, std::vector<std::string>> table_;
  std::map<std::string, int> calls_;
  bool gateClosed_ = false;
  int held_ = 0;
};

}  // namespace kit
