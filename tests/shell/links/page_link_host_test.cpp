// orvex-test-label: tsan
// orvex-test-lock: desktop
// The tool's two links end to end, under an X server of the test's own:
// its page link (MyWebSocketServer) with the real browser host, whose page
// connects to it, and its status socket (WebSocketConnectWidget) with the
// real local server, started through start.sh, which serves the local web
// application that the host shows. The page's actions reach the tool by
// both roads: over the page link, and through the local server's status
// socket. Each test starts the host once (Chromium's start is slow).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/links/ipc_web_socket_client.h"
#include "shell/links/local_link_settings.h"
#include "shell/links/my_web_socket_server.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/links/web_socket_connect_widget.h"
#include "tests/kit/process_state.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/kit/x_suite.h"
#include "tests/shell/links/local_server_link.h"
#include "tests/shell/links/page_link_host_test.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/standins/local_server_standin.h"
#include "tests/standins/webframehost_standin.h"

namespace {

const char kVms[] = LOCAL_LINK_DEFAULT_VMS_ID;
// Chromium's start under load (and in the sanitizer trees) can take long.
const int kStartMs = 120000;
const int kHostWaitMs = 30000;
// Long enough that a check never runs within a test that does not ask for it.
const int kNeverMs = 3600000;

QString JsonText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The processes below the host whose command line holds text.
std::vector<pid_t> HostProcessesWith(pid_t host, const std::string& text) {
  std::vector<pid_t> out;
  for (pid_t p : h5test::Descendants(host)) {
    std::string cmdline = kit::ReadFile("/proc/" + std::to_string(p) + "/cmdline");
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    if (cmdline.find(text) != std::string::npos) out.push_back(p);
  }
  return out;
}

class PageLinkHostTest : public kit::XSuiteTest {
 protected:
  static void SetUpTestSuite() {
    kit::ShellQtApp();
    XSuiteTest::SetUpTestSuite();
  }

  void SetUp() override {
    KIT_REQUIRE_X_AND_HOST(x_->Display(), h5test::HostPath());
    ASSERT_TRUE(kit::UseLocalServer(&server_, true));
    kit::CatchDesktopUrls(&opened_);
  }
  void TearDown() override {
    if (status_) status_->logOut();
    kit::ReleaseDesktopUrls();
  }

  // The tool's page link on a port of its own, told to the host below.
  void MakeLink(const PageLinkTimings& t) {
    link_ = std::make_unique<MyWebSocketServer>(nullptr, 0, t);
    ASSERT_TRUE(link_->isListening());
  }
  static PageLinkTimings Timings(int cefCheckMs, int serverCheckMs) {
    PageLinkTimings t;
    t.cefCheckMs = cefCheckMs;
    t.serverCheckMs = serverCheckMs;
    t.probeRetryFirstMs = 10;
    t.probeRetryMaxMs = 80;
    return t;
  }

  // The tool's status socket, receiving topics.
  void ConnectStatusSocket() {
    client_ = std::make_unique<IPCWebSocketClinet>();
    status_ = std::make_unique<WebSocketConnectWidget>(client_.get());
    status_->setReconnectDelays(20, 200);
    status_->setVmsId(kVms);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status_->linkState() == WebSocketConnectWidget::kReceiving; }, kHostWaitMs));
  }

  // Starts the host from the local server's installation folder, as the
  // tool does (H5/webframehost beside server/, whose certificate it
  // trusts), told the link's port.
  bool StartHost() {
    const std::string install = server_.Home() + "/..";
    const std::string run = tmp_.Path() + "/run";
    for (const std::string& d : {run, install + "/H5"}) mkdir(d.c_str(), 0700);
    const std::string host = install + "/H5/webframehost";
    if (symlink(h5test::HostPath().c_str(), host.c_str()) != 0 && errno != EEXIST) return false;
    return host_.Start(host,
                       {"DISPLAY=" + x_->Display(), "QT_QPA_PLATFORM=xcb",
                        "WEBFRAMEHOST_LINK_PORT=" + std::to_string(link_->listenPort()),
                        "WEBFRAMEHOST_CONTROL=" + ControlPath(), "XDG_RUNTIME_DIR=" + run},
                       tmp_.Path() + "/host.log");
  }
  bool PageConnected() {
    return QTest::qWaitFor([&] { return link_->pageCount() == 1 || !host_.Running(); }, kStartMs) &&
           link_->pageCount() == 1;
  }

  std::string ControlPath() const { return tmp_.Path() + "/control"; }
  std::string Log() const { return "host output:\n" + kit::ReadFile(tmp_.Path() + "/host.log"); }

  // What the host's start page knows (the "page" object of its state).
  QJsonObject State() {
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(h5test::Control(ControlPath(), "state")))
                                .object();
    return all.value("page").toObject();
  }
  // A control command, answered while the test's event loop runs (the
  // host's answer may need the tool's side to move first).
  bool ControlOk(const std::string& command) {
    return h5test::Control(ControlPath(), command).find("\"ok\":true") != std::string::npos;
  }
  // The calls of path the local server answered.
  int Answered(const std::string& path) {
    int n = 0;
    standin::Json calls = server_.Calls();
    for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
      n += standin::Text(c, "path") == path && standin::Text(c, "outcome") == "answered";
    }
    return n;
  }
  // The page's topics the local server has passed on.
  int ForwardsAnswered() { return Answered(std::string("/api/v1/app/vms/") + kVms + "/page/forward"); }
  // Waits for cond while the event loop runs.
  static bool Within(int ms, const std::function<bool()>& cond) { return QTest::qWaitFor(cond, ms); }

  standin::LocalServer server_;
  kit::TempDir tmp_{"orvex-page-link-"};
  DesktopOpenCatcher opened_;
  std::unique_ptr<MyWebSocketServer> link_;
  std::unique_ptr<IPCWebSocketClinet> client_;
  std::unique_ptr<WebSocketConnectWidget> status_;
  h5test::HostProcess host_;
};


// The whole road of a start and of the page's actions: the host's page on
// the link, a second page sent away, the probe answered, the application
// loaded and shown, its actions reaching the tool over the link and
// through the local server, and a restart request whose page then leaves.
TEST_F(PageLinkHostTest, TheHostsPageAndTheLocalApplicationDriveTheTool) {
  ASSERT_NO_FATAL_FAILURE(MakeLink(Timings(kNeverMs, kNeverMs)));
  QSignalSpy reload(link_.get(), &MyWebSocketServer::signalReLoadWeb);
  QSignalSpy done(link_.get(), &MyWebSocketServer::signalDownloadSuccess);
  QSignalSpy failed(link_.get(), &MyWebSocketServer::signalStartServerFailed);
  QStringList linkSignals;
  QObject::connect(link_.get(), &MyWebSocketServer::signalShowCEF,
                   [&](int v) { linkSignals << QString("show%1").arg(v); });
  QObject::connect(link_.get(), &MyWebSocketServer::signalRestartServer, [&] { linkSignals << "server"; });
  QObject::connect(link_.get(), &MyWebSocketServer::signalRestartCEF, [&] { linkSignals << "host"; });
  ASSERT_NO_FATAL_FAILURE(ConnectStatusSocket());
  QStringList statusSignals;
  QObject::connect(status_.get(), &WebSocketConnectWidget::signalShowCEF,
                   [&](int v) { statusSignals << QString("show%1").arg(v); });
  QObject::connect(status_.get(), &WebSocketConnectWidget::signalShowClient, [&] { statusSignals << "client"; });
  QObject::connect(status_.get(), &WebSocketConnectWidget::signalOpenSetting, [&] { statusSignals << "settings"; });
  QObject::connect(status_.get(), &WebSocketConnectWidget::signalOpenFolder,
                   [&](const QString& f) { statusSignals << "folder " + f; });

  // The host's page connects; the probe finds the server answering.
  ASSERT_TRUE(StartHost());
  ASSERT_TRUE(PageConnected()) << Log();
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return reload.count() == 1; })) << Log();
  EXPECT_EQ(Answered("/api/v1/vms/" + ShellLocalLinkSettings().token.toStdString() + "/users/current"), 1);
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return State().value("link").toString() == "connected"; })) << Log();

  // A second page is told to close and dropped; the host's page stays.
  QWebSocket second;
  QStringList secondReceived;
  QObject::connect(&second, &QWebSocket::textMessageReceived, [&](const QString& t) { secondReceived << t; });
  second.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(link_->listenPort())));
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return second.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(secondReceived, QStringList{"{\"message\":\"close\", \"data\":\"\"}"});
  EXPECT_EQ(link_->pageCount(), 1);
  EXPECT_EQ(State().value("link").toString(), "connected");

  // "loadUrl" has the browser show the local application from the server.
  const QString origin = QStringLiteral("https://localhost:%1").arg(server_.Port());
  const QString folder = QStringLiteral("/srv/saved/20261217/");
  link_->SendToWebPage("loadUrl", JsonText({{"url", origin + "/index.html?tempKey=1&language=en_US&vmsId=" + kVms +
                                                        "#/vms/device"}}));
  link_->SendToWebPage("updateFilePath", JsonText({{"filePath", folder}}));
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return State().value("appReady").toBool(); })) << Log();
  QJsonObject state = State();
  EXPECT_EQ(state.value("appOrigin").toString(), origin);
  EXPECT_EQ(state.value("appTitle").toString(), "Local web application (stand-in)");
  EXPECT_EQ(state.value("filePath").toString(), folder);
  // The application announced its start through the server's status socket.
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return statusSignals.size() >= 2; })) << Log();
  EXPECT_EQ(statusSignals, (QStringList{"show0", "client"}));
  // The server notes a call once it has published its topic: the start-up's
  // may still be unrecorded when the tool has handled it.
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return ForwardsAnswered() == 1; }));

  // The application's actions through the server, one after the other.
  const struct {
    const char* command;
    const char* signal;  // what the status socket emits; "" for an opened address
    const char* opened;
  } forwards[] = {
      {"page openFolder", "folder /srv/saved/20261217/", ""},
      {"page openSettings", "settings", ""},
      {"page openDevice {\"ip\":\"127.0.0.10\",\"port\":8443}", "", "https://127.0.0.10:8443"},
      {"page openDevice {\"ip\":\"127.0.0.11\"}", "", "https://127.0.0.11"},
      {"page openUrl {\"url\":\"https://example.com/help?a=1\"}", "", "https://example.com/help?a=1"},
      {"page openUrl {\"url\":\"file:///etc/passwd\"}", "", ""},
  };
  for (const auto& f : forwards) {
    statusSignals.clear();
    opened_.urls.clear();
    const int before = ForwardsAnswered();
    ASSERT_TRUE(ControlOk(f.command)) << f.command << "\n" << Log();
    // Once the server has answered the page, its topic is out; a topic the
    // test publishes behind it marks when the tool has handled it.
    ASSERT_TRUE(Within(kHostWaitMs, [&] { return ForwardsAnswered() == before + 1; })) << f.command << "\n" << Log();
    QStringList urls;
    ASSERT_TRUE(kit::OpenedBeforeMarker(&server_, opened_.urls, kHostWaitMs, &urls)) << f.command;
    EXPECT_EQ(statusSignals, f.signal[0] ? QStringList{f.signal} : QStringList()) << f.command;
    EXPECT_EQ(urls, f.opened[0] ? QStringList{f.opened} : QStringList()) << f.command;
  }

  // A download as the application reports it: one completion.
  ASSERT_TRUE(ControlOk("page download")) << Log();
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return done.count() >= 1; })) << Log();
  EXPECT_EQ(done.count(), 1);

  const std::string shot = h5test::ShotDir() + "/page-link-host-application.png";
  ASSERT_TRUE(ControlOk("screenshot " + shot)) << Log();
  EXPECT_EQ(kit::ReadFile(shot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // A restart request: the three signals once; the page that then leaves
  // (the host stopping) asks for nothing more.
  EXPECT_EQ(linkSignals, QStringList());
  ASSERT_TRUE(ControlOk("page restartServer"));
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return linkSignals.size() >= 3; })) << Log();
  EXPECT_EQ(done.count(), 1);  // nothing of the download came after its completion
  EXPECT_EQ(host_.Terminate(30000), 0) << Log();
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return link_->pageCount() == 0; }));
  EXPECT_EQ(linkSignals, (QStringList{"show1", "server", "host"}));
  EXPECT_EQ(reload.count(), 1);
  EXPECT_EQ(failed.count(), 0);
}

// How the page leaves: the host ends, or only its page's process does.
enum class Leave { kHostKilled, kPageProcessKilled };
void PrintTo(Leave leave, std::ostream* os) { *os << (leave == Leave::kHostKilled ? "host killed" : "page's process killed"); }

class PageLinkHostLeaveTest : public PageLinkHostTest, public ::testing::WithParamInterface<Leave> {};

// The host and server checks with short periods: while no page is
// connected and the server has not answered, each period asks for a host
// restart and reports the failed start; a connected page and an answered
// probe quiet them; a page that leaves asks for one host restart, and the
// checks then wait for a page to come back.
TEST_P(PageLinkHostLeaveTest, APageThatLeavesAsksForTheHostOnce) {
  const int periodMs = 100;
  ASSERT_NO_FATAL_FAILURE(MakeLink(Timings(periodMs, periodMs)));
  QSignalSpy host(link_.get(), &MyWebSocketServer::signalRestartCEF);
  QSignalSpy failed(link_.get(), &MyWebSocketServer::signalStartServerFailed);
  QSignalSpy reload(link_.get(), &MyWebSocketServer::signalReLoadWeb);
  QStringList order;
  QObject::connect(link_.get(), &MyWebSocketServer::signalShowCEF, [&](int v) { order << QString("show%1").arg(v); });
  QObject::connect(link_.get(), &MyWebSocketServer::signalRestartCEF, [&] { order << "host"; });
  // Ticks of a timer of the same period: once it ticked n times, the link's
  // own checks have run at least n - 1 times.
  int ticks = 0;
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
  clock.start(periodMs);
  auto periodsPass = [&](int n) {
    const int from = ticks;
    return Within(kHostWaitMs, [&] { return ticks >= from + n; });
  };

  // Nothing has connected yet.
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return host.count() >= 2 && failed.count() >= 2; }));
  for (int i = 0; i + 1 < order.size(); i += 2) EXPECT_EQ(order.mid(i, 2), (QStringList{"show1", "host"}));

  ASSERT_TRUE(StartHost());
  ASSERT_TRUE(PageConnected()) << Log();
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return reload.count() == 1; })) << Log();
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return State().value("link").toString() == "connected"; })) << Log();
  host.clear();
  failed.clear();
  order.clear();
  ASSERT_TRUE(periodsPass(4));
  EXPECT_EQ(host.count(), 0);
  EXPECT_EQ(failed.count(), 0);

  const std::vector<pid_t> below = h5test::Descendants(host_.Pid());
  if (GetParam() == Leave::kHostKilled) {
    kill(host_.Pid(), SIGKILL);
  } else {
    const std::vector<pid_t> pages = HostProcessesWith(host_.Pid(), "--type=renderer");
    ASSERT_EQ(pages.size(), 1u) << Log();
    ASSERT_TRUE(kit::SignalDescendant(host_.Pid(), pages[0], SIGKILL)) << "the page process left the host";
  }
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return link_->pageCount() == 0; })) << Log();
  ASSERT_TRUE(Within(kHostWaitMs, [&] { return host.count() >= 1; }));
  ASSERT_TRUE(periodsPass(4));
  EXPECT_EQ(order, (QStringList{"show1", "host"}));
  EXPECT_EQ(failed.count(), 0);
  if (GetParam() == Leave::kPageProcessKilled) {
    EXPECT_TRUE(host_.Running());
    EXPECT_EQ(host_.Terminate(30000), 0) << Log();
  } else {
    host_.Terminate(0);  // reaps it
  }
  // Nothing of the host outlives it (its processes end once it has gone).
  EXPECT_TRUE(Within(kHostWaitMs, [&] {
    for (pid_t p : below) {
      if (!h5test::ProcessGone(p)) return false;
    }
    return true;
  })) << "a process of the host outlived it";
  for (pid_t p : below) waitpid(p, nullptr, WNOHANG);  // those the test process adopted
}

INSTANTIATE_TEST_SUITE_P(Ways, PageLinkHostLeaveTest, ::testing::Values(Leave::kHostKilled, Leave::kPageProcessKilled),
                         [](const ::testing::TestParamInfo<Leave>& info) {
                           return std::string(info.param == Leave::kHostKilled ? "HostKilled" : "PageProcessKilled");
                         });

}  // namespace
