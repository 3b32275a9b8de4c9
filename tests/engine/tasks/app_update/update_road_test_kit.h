// Helpers of the update-road tests: a started engine beside a running
// stand-in update cloud (trusted through the test CA), and readers of the
// installer download's messages.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/context/qz_message.h"
#include "engine/tasks/app_update/ipc_app_download_task.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/kit/temp_dir.h"
#include "tests/peers/update_cloud/update_cloud_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace updatekit {

// The names in a folder (without "." and "..").
inline std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

// What one download posted: its progress percentages in order and its end.
struct DownloadRun {
  std::vector<int32_t> progress;
  int ends = 0;  // 181 and 182 messages (exactly one is right)
  QZMESSAGE end{};
};

// A started engine and a peer; the peer's HTTPS port is trusted by the
// engine's TLS clients for 127.0.0.1.
class UpdateRoadTest : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() {
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  }
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }

  // Starts the peer first, so that a test can point engine settings at it
  // before the engine starts (BeforeStart, the context made).
  void SetUp() override {
    kit::TestCert leaf = kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"});
    ASSERT_TRUE(peer.Start(updatecloud::PeerProcess::DefaultProgram(), peerDir.Path(), leaf, PeerArgs()))
        << "peer program " << updatecloud::PeerProcess::DefaultProgram();
    // StartedEngine's start, with the settings of BeforeStart in between.
    ctx.reset(new taskkit::TestContext());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    log.Attach(ctx.get());
    ctxkit::ShareBuiltinDeviceSchema(ctx.get());
    BeforeStart();
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqStart(&id, 1, 0), 0);
    ASSERT_EQ(ctx->IsStarted(), 1);
  }
  void TearDown() override {
    if (ctx) taskkit::StartedEngine::TearDown();  // a set-up that failed early made none
    peer.Stop();
  }
  virtual std::vector<std::string> PeerArgs() { return {}; }
  virtual void BeforeStart() {}

  // Waits for the download's 181 or 182, then collects every message of it.
  DownloadRun WaitDownload(uint32_t id, int ms = 30000) {
    DownloadRun run;
    bool ended = kit::Eventually(
        [&] {
          for (const auto& d : log.All()) {
            if ((uint32_t)d.message.iID == id && (d.message.iParam0 == DOWNLOAD_MSG_DONE ||
                                                   d.message.iParam0 == DOWNLOAD_MSG_FAILED)) {
              return true;
            }
          }
          return false;
        },
        ms);
    EXPECT_TRUE(ended) << "no end of download " << id;
    // A marker behind it on the same queue shows nothing further follows.
    OneMarker();
    for (const auto& d : log.All()) {
      if ((uint32_t)d.message.iID != id) continue;
      if (d.message.iParam0 == DOWNLOAD_MSG_PROGRESS) {
        run.progress.push_back(d.message.iParam1);
      } else {
        ++run.ends;
        run.end = d.message;
      }
    }
    return run;
  }
  void OneMarker() {
    uint32_t marker = 0;
    ASSERT_EQ(ctx->PostTask(new ctxkit::ShapedTask(&marker, ctx.get(), {0, 0, -1, 0, 0, nullptr}), 0), 0);
    ASSERT_TRUE(log.WaitFor(marker, nullptr, 20000));
  }
  // The text a download message names (its stash number is the payload).
  std::string DownloadText(const QZMESSAGE& m) {
    char text[512] = {};
    ctx->FetchErrorMessage(text, nullptr, nullptr, (int32_t)m.llParam);
    return text;
  }
  // Whether the first progress message of id has come.
  bool ProgressSeen(uint32_t id) {
    for (const auto& d : log.All()) {
      if ((uint32_t)d.message.iID == id && d.message.iParam0 == DOWNLOAD_MSG_PROGRESS) return true;
    }
    return false;
  }

  kit::TempDir peerDir{"orvex-update-peer-"};
  updatecloud::PeerProcess peer;
};

}  // namespace updatekit
