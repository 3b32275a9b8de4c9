// IPCWebSocketClinet (spelled so): the tool's socket to the local web
// server's status socket, with its TLS settings, cookie and reopening; and
// IPCAppVMSPushClientManager, which owns the one client for the process.
//
// TLS: 1.2 or later, the server verified against exactly one certificate,
// the one the local server made at its first start (read again at every
// open, since the server may make it only after the tool started); no
// other authority is trusted. A server without that certificate is
// refused at the handshake. Loopback only, so no proxy is used.
//
// Cookie: the cookie text is split at "="; exactly two parts give one
// cookie (name and value), anything else none.
// GUI thread only.
#pragma once
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

class QWebSocket;

class IPCWebSocketClinet : public QObject {
  Q_OBJECT

 public:
  IPCWebSocketClinet();
  ~IPCWebSocketClinet() override;

  // TLS settings, cookie list; keeps the address and cookie text; opens.
  void open(const QString& address, const QString& cookie);
  // Aborts the socket and opens the kept address again with the same
  // settings.
  void reopen();
  // A normal close (1000, no reason); connected false.
  void close();
  bool isConnected() const { return connected; }
  // When true, also makes sure the socket's text messages reach
  // slotRecvTextMsg exactly once.
  void setConnected(bool value);
  QWebSocket* socket() const { return socketObject; }

  // The certificate file the server is verified against; empty: the
  // installation's (LocalServerCertFile).
  void setTrustedCertificateFile(const QString& path) { certFile = path; }
  // The cookies of a cookie text.
  static QList<QNetworkCookie> CookiesOf(const QString& cookie);

 signals:
  void signalRecvTextMsg(QString message);

 public slots:
  void slotRecvTextMsg(QString message);

 private:
  void applyTls();
  void openKept();

  QWebSocket* socketObject;  // no Qt parent; deleteLater at destruction
  QUrl url;
  bool connected = false;
  QString cookieText;
  bool textLinked = false;
  QString certFile;
};

class IPCAppVMSPushClientManager : public QObject {
  Q_OBJECT

 public:
  IPCWebSocketClinet* client() { return &pushClient; }

 private:
  IPCWebSocketClinet pushClient;
};
