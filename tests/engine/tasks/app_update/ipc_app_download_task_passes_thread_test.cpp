// orvex-test-label: tsan
// The installer download takes what its connection holds in one executor
// pass instead of one 8 KiB client step per pass. A loopback peer of the
// test's own fills the connection while the task is held between two
// passes; the pass after the hold takes many client steps' worth, and the
// download still ends whole, with one progress message per percentage.
// A slow, steady download is not cut by the deadline every other request
// has.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/tasks/app_update/ipc_app_download_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/read_file.h"
#include "vms-libs/runtime/http_client.h"

namespace {

// A one-step-at-a-time hand-over between the test, the peer thread and the
// executor thread.
struct Baton {
  std::mutex mutex;
  std::condition_variable changed;
  int stage = 0;  // 1 task held, 2 connection full, 3 task released
  void Set(int s) {
    std::lock_guard<std::mutex> hold(mutex);
    stage = s;
    changed.notify_all();
  }
  bool WaitFor(int s, int ms = 20000) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stage >= s; });
  }
};

// Holds the executor thread once, at the first transfer pass after body
// bytes came, and records what the pass after the hold took.
class HeldDownload : public APPNEWESTVERSIONDOWNLOADTASK {
 public:
  HeldDownload(Baton* baton, std::atomic<int64_t>* taken, uint32_t* outRequestId, IPCAPPCONTEXT* context,
               const char* url, const char* targetFolder, const char* md5)
      : APPNEWESTVERSIONDOWNLOADTASK(outRequestId, context, url, "/nonexistent-temp", targetFolder, md5),
        baton_(baton),
        taken_(taken) {}
  int32_t Run() override {
    if (held_ || GetDownloadState() != DOWNLOAD_TRANSFER || GetReceived() == 0) {
      return APPNEWESTVERSIONDOWNLOADTASK::Run();
    }
    held_ = true;
    baton_->Set(1);
    baton_->WaitFor(3, 60000);
    int64_t before = GetReceived();
    int32_t r = APPNEWESTVERSIONDOWNLOADTASK::Run();
    *taken_ = GetReceived() - before;
    return r;
  }

 private:
  Baton* baton_;
  std::atomic<int64_t>* taken_;
  bool held_ = false;
};

// Serves one GET of body on 127.0.0.1: the head and a first piece, then,
// once the task is held, as much as the connection takes without blocking,
// then (the task released) the rest.
class FillingPeer {
 public:
  FillingPeer(const std::string& body, Baton* baton) : body_(body), baton_(baton) {}
  ~FillingPeer() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  int Start() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (listener_ < 0 || bind(listener_, (sockaddr*)&a, sizeof(a)) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, (sockaddr*)&a, &len) != 0) {
      return -1;
    }
    thread_ = std::thread([this] { Serve(); });
    return ntohs(a.sin_port);
  }
  size_t Filled() const { return filled_.load(); }

 private:
  void Serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
    size_t at = 4096;
    bool ok = SendAll(fd, reply.data(), reply.size()) && SendAll(fd, body_.data(), at);
    if (ok && baton_->WaitFor(1)) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      for (;;) {
        ssize_t n = send(fd, body_.data() + at, body_.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += (size_t)n;
        filled_ += (size_t)n;
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      baton_->Set(2);
      baton_->WaitFor(3);
      SendAll(fd, body_.data() + at, body_.size() - at);
    }
    close(fd);
  }
  static bool SendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
      ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      p += k;
      n -= (size_t)k;
    }
    return true;
  }

  std::string body_;
  Baton* baton_;
  int listener_ = -1;
  std::thread thread_;
  std::atomic<size_t> filled_{0};
};

// Moves the clock by stepMs each time a pass of the task took body bytes:
// a download that comes slowly and steadily, a piece every stepMs.
class ClockedDownload : public APPNEWESTVERSIONDOWNLOADTASK {
 public:
  ClockedDownload(int stepMs, uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* url,
                  const char* targetFolder, const char* md5)
      : APPNEWESTVERSIONDOWNLOADTASK(outRequestId, context, url, "/nonexistent-temp", targetFolder, md5),
        stepMs_(stepMs) {}
  int32_t Run() override {
    int64_t before = GetReceived();
    int32_t r = APPNEWESTVERSIONDOWNLOADTASK::Run();
    if (GetReceived() > before) PlatClockAdvanceMs(static_cast<uint64_t>(stepMs_));
    return r;
  }

 private:
  int stepMs_;
};

class DownloadPassesTest : public taskkit::StartedEngine {
 protected:
  void TearDown() override {
    PlatClockSetManual(0);
    taskkit::StartedEngine::TearDown();
  }
  // The messages of download id once its 181 or 182 has come.
  std::vector<QZMESSAGE> WaitEnd(uint32_t id) {
    std::vector<QZMESSAGE> mine;
    bool ended = kit::Eventually(
        [&] {
          mine.clear();
          bool end = false;
          for (const auto& d : log.All()) {
            if ((uint32_t)d.message.iID != id) continue;
            mine.push_back(d.message);
            end = end || d.message.iParam0 == DOWNLOAD_MSG_DONE || d.message.iParam0 == DOWNLOAD_MSG_FAILED;
          }
          return end;
        },
        60000);
    EXPECT_TRUE(ended) << "no end of download " << id;
    return mine;
  }

  kit::TempDir target{"orvex-download-passes-"};
};

TEST_F(DownloadPassesTest, OnePassTakesWhatTheConnectionHolds) {
  const size_t kSize = 4u << 20;
  std::string body(kSize, '\0');
  for (size_t i = 0; i < kSize; ++i) body[i] = (char)((i * 2654435761u) >> 13);
  Baton baton;
  FillingPeer peer(body, &baton);
  int port = peer.Start();
  ASSERT_GT(port, 0);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/download/Big_Setup.exe";
  std::string md5 = kit::KitMd5Hex(body);
  // The pass's time bound stays out of it: only its byte bound (1 MiB)
  // and the data at hand end the pass.
  PlatClockSetManual(1);

  std::atomic<int64_t> taken{-1};
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->PostTask(new HeldDownload(&baton, &taken, &id, ctx.get(), url.c_str(), target.Path().c_str(),
                                              md5.c_str()),
                             1));
  ASSERT_TRUE(baton.WaitFor(2));
  // Nobody reads while the task is held: what went in fills the socket
  // buffers, far more than one 8 KiB client step.
  ASSERT_GT(peer.Filled(), (size_t)(8 * IPC_DOWNLOAD_BUFFER_BYTES));
  baton.Set(3);

  std::vector<QZMESSAGE> messages = WaitEnd(id);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(DOWNLOAD_MSG_DONE, messages.back().iParam0);
  EXPECT_EQ(body, kit::ReadFile(target.Path() + "/Big_Setup.exe"));
  RecordProperty("filled", (int)peer.Filled());
  RecordProperty("taken", (int)taken.load());
  EXPECT_GE(taken.load(), (int64_t)(8 * IPC_DOWNLOAD_BUFFER_BYTES)) << "of " << peer.Filled() << " waiting";
  EXPECT_LE(taken.load(), (int64_t)(1 << 20) + IPC_DOWNLOAD_BUFFER_BYTES);

  std::vector<int32_t> progress;
  for (const QZMESSAGE& m : messages) {
    if (m.iParam0 == DOWNLOAD_MSG_PROGRESS) progress.push_back(m.iParam1);
  }
  ASSERT_FALSE(progress.empty());
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_LT(progress[i - 1], progress[i]);
  EXPECT_EQ(100, progress.back());
}

// A slow, steady download takes far longer than any request's deadline
// (pieces closer than the idle limit, longer in all than ten times the
// longest receive time-out): the download lifts the deadline and ends whole.
TEST_F(DownloadPassesTest, ASlowSteadyDownloadIsNotCutByTheRequestDeadline) {
  const int kPieces = 64;
  const int kStepMs = 5000;
  static_assert(kStepMs < QZ_HTTP_IDLE_TIMEOUT_MS, "each gap within the idle limit");
  static_assert(static_cast<int64_t>(kPieces) * kStepMs >
                    static_cast<int64_t>(QZ_HTTP_RECV_TIMEOUT_MS) * QZ_HTTP_DEADLINE_FACTOR,
                "longer in all than a default deadline");
  std::string body(static_cast<size_t>(kPieces) * 512, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = (char)((i * 2654435761u) >> 11);
  kit::HttpResponder http;
  http.OnAny([&body](const kit::HttpRequestSeen&) {
    kit::HttpReply r;
    r.body = body;
    size_t head = kit::HttpResponder::Serialize(r, false).size() - body.size();
    for (int i = 1; i < kPieces; ++i) r.splitAt.push_back(head + static_cast<size_t>(i) * 512);
    r.splitPauseMs = 2;
    return r;
  });
  int port = http.StartPlain();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/download/Slow_Setup.exe";
  std::string md5 = kit::KitMd5Hex(body);
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->PostTask(new ClockedDownload(kStepMs, &id, ctx.get(), url.c_str(), target.Path().c_str(),
                                                 md5.c_str()),
                             1));
  std::vector<QZMESSAGE> messages = WaitEnd(id);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(DOWNLOAD_MSG_DONE, messages.back().iParam0);
  EXPECT_EQ(body, kit::ReadFile(target.Path() + "/Slow_Setup.exe"));
}

}  // namespace
