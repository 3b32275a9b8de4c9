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

#include "bench/bench_engine.h"
#include "engine/context/ipc_app_context.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/peers/update_cloud/update_cloud_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace updatebench {

// The engine's data folder (bench_engine.h).
class Folder : public benchkit::Folder {
 public:
  Folder() : benchkit::Folder("orvex-update-bench") {}
};

// The peer program, started with its modes.
inline bool StartPeer(updatecloud::PeerProcess* peer, const std::string& dir, const std::vector<std::string>& args) {
  SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  kit::TestCert leaf = kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"});
  return peer->Start(ORVEX_UPDATE_CLOUD_PEER, dir, leaf, args);
}

// A started engine on the update road; its messages are kept for WaitFor,
// progress messages (183) not.
class Engine : public benchkit::Engine {
 public:
  Engine() : benchkit::Engine(183) {}
  // deviceApiUrl: where the update requests go.
  bool Start(const std::string& dataDir, const std::string& deviceApiUrl) {
    return benchkit::Engine::Start(dataDir, [&](IPCAPPCONTEXT& ctx) {
      ctx.SetDeviceApiCloudUrl(deviceApiUrl.c_str());
      ctx.SetUpdateHostAllowList("127.0.0.1");
      return true;
    });
  }
};

}  // namespace updatebench
