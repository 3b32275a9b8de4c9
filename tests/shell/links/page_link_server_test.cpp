// orvex-test-label: tsan
// The page link: a real page client (QWebSocket) on loopback, the readiness
// probe against the real local server stand-in, the page's messages, the
// host and server checks with short periods, the origins it accepts.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include "shell/links/local_link_settings.h"
#include "shell/links/local_server_probe.h"
#include "shell/links/my_web_socket_server.h"
#include "shell/startup/shell_globals_qt.h"
#include "tests/shell/links/local_server_link.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/standins/local_server_standin.h"

namespace {

const int kLinkWaitMs = 10000;

// The messages a page receives.
struct Page {
  explicit Page(const QString& origin = QString()) : socket(origin) {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) { received << t; });
  }
  bool Open(quint16 port) {
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    return QTest::qWaitFor([&] { return socket.state() != QAbstractSocket::ConnectingState; }, kLinkWaitMs) &&
           socket.state() == QAbstractSocket::ConnectedState;
  }
  void Send(const char* text) { socket.sendTextMessage(QString::fromUtf8(text)); }
  QWebSocket socket;
  QStringList received;
};

class PageLinkServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void SetUp() override {
    ASSERT_TRUE(kit::UseLocalServer(&server_, false));
  }
  // A link on a free port with short checks.
  std::unique_ptr<MyWebSocketServer> Link(PageLinkTimings t = Quick()) {
    auto link = std::make_unique<MyWebSocketServer>(nullptr, 0, t);
    EXPECT_TRUE(link->isListening());
    return link;
  }
  static PageLinkTimings Quick() {
    PageLinkTimings t;
    t.probeRetryFirstMs = 10;
    t.probeRetryMaxMs = 80;
    return t;
  }
  int ProbeCalls() {
    standin::Json calls = server_.Calls();
    int n = 0;
    for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
      if (standin::Text(c, "path") == "/api/v1/vms/306/users/current") ++n;
    }
    return n;
  }

  standin::LocalServer server_;
};

TEST_F(PageLinkServerTest, MessageTextsAsThePageReadsThem) {
  const struct {
    const char* name;
    const char* data;
    const char* text;
  } cases[] = {
      {"reload", "", "{\"message\":\"reload\", \"data\":\"\"}"},
      {"close", "", "{\"message\":\"close\", \"data\":\"\"}"},
      {"loadUrl", "{\"url\":\"x\"}", "{\"message\":\"loadUrl\", \"data\":{\"url\":\"x\"}}"},
      {"updateFilePath", "{\"filePath\":\"D:\\\\S\\\\\"}",
       "{\"message\":\"updateFilePath\", \"data\":{\"filePath\":\"D:\\\\S\\\\\"}}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyWebSocketServer::PageMessageText(c.name, c.data).toStdString(), c.text);
  }
}

TEST(LocalServerProbeReply, TheBodyOfEachFraming) {
  const struct {
    const char* reply;
    bool closed;
    bool complete;
    const char* body;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, true, "{}"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}", false, false, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", false, true, "{}"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false, true, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{", false, false, ""},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok", true, true, "ok"},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok", false, false, ""},
      {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", false, true, ""},
      {"HTTP/1.1 200 OK\r\n", true, false, ""},
  };
  for (const auto& c : cases) {
    QByteArray body;
    EXPECT_EQ(LocalServerProbe::BodyOf(c.reply, c.closed, &body), c.complete) << c.reply;
    if (c.complete) {
      EXPECT_EQ(body.toStdString(), c.body) << c.reply;
    }
  }
}

// A probe that goes while its request is out ends quietly: the closing
// connection's signals once reached the half-destroyed probe, whose timer
// and reply were already gone.
TEST(LocalServerProbeReply, AProbeDestroyedWhileItsRequestIsOutEndsQuietly) {
  kit::ShellQtApp();
  QTcpServer silent;  // accepts and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  int finished = 0;
  QTcpSocket* accepted = nullptr;
  {
    LocalServerProbe probe;
    QObject::connect(&probe, &LocalServerProbe::finished, [&finished](quint32, const QByteArray&) { ++finished; });
    probe.get(silent.serverPort(), QStringLiteral("/api/v1/vms/306/users/current"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (accepted = silent.nextPendingConnection()) != nullptr; }, kLinkWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted->bytesAvailable() > 0; }, kLinkWaitMs));
    EXPECT_TRUE(probe.isBusy());
  }
  EXPECT_EQ(finished, 0);
  delete accepted;
}

TEST_F(PageLinkServerTest, APageIsProbedForAndToldWhatToLoad) {
  auto link = Link();
  QSignalSpy reload(link.get(), &MyWebSocketServer::signalReLoadWeb);
  Page page;
  ASSERT_TRUE(page.Open(link->listenPort()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reload.count() == 1; }, kLinkWaitMs));
  EXPECT_EQ(ProbeCalls(), 1);
  EXPECT_TRUE(link->isServerAnswered());

  link->SendToWebPage("loadUrl", "{\"url\":\"x\"}");
  link->SendToWebPage("reload", "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.received.size() == 2; }, kLinkWaitMs));
  EXPECT_EQ(page.received[0].toStdString(), "{\"message\":\"loadUrl\", \"data\":{\"url\":\"x\"}}");
  EXPECT_EQ(page.received[1].toStdString(), "{\"message\":\"reload\", \"data\":\"\"}");

  // A second page is told to close and dropped; the first stays.
  Page second;
  second.Open(link->listenPort());  // closed by the link right away
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.received.size() == 1; }, kLinkWaitMs));
  EXPECT_EQ(second.received[0].toStdString(), "{\"message\":\"close\", \"data\":\"\"}");
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.socket.state() == QAbstractSocket::UnconnectedState; }, kLinkWaitMs));
  EXPECT_EQ(link->pageCount(), 1);
  EXPECT_EQ(page.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(PageLinkServerTest, TheProbeBacksOffUntilTheServerAnswers) {
  ASSERT_TRUE(server_.Control("POST", "/mode", "{\"part\":\"probe\",\"mode\":\"down\"}") == "{\"errorCode\":0}");
  PageLinkTimings t = Quick();
  t.serverCheckMs = 50;
  auto link = Link(t);
  QSignalSpy reload(link.get(), &MyWebSocketServer::signalReLoadWeb);
  QSignalSpy failed(link.get(), &MyWebSocketServer::signalStartServerFailed);
  Page page;
  ASSERT_TRUE(page.Open(link->listenPort()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ProbeCalls() >= 4 && failed.count() >= 2; }, kLinkWaitMs));
  EXPECT_EQ(reload.count(), 0);

  ASSERT_TRUE(server_.Control("POST", "/mode", "{\"part\":\"probe\",\"mode\":\"normal\"}") == "{\"errorCode\":0}");
  ASSERT_TRUE(QTest::qWaitFor([&] { return reload.count() == 1; }, kLinkWaitMs));
  // The server check stops for good once the server answered.
  const int failures = failed.count();
  link->slotCheckServerIsAlive();
  EXPECT_EQ(failed.count(), failures);
  EXPECT_FALSE(link->isProbing());
}

TEST_F(PageLinkServerTest, DownloadCompletionIsReportedOnce) {
  auto link = Link();
  QSignalSpy done(link.get(), &MyWebSocketServer::signalDownloadSuccess);
  QSignalSpy restart(link.get(), &MyWebSocketServer::signalRestartCEF);
  Page page;
  ASSERT_TRUE(page.Open(link->listenPort()));
  const struct {
    const char* text;
    int reports;
  } cases[] = {
      {"{\"message\":\"downloadFile\",\"data\":{\"speed\":5,\"progress\":100,\"isCompleted\":true}}", 1},
      {"{\"message\":\"downloadFile\",\"data\":{\"speed\":5,\"progress\":50,\"isCompleted\":false}}", 0},
      {"{\"message\":\"downloadFile\",\"data\":{\"speed\":5,\"progress\":50}}", 0},
      {"{\"message\":\"downloadFile\",\"data\":{\"isCompleted\":null}}", 0},
      {"{\"message\":\"somethingElse\",\"data\":{\"isCompleted\":true}}", 0},
      {"not json", 0},
      {"{\"data\":{\"isCompleted\":true}}", 0},
  };
  for (const auto& c : cases) {
    done.clear();
    page.Send(c.text);
    // A marker behind each case: once it is through, the case was handled.
    page.Send("{\"message\":\"downloadFile\",\"data\":{\"isCompleted\":true}}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() >= c.reports + 1; }, kLinkWaitMs)) << c.text;
    EXPECT_EQ(done.count(), c.reports + 1) << c.text;
  }
  EXPECT_EQ(restart.count(), 0);
}

TEST_F(PageLinkServerTest, ARestartRequestRestartsBothOnceAndTheDisconnectAddsNothing) {
  auto link = Link();
  QStringList order;
  QObject::connect(link.get(), &MyWebSocketServer::signalShowCEF, [&](int v) { order << QString("show%1").arg(v); });
  QObject::connect(link.get(), &MyWebSocketServer::signalRestartServer, [&] { order << "server"; });
  QObject::connect(link.get(), &MyWebSocketServer::signalRestartCEF, [&] { order << "host"; });
  QSignalSpy reload(link.get(), &MyWebSocketServer::signalReLoadWeb);
  Page page;
  ASSERT_TRUE(page.Open(link->listenPort()));
  // The page's first probe answered before the request: an answer still on
  // its way would end the restart, and the disconnect would count as a lost
  // page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return reload.count() == 1; }, kLinkWaitMs));
  page.Send("{\"message\":\"restartServer\"}");
  page.Send("{\"message\":\"restartServer\"}");  // again at once: taken once
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() >= 3; }, kLinkWaitMs));
  page.socket.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return link->pageCount() == 0; }, kLinkWaitMs));
  EXPECT_EQ(order, (QStringList{"show1", "server", "host"}));
}

// A local server the test answers by hand: each probe request is held
// until the test answers it.
struct HeldServer {
  HeldServer() {
    EXPECT_TRUE(listener.listen(QHostAddress::LocalHost));
    QObject::connect(&listener, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* c = listener.nextPendingConnection()) held << c;
    });
  }
  // The n-th request (from 0) has come whole.
  bool Asked(int n) {
    return QTest::qWaitFor(
        [&] { return held.size() > n && held[n]->peek(4096).contains("\r\n\r\n"); }, kLinkWaitMs);
  }
  // Answers the n-th request; true once the asking side has closed it
  // (after it took the answer, or when it dropped the request before).
  bool Answer(int n) {
    QTcpSocket* c = held[n];
    c->write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n{\"ok\":1}");
    return QTest::qWaitFor([&] { return c->state() == QAbstractSocket::UnconnectedState || !c->isValid(); }, kLinkWaitMs);
  }
  QTcpServer listener;
  QList<QTcpSocket*> held;
};

// The race of a restart: the answer to a probe sent before the page's
// restartServer (from the server being stopped) must not end the restart,
// so the old page's end asks for no second host; the new host's page is
// probed for and told what to load.
TEST_F(PageLinkServerTest, AnAnswerFromBeforeARestartEndsNothing) {
  HeldServer held;
  ShellGlobalsRecord()->setServerPort(held.listener.serverPort());
  auto link = Link();
  QSignalSpy reload(link.get(), &MyWebSocketServer::signalReLoadWeb);
  QSignalSpy host(link.get(), &MyWebSocketServer::signalRestartCEF);
  QSignalSpy server(link.get(), &MyWebSocketServer::signalRestartServer);
  auto old = std::make_unique<Page>();
  ASSERT_TRUE(old->Open(link->listenPort()));
  ASSERT_TRUE(held.Asked(0));  // its probe is out
  const quint32 before = link->generation();
  old->Send("{\"message\":\"restartServer\"}");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.count() == 1 && host.count() == 1; }, kLinkWaitMs));
  EXPECT_EQ(link->generation(), before + 1);
  ASSERT_TRUE(held.Answer(0));
  QCoreApplication::processEvents();
  EXPECT_EQ(reload.count(), 0) << "the stopped server's answer ended the restart";
  // The old host's page goes: no second host.
  old->socket.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return link->pageCount() == 0; }, kLinkWaitMs));
  EXPECT_EQ(host.count(), 1);
  // The new host's page: probed for, told to load once the server answers.
  Page fresh;
  ASSERT_TRUE(fresh.Open(link->listenPort()));
  ASSERT_TRUE(held.Asked(1));
  ASSERT_TRUE(held.Answer(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reload.count() == 1; }, kLinkWaitMs));
  EXPECT_EQ(host.count(), 1);
  EXPECT_EQ(link->pageCount(), 1);
  EXPECT_EQ(held.held.size(), 2);
}

// A page of the new host that comes while the old host's page is still
// connected (its end not through yet) takes its place instead of being
// turned away, and is probed for and told what to load.
TEST_F(PageLinkServerTest, TheNewHostsPageTakesThePlaceOfTheOldOne) {
  HeldServer held;
  ShellGlobalsRecord()->setServerPort(held.listener.serverPort());
  auto link = Link();
  QSignalSpy reload(link.get(), &MyWebSocketServer::signalReLoadWeb);
  QSignalSpy host(link.get(), &MyWebSocketServer::signalRestartCEF);
  Page old;
  ASSERT_TRUE(old.Open(link->listenPort()));
  ASSERT_TRUE(held.Asked(0));
  ASSERT_TRUE(held.Answer(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reload.count() == 1; }, kLinkWaitMs));
  old.Send("{\"message\":\"restartServer\"}");
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.count() == 1; }, kLinkWaitMs));
  Page fresh;
  ASSERT_TRUE(fresh.Open(link->listenPort()));
  ASSERT_TRUE(held.Asked(1)) << "the new page was not probed for";
  ASSERT_TRUE(held.Answer(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reload.count() == 2; }, kLinkWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return old.socket.state() == QAbstractSocket::UnconnectedState; }, kLinkWaitMs));
  EXPECT_EQ(link->pageCount(), 1);
  EXPECT_TRUE(fresh.received.isEmpty());  // not told to close
  EXPECT_EQ(host.count(), 1);
}

TEST_F(PageLinkServerTest, APageThatLeavesAsksForTheHostOnceUntilOneConnects) {
  PageLinkTimings t = Quick();
  t.cefCheckMs = 40;
  auto link = Link(t);
  QSignalSpy host(link.get(), &MyWebSocketServer::signalRestartCEF);
  QSignalSpy show(link.get(), &MyWebSocketServer::signalShowCEF);
  // No page within the period: the host is restarted every period.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.count() >= 2; }, kLinkWaitMs));
  EXPECT_EQ(show.count(), host.count());
  EXPECT_EQ(show.first().at(0).toInt(), 1);

  Page page;
  ASSERT_TRUE(page.Open(link->listenPort()));
  host.clear();
  page.socket.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.count() == 1; }, kLinkWaitMs));
  // After that restart the checks wait for the page to come back.
  link->slotCheckCefIsAlive();
  link->slotCheckCefIsAlive();
  EXPECT_EQ(host.count(), 1);
}

TEST_F(PageLinkServerTest, ClosingThePageIsNotAHostToRestart) {
  auto link = Link();
  QSignalSpy host(link.get(), &MyWebSocketServer::signalRestartCEF);
  Page page;
  ASSERT_TRUE(page.Open(link->listenPort()));
  link->SendToWebPage("close", "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.received.size() == 1; }, kLinkWaitMs));
  page.socket.close();  // as the page does on "close"
  ASSERT_TRUE(QTest::qWaitFor([&] { return link->pageCount() == 0; }, kLinkWaitMs));
  EXPECT_EQ(host.count(), 0);
}

TEST_F(PageLinkServerTest, OnlyTheLocalApplicationAndTheHostMayConnect) {
  auto link = Link();
  const std::string port = std::to_string(server_.Port());
  const struct {
    std::string origin;
    bool accepted;
  } cases[] = {
      {"", true},
      {"webframehost://start", true},
      {"https://localhost:" + port, true},
      {"https://127.0.0.1:" + port, true},
      {"https://localhost:1", false},
      {"http://localhost:" + port, false},
      {"https://example.com", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    Page page(QString::fromStdString(c.origin));
    EXPECT_EQ(page.Open(link->listenPort()), c.accepted) << c.origin;
    if (c.accepted) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return link->pageCount() == 1; }, kLinkWaitMs));
      page.socket.close();
      ASSERT_TRUE(QTest::qWaitFor([&] { return link->pageCount() == 0; }, kLinkWaitMs)) << c.origin;
    } else {
      EXPECT_EQ(link->pageCount(), 0) << c.origin;
    }
  }
}

TEST_F(PageLinkServerTest, ABusyPortIsReported) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  EXPECT_EQ(MyWebSocketServer::isPortUsed(holder.serverPort()), 1);
  MyWebSocketServer link(nullptr, holder.serverPort(), Quick());
  EXPECT_FALSE(link.isListening());
}

}  // namespace
