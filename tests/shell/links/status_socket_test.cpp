// orvex-test-label: tsan
// The status socket against the real local server stand-in over TLS:
// connect with the token and the five subscriptions in order, each topic's
// effect (addresses caught by the desktop URL handler), a reconnect after
// the server closes the socket, refusals, and a server whose certificate
// is not the one trusted.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include "shell/links/ipc_web_socket_client.h"
#include "shell/links/local_link_settings.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/links/web_socket_connect_widget.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/shell/links/local_server_link.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/links/status_socket_test.h"
#include "tests/standins/local_server_standin.h"

namespace {

const int kSocketWaitMs = 10000;
const char kSocketVms[] = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";

class StatusSocketTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void SetUp() override {
    ASSERT_TRUE(kit::UseLocalServer(&server_, true));
    kit::CatchDesktopUrls(&urls_);
    client_ = std::make_unique<IPCWebSocketClinet>();
    link_ = std::make_unique<WebSocketConnectWidget>(client_.get());
    link_->setReconnectDelays(20, 200);
  }
  void TearDown() override {
    link_->logOut();
    kit::ReleaseDesktopUrls();
  }
  bool Receiving() {
    return QTest::qWaitFor([&] { return link_->linkState() == WebSocketConnectWidget::kReceiving; }, kSocketWaitMs);
  }
  // The text frames the server received, in order.
  std::vector<std::string> Frames() {
    std::vector<std::string> out;
    standin::Json calls = server_.Calls();
    for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
      if (standin::Text(c, "transport") == "wss") out.push_back(standin::Text(c, "body"));
    }
    return out;
  }
  int Upgrades() {
    int n = 0;
    standin::Json calls = server_.Calls();
    for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
      if (standin::Text(c, "outcome") == "upgraded") ++n;
    }
    return n;
  }
  // Publishes a topic with its fields (a JSON text without braces).
  int Publish(const std::string& name, const std::string& fields = "") {
    std::string body = "{\"topic\":\"" + name + "\"" + (fields.empty() ? "" : "," + fields) + "}";
    standin::Json reply = standin::ParseJson(server_.Control("POST", "/publish", body));
    return reply ? (int)standin::Number(reply.get(), "delivered") : -1;
  }
  bool Mode(const std::string& mode) {
    return server_.Control("POST", "/mode", "{\"part\":\"status\",\"mode\":\"" + mode + "\"}") == "{\"errorCode\":0}";
  }

  standin::LocalServer server_;
  UrlCatcher urls_;
  std::unique_ptr<IPCWebSocketClinet> client_;
  std::unique_ptr<WebSocketConnectWidget> link_;
};

TEST_F(StatusSocketTest, ConnectsWithTheTokenAndSubscribesInOrder) {
  link_->setVmsId(kSocketVms);
  ASSERT_TRUE(Receiving());
  std::vector<std::string> frames = Frames();
  const std::string topic = std::string("/topic/vms/") + kSocketVms + "/";
  std::vector<std::string> expected = {"{\"data\":{\"csrfToken\":\"306\"},\"method\":\"connect\"}"};
  for (const char* name : WebSocketConnectWidget::kTopicNames) {
    expected.push_back("{\"method\":\"subscribe\",\"topic\":\"" + topic + name + "\"}");
  }
  EXPECT_EQ(frames, expected);
  EXPECT_TRUE(client_->isConnected());

  // The same id again changes nothing.
  link_->setVmsId(kSocketVms);
  EXPECT_TRUE(client_->isConnected());
  EXPECT_EQ(Upgrades(), 1);
  EXPECT_EQ(link_->linkState(), WebSocketConnectWidget::kReceiving);
}

TEST_F(StatusSocketTest, EachTopicHasItsEffect) {
  link_->setVmsId(kSocketVms);
  ASSERT_TRUE(Receiving());
  QStringList order;
  QObject::connect(link_.get(), &WebSocketConnectWidget::signalShowCEF, [&](int v) { order << QString("show%1").arg(v); });
  QObject::connect(link_.get(), &WebSocketConnectWidget::signalShowClient, [&] { order << "client"; });
  QObject::connect(link_.get(), &WebSocketConnectWidget::signalOpenSetting, [&] { order << "settings"; });
  QObject::connect(link_.get(), &WebSocketConnectWidget::signalOpenFolder, [&](const QString& f) { order << f; });

  ASSERT_EQ(Publish("interface-start-up"), 1);
  ASSERT_EQ(Publish("folder-path-forward", "\"folderPath\":\"/srv/saved/20261217\""), 1);
  ASSERT_EQ(Publish("auth-response-interface-open"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, kSocketWaitMs));
  EXPECT_EQ(order, (QStringList{"show0", "client", "/srv/saved/20261217", "settings"}));

  // Addresses: only what a device page or a web address may be is opened.
  const struct {
    const char* topic;
    const char* fields;
    const char* opened;  // "" for nothing
  } cases[] = {
      {"device-forward", "\"ip\":\"127.0.0.10\",\"port\":8443", "https://127.0.0.10:8443"},
      {"device-forward", "\"ip\":\"127.0.0.10\"", "https://127.0.0.10"},
      {"device-forward", "\"ip\":\"cam-1.example.lan\",\"port\":443", "https://cam-1.example.lan:443"},
      {"device-forward", "\"ip\":\"127.0.0.10\",\"port\":0", ""},
      {"device-forward", "\"ip\":\"127.0.0.10\",\"port\":70000", ""},
      {"device-forward", "\"ip\":\"999.1.1.1\"", ""},
      {"device-forward", "\"ip\":\"a b;c\"", ""},
      {"device-forward", "\"ip\":\"evil.example/path?x=\"", ""},
      {"url-forward", "\"url\":\"https://example.com/help?a=1\"", "https://example.com/help?a=1"},
      {"url-forward", "\"url\":\"http://127.0.0.1:3000/\"", "http://127.0.0.1:3000/"},
      {"url-forward", "\"url\":\"file:///etc/passwd\"", ""},
      {"url-forward", "\"url\":\"javascript:alert(1)\"", ""},
  };
  for (const auto& c : cases) {
    urls_.urls.clear();
    ASSERT_EQ(Publish(c.topic, c.fields), 1);
    // A marker behind each case: once it is through, the case was handled.
    QStringList opened;
    ASSERT_TRUE(kit::OpenedBeforeMarker(&server_, urls_.urls, kSocketWaitMs, &opened)) << c.topic << " " << c.fields;
    EXPECT_EQ(opened, c.opened[0] ? QStringList{c.opened} : QStringList()) << c.topic << " " << c.fields;
  }
}

TEST_F(StatusSocketTest, ReconnectsAfterTheServerClosesAndHandlesEachTopicOnce) {
  link_->setVmsId(kSocketVms);
  ASSERT_TRUE(Receiving());
  QSignalSpy settings(link_.get(), &WebSocketConnectWidget::signalOpenSetting);
  for (const char* how : {"{\"code\":1001}", "{\"abort\":true}"}) {
    server_.ClearCalls();
    ASSERT_EQ(server_.Control("POST", "/status/close", how), "{\"closed\":1,\"errorCode\":0}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Upgrades() == 1; }, kSocketWaitMs)) << how;
    ASSERT_TRUE(Receiving()) << how;
    EXPECT_EQ(Frames().size(), 6u) << how;  // a new connect and five subscriptions
  }
  QSignalSpy marker(link_.get(), &WebSocketConnectWidget::signalShowClient);
  ASSERT_EQ(Publish("auth-response-interface-open"), 1);
  ASSERT_EQ(Publish("interface-start-up"), 1);  // once this is through, the first was handled
  ASSERT_TRUE(QTest::qWaitFor([&] { return marker.count() == 1; }, kSocketWaitMs));
  EXPECT_EQ(settings.count(), 1);
}

TEST_F(StatusSocketTest, RefusalsLeaveTheLinkWhereItIs) {
  // A server reply {"errorCode":0} behind the refusals shows where they
  // left the link: a refused connect still waits for its answer, refused
  // subscriptions still wait for theirs.
  const struct {
    const char* mode;
    size_t frames;     // what the tool sent before the marker
    int stateAfter;    // after the marker
    size_t framesAfter;
  } cases[] = {
      {"refuse-connect", 1, WebSocketConnectWidget::kSubscribed, 6},
      {"refuse-subscribe", 6, WebSocketConnectWidget::kReceiving, 6},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Mode(c.mode));
    link_->logOut();  // the next id opens a new connection
    ASSERT_TRUE(QTest::qWaitFor([&] { return client_->socket()->state() == QAbstractSocket::UnconnectedState; },
                                kSocketWaitMs));
    server_.ClearCalls();
    link_->setVmsId(kSocketVms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frames().size() == c.frames; }, kSocketWaitMs)) << c.mode;
    // Every refusal is out before the marker (one connection, in order).
    server_.Control("POST", "/status/send", "{\"text\":\"{\\\"errorCode\\\":0}\"}");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return link_->linkState() == c.stateAfter && Frames().size() == c.framesAfter; }, kSocketWaitMs))
        << c.mode << " state " << link_->linkState() << " frames " << Frames().size();
  }
  // Text that is not JSON, or no topic: nothing.
  ASSERT_TRUE(Mode("normal"));
  link_->logOut();
  ASSERT_TRUE(QTest::qWaitFor([&] { return client_->socket()->state() == QAbstractSocket::UnconnectedState; },
                              kSocketWaitMs));
  link_->setVmsId(kSocketVms);
  ASSERT_TRUE(Receiving());
  QSignalSpy show(link_.get(), &WebSocketConnectWidget::signalShowCEF);
  server_.Control("POST", "/status/send", "{\"text\":\"not json\"}");
  server_.Control("POST", "/status/send", "{\"text\":\"{\\\"topic\\\":null}\"}");
  ASSERT_EQ(Publish("interface-start-up"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return show.count() == 1; }, kSocketWaitMs));
}

TEST_F(StatusSocketTest, AServerWithAnotherCertificateIsRefused) {
  kit::TestCert other = kit::TestPki::Shared().MakeSelfSigned("localhost", {"IP:127.0.0.1", "DNS:localhost"});
  kit::TempDir dir("orvex-status-");
  const std::string otherFile = dir.Path() + "/other.crt";
  FILE* f = fopen(otherFile.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(other.certPem.c_str(), f);
  fclose(f);
  client_->setTrustedCertificateFile(QString::fromStdString(otherFile));
  QSignalSpy errors(client_->socket(), &QWebSocket::sslErrors);
  link_->setVmsId(kSocketVms);
  // Refused at every try, and tried again with growing pauses.
  ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() >= 3; }, kSocketWaitMs));
  EXPECT_EQ(link_->linkState(), WebSocketConnectWidget::kOpening);
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(Upgrades(), 0);
  EXPECT_GT(link_->nextReconnectDelay(), 20);

  // The right one: it connects.
  client_->setTrustedCertificateFile(QString());
  ASSERT_TRUE(Receiving());
}

TEST(StatusSocketTexts, CookiesAndAddresses) {
  EXPECT_TRUE(IPCWebSocketClinet::CookiesOf("306").isEmpty());
  EXPECT_TRUE(IPCWebSocketClinet::CookiesOf("a=b=c").isEmpty());
  ASSERT_EQ(IPCWebSocketClinet::CookiesOf("name=value").size(), 1);
  EXPECT_EQ(IPCWebSocketClinet::CookiesOf("name=value")[0].name(), QByteArray("name"));
  EXPECT_EQ(WebSocketConnectWidget::SocketAddress(8100, "v1").toStdString(),
            "wss://127.0.0.1:8100/api/app/vms/v1/ws/status");
}

}  // namespace
