// The page link's round trip through the real browser host: the tool's
// link (MyWebSocketServer) sends the host's page an "echo" naming a
// download completion, the page's script answers at once with that
// message, and the tool's handler reports it (signalDownloadSuccess), upon
// which the next one goes out. Beside it, in the same run, the floor: a raw
// QWebSocket echo on loopback between a client and a server of this
// process. Median and p99 over 1,000 round trips each, one at a time.
//
// The host runs on an X server of the benchmark's own (Xvfb); without one
// the host's figure is left out. Run by hand from build-bench/bench/.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_latency.h"
#include "shell/links/local_link_settings.h"
#include "shell/links/my_web_socket_server.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/shell_resources.h"
#include "tests/standins/webframehost_standin.h"

namespace {

const int kRoundTrips = 1000;
const int kWarmUp = 50;
const char kEcho[] = "{\"message\":\"downloadFile\",\"data\":{\"speed\":0,\"progress\":100,\"isCompleted\":true}}";

// Runs the event loop until done() (looked at every 20 ms) or ms have
// passed; done()'s last value.
bool RunUntil(const std::function<bool()>& done, int ms) {
  QEventLoop loop;
  QElapsedTimer t;
  t.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || t.elapsed() >= ms) loop.quit();
  });
  poll.start(20);
  if (!done()) loop.exec();
  return done();
}

// n round trips one at a time: send(i) starts one, the caller's reply
// handler calls back(); the latencies of the last n - warmUp.
class RoundTrips {
 public:
  RoundTrips(int n, int warmUp, std::function<void()> send) : n_(n), warmUp_(warmUp), send_(std::move(send)) {}
  // The event loop sleeps between the messages: nothing polls.
  std::vector<int64_t> Run(int waitMs) {
    latencies_.clear();
    latencies_.reserve(n_);
    done_ = 0;
    QEventLoop loop;
    loop_ = &loop;
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    Next();
    loop.exec();
    loop_ = nullptr;
    return latencies_;
  }
  void Back() {
    const int64_t now = benchlat::NowNs();
    if (loop_ == nullptr) return;
    if (done_ >= warmUp_) latencies_.push_back(now - stamp_);
    if (++done_ < n_ + warmUp_) {
      Next();
    } else {
      loop_->quit();
    }
  }

 private:
  void Next() {
    stamp_ = benchlat::NowNs();
    send_();
  }
  int n_, warmUp_;
  std::function<void()> send_;
  QEventLoop* loop_ = nullptr;
  std::vector<int64_t> latencies_;
  int done_ = 0;
  int64_t stamp_ = 0;
};

// The browser host, started from an installation folder of the
// benchmark's own, its page connected to the tool's link.
class HostRig {
 public:
  HostRig() {
    char dir[] = "/tmp/orvex-page-link-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    if (x_.Display().empty()) {
      why_ = "Xvfb is not installed or did not start";
      return;
    }
    // The checks stay out of the way: no host restarts, one probe.
    PageLinkTimings t;
    t.cefCheckMs = 3600000;
    t.serverCheckMs = 3600000;
    t.probeRetryFirstMs = 3600000;
    t.probeRetryMaxMs = 3600000;
    link_ = new MyWebSocketServer(nullptr, 0, t);
    if (!link_->isListening()) {
      why_ = "the page link does not listen";
      return;
    }
    for (const std::string& d : {dir_ + "/run", dir_ + "/H5"}) mkdir(d.c_str(), 0700);
    std::string host = dir_ + "/H5/webframehost";
    if (symlink(h5test::HostPath().c_str(), host.c_str()) != 0 ||
        !host_.Start(host,
                     {"DISPLAY=" + x_.Display(), "QT_QPA_PLATFORM=xcb",
                      "WEBFRAMEHOST_LINK_PORT=" + std::to_string(link_->listenPort()),
                      "XDG_RUNTIME_DIR=" + dir_ + "/run"},
                     dir_ + "/host.log")) {
      why_ = "cannot start " + h5test::HostPath();
      return;
    }
    if (!RunUntil([&] { return link_->pageCount() == 1; }, 120000)) why_ = "the host's page did not connect";
  }
  ~HostRig() {
    host_.Terminate(30000);
    delete link_;
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool Ready() const { return why_.empty() && link_ != nullptr; }
  const std::string& Why() const { return why_; }
  MyWebSocketServer* Link() { return link_; }

 private:
  h5test::XServer x_;
  std::string dir_;
  std::string why_;
  MyWebSocketServer* link_ = nullptr;
  h5test::HostProcess host_;
};

HostRig* g_host = nullptr;
benchlat::Stats g_hostStats, g_floorStats;

void BM_PageLinkThroughHost(benchmark::State& state) {
  if (!g_host->Ready()) {
    state.SkipWithError(g_host->Why().c_str());
    return;
  }
  MyWebSocketServer* link = g_host->Link();
  RoundTrips trips(kRoundTrips, kWarmUp, [link] { link->SendToWebPage("echo", kEcho); });
  QMetaObject::Connection c = QObject::connect(link, &MyWebSocketServer::signalDownloadSuccess, [&] { trips.Back(); });
  for (auto _ : state) {
    std::vector<int64_t> ns = trips.Run(120000);
    if ((int)ns.size() != kRoundTrips) {
      state.SkipWithError("round trips were lost");
      break;
    }
    g_hostStats = benchlat::Summarise(ns);
  }
  QObject::disconnect(c);
  benchlat::SetCounters(state, g_hostStats);
}

void BM_RawWebSocketEchoFloor(benchmark::State& state) {
  QWebSocketServer server(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    state.SkipWithError("the echo server does not listen");
    return;
  }
  QObject::connect(&server, &QWebSocketServer::newConnection, [&server] {
    QWebSocket* peer = server.nextPendingConnection();
    QObject::connect(peer, &QWebSocket::textMessageReceived, peer,
                     [peer](const QString& t) { peer->sendTextMessage(t); });
  });
  QWebSocket client;
  client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
  if (!RunUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10000)) {
    state.SkipWithError("no connection to the echo server");
    return;
  }
  const QString text = QString::fromLatin1(kEcho);
  RoundTrips trips(kRoundTrips, kWarmUp, [&] { client.sendTextMessage(text); });
  QObject::connect(&client, &QWebSocket::textMessageReceived, [&] { trips.Back(); });
  for (auto _ : state) {
    std::vector<int64_t> ns = trips.Run(60000);
    if ((int)ns.size() != kRoundTrips) {
      state.SkipWithError("round trips were lost");
      break;
    }
    g_floorStats = benchlat::Summarise(ns);
  }
  benchlat::SetCounters(state, g_floorStats);
}

}  // namespace

BENCHMARK(BM_PageLinkThroughHost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWebSocketEchoFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // The tool's side needs no screen; the host gets the X server.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  ShellInitResources();
  SetShellLocalLinkSettings(LocalLinkSettings());
  HostRig host;
  g_host = &host;
  if (!host.Ready()) fprintf(stderr, "page link bench: %s; only the floor is measured\n", host.Why().c_str());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const char* ours = "page link through the browser host:";
  const char* floor = "raw QWebSocket echo on loopback:";
  printf("\nPage link round trip (%d, one at a time)\n", kRoundTrips);
  printf("  %-36s median %.1f us, p99 %.1f us\n", ours, g_hostStats.medianUs, g_hostStats.p99Us);
  printf("  %-36s median %.1f us, p99 %.1f us\n", floor, g_floorStats.medianUs, g_floorStats.p99Us);
  if (g_hostStats.medianUs > 0 && g_floorStats.medianUs > 0) {
    printf("  ratio host/floor: median %.1f, p99 %.1f\n", g_hostStats.medianUs / g_floorStats.medianUs,
           g_hostStats.p99Us / g_floorStats.p99Us);
  }
  benchmark::Shutdown();
  g_host = nullptr;
  return 0;
}
