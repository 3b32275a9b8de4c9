#include "shell/links/ipc_web_socket_client.h"

#include <QDebug>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QWebSocket>

#include "shell/links/local_link_settings.h"
#include "vms-libs/util/qzwlog.h"

IPCWebSocketClinet::IPCWebSocketClinet()
    : socketObject(new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr)) {
  socketObject->setProxy(QNetworkProxy::NoProxy);
}

IPCWebSocketClinet::~IPCWebSocketClinet() {
  // Its pending events belong to it; deleteLater lets them go with it.
  socketObject->deleteLater();
}

QList<QNetworkCookie> IPCWebSocketClinet::CookiesOf(const QString& cookie) {
  QList<QNetworkCookie> list;
  const QStringList parts = cookie.split(QLatin1Char('='));
  if (parts.size() == 2) list.append(QNetworkCookie(parts[0].toLocal8Bit(), parts[1].toLocal8Bit()));
  return list;
}

void IPCWebSocketClinet::applyTls() {
  QSslConfiguration tls = socketObject->sslConfiguration();
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  const QString path = certFile.isEmpty() ? LocalServerCertFile() : certFile;
  QList<QSslCertificate> trusted;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QList<QSslCertificate> all = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (!all.isEmpty() && !all.first().isNull()) trusted.append(all.first());
  }
  if (trusted.isEmpty()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "WebSocket::no server certificate yet\n");
  }
  // Exactly this one (or none, which fails every handshake): the system's
  // authorities have no say over the local server.
  tls.setCaCertificates(trusted);
  socketObject->setSslConfiguration(tls);
}

void IPCWebSocketClinet::openKept() {
  applyTls();
  QNetworkRequest request(url);
  const QList<QNetworkCookie> cookies = CookiesOf(cookieText);
  if (!cookies.isEmpty()) request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
  socketObject->open(request);
}

void IPCWebSocketClinet::open(const QString& address, const QString& cookie) {
  url = QUrl(address);
  cookieText = cookie;
  openKept();
}

void IPCWebSocketClinet::reopen() {
  qDebug() << "websocket reconnected";
  socketObject->abort();
  openKept();
}

void IPCWebSocketClinet::close() {
  socketObject->close(QWebSocketProtocol::CloseCodeNormal, QString());
  connected = false;
}

void IPCWebSocketClinet::setConnected(bool value) {
  connected = value;
  if (!value) return;
  qDebug() << "connect successful";
  if (!textLinked) {
    connect(socketObject, &QWebSocket::textMessageReceived, this, &IPCWebSocketClinet::slotRecvTextMsg,
            Qt::UniqueConnection);
    textLinked = true;
  }
}

void IPCWebSocketClinet::slotRecvTextMsg(QString message) { emit signalRecvTextMsg(message); }
