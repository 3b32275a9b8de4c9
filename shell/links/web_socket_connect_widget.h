// WebSocketConnectWidget: the tool's side of the local server's status
// socket protocol, over the process's one IPCWebSocketClinet. It connects
// with the local token, subscribes to the five topics and acts on each
// topic the server publishes: opens a device's web page or an address in
// the desktop browser, or tells the main window (signals) that the web
// interface started, that a folder is to be opened or that the page asked
// for the system settings. A child of the main window without content.
//
// Protocol: opening (0) -> connect sent (1) -> subscriptions sent (2) ->
// receiving topics (3). A disconnect that the tool did not cause opens the
// same address again after a pause that starts at 250 ms and doubles up to
// 5 s; the pause starts over once the server accepts a connect.
//
// Only what a device page or a web address may be is opened: an IPv4
// address or host name with a port 1-65535 (https), an http or https
// address. Log lines carry the VMS id masked. GUI thread only.
#pragma once
#include <stdint.h>

#include <QAbstractSocket>
#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class IPCWebSocketClinet;
class QWebSocket;

// A device's record as the server may push it (declared for the main
// window's connection; this link does not send it yet).
struct DeviceInfo {
  int64_t deviceId = 0;
  int64_t listType = 0;
  QString name;
  int64_t channel = 0;
  int64_t status = 0;
  int64_t flags = 0;
};
Q_DECLARE_METATYPE(DeviceInfo)

class WebSocketConnectWidget : public QWidget {
  Q_OBJECT

 public:
  enum LinkState { kOpening = 0, kConnectSent = 1, kSubscribed = 2, kReceiving = 3 };
  static const char* const kTopicNames[5];

  // client: the process's status-socket client (not owned).
  explicit WebSocketConnectWidget(IPCWebSocketClinet* client, QWidget* parent = nullptr);

  void setVmsId(const QByteArray& id);
  void connectServer();
  void logOut();
  void sendMessage(const QString& text);

  int linkState() const { return state; }
  QString currentVmsId() const { return vmsId; }
  bool isLoggedOut() const { return loggedOut; }
  // The reconnect pause: first and largest, in ms.
  void setReconnectDelays(int firstMs, int maxMs);
  int nextReconnectDelay() const { return reconnectDelayMs; }

  // The socket address for a VMS id on the server port.
  static QString SocketAddress(int port, const QString& vmsId);
  // The connect message and the subscription of one topic name.
  static QString ConnectText(const QString& token);
  static QString SubscribeText(const QString& vmsId, const QString& topicName);
  // The https address of a device page; invalid when ip is not an IPv4
  // address or host name, or port (when given, -1 for none) not 1-65535.
  static QUrl DevicePageUrl(const QString& ip, int64_t port);
  // An http or https address with a host; invalid otherwise.
  static QUrl WebAddress(const QString& text);

 signals:
  void signalUpdateDeviceInfo(DeviceInfo info);
  void signalShowCEF(int show);
  void signalShowClient();
  void signalOpenFolder(QString folder);
  void signalOpenSetting();

 public slots:
  void slotRecvTextMsg(QString sMessage);
  void slotConnected();
  void slotDisconnected();
  void slotError(QAbstractSocket::SocketError error);

 private:
  void setState(int next);
  void actOnTopic(const QJsonObject& message);
  void send(const QString& text);
  void reconnectNow();

  QWebSocket* socket;  // the client's; not owned
  int32_t state = kOpening;
  QString vmsId;
  bool loggedOut = false;
  IPCWebSocketClinet* client;
  QTimer reconnectTimer;
  int firstDelayMs = 250;
  int maxDelayMs = 5000;
  int reconnectDelayMs = 250;
};
