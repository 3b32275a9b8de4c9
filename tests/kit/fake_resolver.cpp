/*
 * Answers host lookups from a table the test fills, and can freeze lookups in flight. Set and Fail
 * edit the table that Resolve reads on its caller's thread, the object coming in as the last
 * argument. One mutex guards table, counts and gate; one condition variable wakes both held
 * lookups and WaitHeld.
 */
#include "tests/kit/fake_resolver.h"

#include <arpa/inet.h>
#include <string.h>

#include <chrono>

namespace kit {

void FakeResolver::Set(const std::string& name, const std::vector<std::string>& ipv4) {
  std::lock_guard<std::mutex> lock(mu_);
  table_[name] = ipv4;
}

void FakeResolver::Fail(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  table_.erase(name);
}

int FakeResolver::Calls(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = calls_.find(name);
  return it == calls_.end() ? 0 : it->second;
}

void FakeResolver::CloseGate() {
  std::lock_guard<std::mutex> lock(mu_);
  gateClosed_ = true;
}

void FakeResolver::OpenGate() {
  std::lock_guard<std::mutex> lock(mu_);
  gateClosed_ = false;
  cv_.notify_all();
}

bool FakeResolver::WaitHeld(int n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return held_ >= n; });
}

int FakeResolver::Resolve(const char* host, const char*, PlatSockAddr* out, int max, void* p) {
  FakeResolver* self = static_cast<FakeResolver*>(p);
  std::unique_lock<std::mutex> lock(self->mu_);
  // Counted before the gate, so a lookup still held already shows in Calls.
  self->calls_[host]++;
  if (self->gateClosed_) {
    self->held_++;
    self->cv_.notify_all();
    self->cv_.wait_for(lock, std::chrono::seconds(5), [&] { return !self->gateClosed_; });
    self->held_--;
  }
  // Read after the gate, so a Set or Fail made during the hold decides the answer. An empty list
  // gives 0, an unknown name -1.
  auto it = self->table_.find(host);
  if (it == self->table_.end()) return -1;
  int n = 0;
  for (const std::string& ip : it->second) {
    if (n >= max) break;
    memset(&out[n], 0, sizeof(out[n]));
    out[n].family = PLAT_AF_INET;
    if (inet_pton(AF_INET, ip.c_str(), out[n].addr) != 1) continue;
    ++n;
  }
  return n;
}

}  // namespace kit
