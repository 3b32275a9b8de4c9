// The status socket's frames as the link reads them, without a server: the
// connect and subscribe answers whose "errorCode" is any JSON number, and
// device-forward ports of any size. A number beyond the range of the
// integer it becomes is refused, never converted first.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QUrl>

#include "shell/links/ipc_web_socket_client.h"
#include "shell/links/page_link_message.h"
#include "shell/links/status_socket_message.h"
#include "shell/links/web_socket_connect_widget.h"
#include "tests/shell/links/local_server_link.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/links/status_socket_frames_test.h"

namespace {

class StatusSocketFramesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void SetUp() override { kit::CatchDesktopUrls(&urls_); }
  void TearDown() override { kit::ReleaseDesktopUrls(); }

  FrameUrlCatcher urls_;
  IPCWebSocketClinet client_;
};

TEST_F(StatusSocketFramesTest, AnswersWithAnyErrorCodeMoveTheLinkOnlyOnZero) {
  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {
      {"{\"errorCode\":0}", true},
      {"{}", true},
      {"{\"errorCode\":\"7\"}", true},  // not a number: counts as none
      {"{\"errorCode\":-0.0}", true},
      {"{\"errorCode\":-1}", false},
      {"{\"errorCode\":0.5}", false},
      {"{\"errorCode\":2147483648}", false},
      {"{\"errorCode\":-2147483649}", false},
      {"{\"errorCode\":4294967296}", false},
      {"{\"errorCode\":1e300}", false},
      {"{\"errorCode\":-1e300}", false},
      {"[0]", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    WebSocketConnectWidget link(&client_);
    link.slotConnected();  // the connect message is out
    ASSERT_EQ(link.linkState(), WebSocketConnectWidget::kConnectSent);
    link.slotRecvTextMsg(QString::fromUtf8(c.answer));
    EXPECT_EQ(link.linkState(), c.accepted ? WebSocketConnectWidget::kSubscribed : WebSocketConnectWidget::kConnectSent)
        << c.answer;
    if (c.accepted) {
      link.slotRecvTextMsg(QString::fromUtf8(c.answer));
      EXPECT_EQ(link.linkState(), WebSocketConnectWidget::kReceiving) << c.answer;
    }
  }
}

TEST_F(StatusSocketFramesTest, DevicePortsOfAnySizeAreRangeCheckedFirst) {
  const struct {
    const char* port;  // the JSON text of "port", "" for none
    const char* opened;
  } cases[] = {
      {"8443", "https://127.0.0.10:8443"},
      {"", "https://127.0.0.10"},
      {"null", "https://127.0.0.10"},
      {"-1", "https://127.0.0.10"},
      {"65535", "https://127.0.0.10:65535"},
      {"65536", ""},
      {"0", ""},
      {"443.5", ""},
      {"\"443\"", ""},
      {"9223372036854775807", ""},
      {"9.3e18", ""},
      {"1e19", ""},
      {"-1e19", ""},
      {"1e300", ""},
      {"-1e300", ""},
  };
  for (const auto& c : cases) {
    WebSocketConnectWidget link(&client_);
    link.slotConnected();
    link.slotRecvTextMsg("{}");
    link.slotRecvTextMsg("{}");
    ASSERT_EQ(link.linkState(), WebSocketConnectWidget::kReceiving);
    urls_.urls.clear();
    QString frame = "{\"topic\":\"/topic/vms/v/device-forward\",\"ip\":\"127.0.0.10\"";
    if (c.port[0] != '\0') frame += QString(",\"port\":") + c.port;
    link.slotRecvTextMsg(frame + "}");
    QStringList opened;
    for (const QUrl& u : urls_.urls) opened << u.toString();
    EXPECT_EQ(opened, c.opened[0] ? QStringList{c.opened} : QStringList()) << c.port;
  }
}

// The same reading as pure functions (what the fuzz target drives).
TEST(StatusSocketMessage, TopicsPortsAndAnswers) {
  EXPECT_EQ(StatusDevicePort(QJsonValue()), -1);
  EXPECT_EQ(StatusDevicePort(QJsonValue(QJsonValue::Undefined)), -1);
  EXPECT_EQ(StatusDevicePort(QJsonValue(443.0)), 443);
  EXPECT_EQ(StatusDevicePort(QJsonValue(1e19)), 0);
  EXPECT_EQ(StatusDevicePort(QJsonValue(-1e19)), 0);
  EXPECT_EQ(StatusDevicePort(QJsonValue(QStringLiteral("443"))), 0);
  EXPECT_FALSE(StatusAnswerAccepted("{\"errorCode\":1e10}"));
  EXPECT_TRUE(StatusAnswerAccepted("{\"errorCode\":0}"));
  QJsonObject folder{{"topic", "/topic/vms/v/folder-path-forward"}, {"folderPath", "/srv/saved"}};
  StatusTopic t = StatusTopicOf(folder);
  EXPECT_EQ(t.kind, StatusTopic::kOpenFolder);
  EXPECT_EQ(t.folder, "/srv/saved");
  QJsonObject url{{"topic", "/topic/vms/v/url-forward"}, {"url", "file:///etc/passwd"}};
  EXPECT_EQ(StatusTopicOf(url).kind, StatusTopic::kRefusedWebAddress);
  EXPECT_EQ(StatusTopicOf(QJsonObject{{"topic", "other"}}).kind, StatusTopic::kNone);
  EXPECT_EQ(StatusTopicOf(QJsonObject{}).kind, StatusTopic::kNone);
}

// A frame that names one member twice is refused before Qt reads it (Qt 5
// loses the memory of a replaced object or array value), also when the
// names differ only in their escapes; one name in two objects is fine.
TEST(StatusSocketMessage, FramesThatRepeatANameAreRefused) {
  struct Case {
    const char* frame;
    bool parsed;
  } cases[] = {
      {"{\"topic\":\"t\",\"port\":{\"a\":1},\"port\":3}", false},
      {"{\"port\":[1],\"port\":3}", false},
      {"{\"port\":3,\"port\":3}", false},
      {"{\"port\":3,\"p\\u006frt\":3}", false},
      {"{\"a\":{\"x\":1,\"x\":2}}", false},
      {"{\"a\":[{\"x\":1},{\"x\":2}],\"x\":{\"x\":3}}", true},
      {"{\"a\":\"\\\"b\\\"\",\"b\":1}", true},
      {"{\"port\":3,\"Port\":3}", true},
  };
  for (const Case& c : cases) {
    QJsonObject m;
    EXPECT_EQ(c.parsed, StatusParseObject(QString::fromUtf8(c.frame), &m)) << c.frame;
  }
  // The page link reads its messages the same way.
  EXPECT_EQ(PageLinkMessage::kDownloadFile,
            PageLinkMessageOf("{\"message\":\"downloadFile\",\"data\":{\"isCompleted\":true}}").kind);
  EXPECT_EQ(PageLinkMessage::kNone,
            PageLinkMessageOf("{\"message\":\"downloadFile\",\"data\":{\"isCompleted\":true},\"data\":{}}").kind);
}

// A device address is the whole text: nothing may follow it, not even a
// final line feed, and a page without a host is never opened.
TEST(StatusSocketMessage, DeviceAddressesAreWholeTexts) {
  struct Case {
    const char* ip;
    const char* page;  // "" when refused
  } cases[] = {
      {"19.18.0.9", "https://19.18.0.9:3"},
      {"cam.example", "https://cam.example:3"},
      {"19.18.0.9\n", ""},
      {"cam.example\n", ""},
      {"cam\n.example", ""},
      {"19.18.0.9\r\n", ""},
      {"\n19.18.0.9", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    QJsonObject m{{"topic", "/topic/vms/v/device-forward"}, {"ip", QString::fromUtf8(c.ip)}, {"port", 3}};
    const StatusTopic t = StatusTopicOf(m);
    const QString page = QString::fromUtf8(c.page);
    EXPECT_EQ(t.kind, page.isEmpty() ? StatusTopic::kRefusedDevicePage : StatusTopic::kDevicePage) << c.ip;
    EXPECT_EQ(t.url.toString(), page) << c.ip;
    QUrl direct = StatusDevicePageUrl(QString::fromUtf8(c.ip), 3);
    EXPECT_EQ(direct.isValid(), !page.isEmpty()) << c.ip;
    if (direct.isValid()) {
      EXPECT_FALSE(direct.host().isEmpty()) << c.ip;
    }
  }
}

}  // namespace
