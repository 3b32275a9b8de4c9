/*
 * Drives the status-socket handshake as a small state machine fed by the socket's signals.
 * slotConnected sends the connect message, slotRecvTextMsg moves from its answer to the
 * subscriptions and on to topic messages, and actOnTopic turns each topic into an opened address
 * or a signal. state says how the next text is to be read, so it is set before the message that
 * asks for that text goes out. loggedOut and reconnectTimer together decide whether a lost
 * connection is opened again.
 */
#include "shell/links/web_socket_connect_widget.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QWebSocket>

#include "shell/links/ipc_web_socket_client.h"
#include "shell/links/local_link_settings.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/links/status_socket_message.h"
#include "vms-libs/util/qzwlog.h"

const char* const WebSocketConnectWidget::kTopicNames[5] = {
    "device-forward", "interface-start-up", "url-forward", "folder-path-forward", "auth-response-interface-open"};

namespace {

// format needs exactly one %s. The UTF-8 temporary lives until the call ends, so the pointer stays
// valid while the line is written.
void Log(const char* format, const QString& text) {
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, format, LocalLinkMasked(text).toUtf8().constData());
}

}  // namespace

// Both pointers come from pushClient and are used without a check, so the client must outlive this
// widget.
WebSocketConnectWidget::WebSocketConnectWidget(IPCWebSocketClinet* pushClient, QWidget* parent)
    : QWidget(parent), socket(pushClient->socket()), client(pushClient) {
  // Qt needs the type registered before a queued connection can carry it as a signal argument.
  qRegisterMetaType<DeviceInfo>("DeviceInfo");
  connect(client, &IPCWebSocketClinet::signalRecvTextMsg, this, &WebSocketConnectWidget::slotRecvTextMsg);
  connect(socket, &QWebSocket::connected, this, &WebSocketConnectWidget::slotConnected);
  connect(socket, &QWebSocket::disconnected, this, &WebSocketConnectWidget::slotDisconnected);
  // QWebSocket::error is both a getter and a signal; the overload picks the signal.
  connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
          &WebSocketConnectWidget::slotError);
  reconnectTimer.setSingleShot(true);
  connect(&reconnectTimer, &QTimer::timeout, this, &WebSocketConnectWidget::reconnectNow);
  hide();  // nothing to show; it must not cover the window's own widgets
}

void WebSocketConnectWidget::setState(int next) { state = next; }

// A maximum below the first pause is raised to it: (400, 100) gives 400 and 400. The current pause
// starts over as well, but a timer already running keeps its old time.
void WebSocketConnectWidget::setReconnectDelays(int firstMs, int maxMs) {
  firstDelayMs = firstMs;
  maxDelayMs = maxMs < firstMs ? firstMs : maxMs;
  reconnectDelayMs = firstDelayMs;
}

QString WebSocketConnectWidget::SocketAddress(int port, const QString& id) {
  return QStringLiteral("wss://127.0.0.1:") + QString::number(port) + QStringLiteral("/api/app/vms/") + id +
         QStringLiteral("/ws/status");
}

QString WebSocketConnectWidget::ConnectText(const QString& token) {
  QJsonObject data{{QStringLiteral("csrfToken"), token}};
  QJsonObject m{{QStringLiteral("method"), QStringLiteral("connect")}, {QStringLiteral("data"), data}};
  return QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact));
}

// Id "7" and "url-forward" give the topic /topic/vms/7/url-forward.
QString WebSocketConnectWidget::SubscribeText(const QString& id, const QString& topicName) {
  QJsonObject m{{QStringLiteral("method"), QStringLiteral("subscribe")},
                {QStringLiteral("topic"), QStringLiteral("/topic/vms/") + id + QLatin1Char('/') + topicName}};
  return QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact));
}

QUrl WebSocketConnectWidget::DevicePageUrl(const QString& ip, int64_t port) { return StatusDevicePageUrl(ip, port); }

QUrl WebSocketConnectWidget::WebAddress(const QString& text) { return StatusWebAddress(text); }

void WebSocketConnectWidget::setVmsId(const QByteArray& id) {
  const QString next = QString::fromLocal8Bit(id);
  if (next == vmsId) return;
  // Set before close(), so that a disconnect caused by the close does not start the reconnect
  // timer; connectServer clears it again for the new id.
  loggedOut = true;
  reconnectTimer.stop();
  client->close();
  vmsId = next;
  connectServer();
}

void WebSocketConnectWidget::connectServer() {
  loggedOut = false;
  if (client->isConnected()) return;
  setState(kOpening);
  const QString address = SocketAddress(ShellGlobalsRecord()->serverPort(), vmsId);
  client->open(address, ShellLocalLinkSettings().token);
  Log("WebSocket::Connect to %s\n", address);
}

// Clearing the id matters: setVmsId returns early on an equal id, so without it logging in again
// with the same id would open nothing.
void WebSocketConnectWidget::logOut() {
  loggedOut = true;
  reconnectTimer.stop();
  client->close();
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "WebSocket::Log out, Close socket\n");
  vmsId.clear();
}

void WebSocketConnectWidget::send(const QString& text) { socket->sendTextMessage(text); }

void WebSocketConnectWidget::sendMessage(const QString& text) {
  if (!client->isConnected()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "WebSocket::It is not connected\n");
    return;
  }
  Log("WebSocket::send message:%s\n", text);
  send(text);
}

// The log line is a fixed text because the message itself holds the token.
void WebSocketConnectWidget::slotConnected() {
  client->setConnected(true);
  setState(kConnectSent);
  send(ConnectText(ShellLocalLinkSettings().token));
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "WebSocket::Send connect Message\n");
}

void WebSocketConnectWidget::slotDisconnected() {
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "WebSocket::disconnected\n");
  // The end of a socket that a new open has already replaced (another VMS
  // id) must not tear the new one down.
  if (socket->state() != QAbstractSocket::UnconnectedState) return;
  client->setConnected(false);
  setState(kOpening);
  // A disconnect reported again during the pause neither restarts the timer nor doubles the delay
  // a second time.
  if (loggedOut || reconnectTimer.isActive()) return;
  // Not at once: a server that is not up yet, or refuses, is asked again
  // less and less often instead of in a tight loop.
  reconnectTimer.start(reconnectDelayMs);
  // The doubled value is for the next loss. With the defaults the pauses run 250, 500, 1000, 2000,
  // 4000 and then 5000, since 8000 is over the maximum.
  reconnectDelayMs = reconnectDelayMs * 2 > maxDelayMs ? maxDelayMs : reconnectDelayMs * 2;
}

void WebSocketConnectWidget::reconnectNow() {
  // Logged out meanwhile, or a new open (another VMS id) already under way.
  if (loggedOut || socket->state() != QAbstractSocket::UnconnectedState) return;
  client->reopen();
}

// Logs and nothing more; the retry is started by slotDisconnected.
void WebSocketConnectWidget::slotError(QAbstractSocket::SocketError) {
  Log("WebSocket::Error: %s\n", socket->errorString());
}

void WebSocketConnectWidget::slotRecvTextMsg(QString sMessage) {
  QJsonObject m;
  switch (state) {
    case kConnectSent:
      // A refused answer leaves the state as it is, so no subscription is sent and a later
      // accepted answer can still move the link on.
      if (!StatusAnswerAccepted(sMessage)) return;
      setState(kSubscribed);
      // Reset here and not in slotConnected, so a server that takes the socket but drops it before
      // accepting the connect message is still asked at growing intervals.
      reconnectDelayMs = firstDelayMs;
      for (const char* name : kTopicNames) send(SubscribeText(vmsId, QString::fromLatin1(name)));
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "WebSocket::Send topic Message\n");
      return;
    case kSubscribed:
      // One accepted answer is enough for all five subscriptions. The answers to the others arrive
      // in kReceiving, where a message without a topic comes out as kNone and does nothing.
      if (!StatusAnswerAccepted(sMessage)) return;
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "WebSocket::Success Connected\n");
      setState(kReceiving);
      return;
    case kReceiving:
      Log("WebSocket::Receive Messages %s\n", sMessage);
      if (StatusParseObject(sMessage, &m)) actOnTopic(m);
      return;
    default:
      return;
  }
}

// The URL was already checked when the message was parsed, so the opening kinds use it as it is.
// The refused kinds log a fixed text without the address.
void WebSocketConnectWidget::actOnTopic(const QJsonObject& m) {
  const StatusTopic topic = StatusTopicOf(m);
  switch (topic.kind) {
    case StatusTopic::kDevicePage:
    case StatusTopic::kWebAddress:
      QDesktopServices::openUrl(topic.url);
      return;
    case StatusTopic::kRefusedDevicePage:
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "WebSocket::device address refused\n");
      return;
    case StatusTopic::kRefusedWebAddress:
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "WebSocket::address refused (http and https only)\n");
      return;
    case StatusTopic::kInterfaceStarted:
      emit signalShowCEF(0);
      emit signalShowClient();
      return;
    case StatusTopic::kOpenFolder:
      emit signalOpenFolder(topic.folder);
      return;
    case StatusTopic::kOpenSettings:
      emit signalOpenSetting();
      return;
    case StatusTopic::kNone:
      return;
  }
}
