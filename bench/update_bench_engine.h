// Pieces of the update-road benchmarks: the stand-in update cloud program
// (with a certificate of the test CA the engine trusts for 127.0.0.1) and a
// started engine whose result messages a waiter can pick up by request id.
#pragma once
#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/peers/update_cloud/update_cloud_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace updatebench {

// A fresh folder under /tmp, removed (with its plain files) at the end.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/orvex-update-bench-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~Folder() {
    if (path_.empty()) return;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') unlink((path_ + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The peer program, started with its modes.
inline bool StartPeer(updatecloud::PeerProcess* peer, const std::string& dir, const std::vector<std::string>& args) {
  SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  kit::TestCert leaf = kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"});
  return peer->Start(ORVEX_UPDATE_CLOUD_PEER, dir, leaf, args);
}

// A started engine; its messages are kept for WaitFor.
class Engine {
 public:
  // deviceApiUrl: where the update requests go.
  bool Start(const std::string& dataDir, const std::string& deviceApiUrl) {
    ctx_.SetDataPath(dataDir.c_str());
    ctx_.SetMessageCallbacks(&Engine::OnMessage, nullptr, this);
    ctx_.SetDeviceApiCloudUrl(deviceApiUrl.c_str());
    ctx_.SetUpdateHostAllowList("127.0.0.1");
    uint32_t id = 0;
    started_ = ctx_.AppReqStart(&id, 1, 0) == 0 && ctx_.IsStarted() == 1;
    return started_;
  }
  ~Engine() {
    if (started_) {
      uint32_t id = 0;
      ctx_.AppReqStop(&id, 1);
    }
  }
  IPCAPPCONTEXT& Context() { return ctx_; }

  // Waits (at most ms) for a message of id that done() accepts; it is taken
  // out of the kept ones.
  bool WaitFor(uint32_t id, const std::function<bool(const QZMESSAGE&)>& done, QZMESSAGE* out, int ms = 120000) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool found = false;
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (size_t i = 0; i < kept_.size(); ++i) {
        if ((uint32_t)kept_[i].iID == id && done(kept_[i])) {
          if (out != nullptr) *out = kept_[i];
          kept_.erase(kept_.begin() + (long)i);
          found = true;
          return true;
        }
      }
      return false;
    });
    // Older messages of finished requests are dropped as we go.
    if (kept_.size() > 4096) kept_.clear();
    return found;
  }

 private:
  static int32_t OnMessage(int32_t, const QZMESSAGE* message, void* user) {
    Engine* self = static_cast<Engine*>(user);
    std::lock_guard<std::mutex> hold(self->mutex_);
    // Progress messages are not waited for.
    if (message->iParam0 != 183) self->kept_.push_back(*message);
    self->changed_.notify_all();
    return 0;
  }

  IPCAPPCONTEXT ctx_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<QZMESSAGE> kept_;
};

}  // namespace updatebench
