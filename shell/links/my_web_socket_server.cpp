#include "shell/links/my_web_socket_server.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include "shell/links/local_link_settings.h"
#include "shell/links/local_server_probe.h"
#include "shell/links/page_link_message.h"
#include "shell/startup/shell_globals_qt.h"
#include "vms-libs/util/qzwlog.h"

const char MyWebSocketServer::kHostStartOrigin[] = "webframehost://start";

namespace {

// The link generation a page connected in, kept on its socket.
const char kGenerationProperty[] = "linkGeneration";

quint32 PageGeneration(const QWebSocket* socket) { return socket->property(kGenerationProperty).toUInt(); }

}  // namespace

MyWebSocketServer::MyWebSocketServer(QWidget* parent, quint16 port, const PageLinkTimings& linkTimings)
    : timings(linkTimings), probeDelayMs(linkTimings.probeRetryFirstMs) {
  setParent(parent);
  hide();  // nothing to show; it must not cover the window's own widgets
  webSocketServer = new QWebSocketServer(QStringLiteral("My Server"), QWebSocketServer::NonSecureMode, this);
  connect(webSocketServer, &QWebSocketServer::newConnection, this, &MyWebSocketServer::onNewConnection);
  // Browsers send the page's origin; only the local web application and the
  // host's start page may drive the tool.
  connect(webSocketServer, &QWebSocketServer::originAuthenticationRequired, this,
          [](QWebSocketCorsAuthenticator* check) {
            const bool allowed = IsAllowedOrigin(check->origin(), ShellGlobalsRecord()->serverPort());
            if (!allowed) QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "page link refused a page of another origin\n");
            check->setAllowed(allowed);
          });
  closing = false;
  restartRequested = false;
  if (!webSocketServer->listen(QHostAddress(QHostAddress::LocalHost), port)) {
    showToast(QStringLiteral("Failed to start QWebServer on port %1, please close the port and restart again.")
                  .arg(port),
              3000);
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Failed to start QWebServer \n");
  } else {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "QWebServer started on port\n");
  }
  networkManager = new LocalServerProbe(this);
  connect(networkManager, &LocalServerProbe::finished, this, &MyWebSocketServer::slotNetworkGetBack);
  serverAnswered = false;
  pageLost = false;
  probeRetryTimer.setSingleShot(true);
  connect(&probeRetryTimer, &QTimer::timeout, this, &MyWebSocketServer::sendProbe);
  connect(&cefCheckTimer, &QTimer::timeout, this, &MyWebSocketServer::slotCheckCefIsAlive);
  cefCheckTimer.start(timings.cefCheckMs);
  connect(&serverCheckTimer, &QTimer::timeout, this, &MyWebSocketServer::slotCheckServerIsAlive);
  serverCheckTimer.start(timings.serverCheckMs);
}

MyWebSocketServer::~MyWebSocketServer() {
  qDebug() << "~WebSocketServer";
  webSocketServer->close();
  delete webSocketServer;
  webSocketServer = nullptr;
}

int MyWebSocketServer::isPortUsed(quint16 port) {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::Any, port)) return 1;
  probe.close();
  return 0;
}

QString MyWebSocketServer::PageMessageText(const QString& name, const QString& data) {
  return QStringLiteral("{\"message\":\"%1\", \"data\":%2}")
      .arg(name, data.isEmpty() ? QStringLiteral("\"\"") : data);
}

bool MyWebSocketServer::IsAllowedOrigin(const QString& origin, int serverPort) {
  if (origin.isEmpty()) return true;  // not a browser page: a local program
  const QString port = QString::number(serverPort);
  return origin == QLatin1String(kHostStartOrigin) || origin == QStringLiteral("https://localhost:") + port ||
         origin == QStringLiteral("https://127.0.0.1:") + port;
}

bool MyWebSocketServer::isListening() const { return webSocketServer->isListening(); }

void MyWebSocketServer::HoldConnections(bool hold) {
  if (hold) {
    webSocketServer->pauseAccepting();
  } else {
    webSocketServer->resumeAccepting();
  }
}

quint16 MyWebSocketServer::listenPort() const { return webSocketServer->serverPort(); }

void MyWebSocketServer::onNewConnection() {
  QWebSocket* socket = webSocketServer->nextPendingConnection();
  if (socket == nullptr) return;
  pageLost = false;
  if (!socket->peerAddress().isLoopback()) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // A page still here from before a restart is the host being stopped,
  // whose end has not come through yet: the new host's page takes its
  // place.
  for (QWebSocket* old : QList<QWebSocket*>(clients)) {
    if (PageGeneration(old) == linkGeneration) continue;
    clients.removeAll(old);
    old->disconnect(this);
    old->abort();
    old->deleteLater();
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "page of the link before the restart dropped\n");
  }
  if (!clients.isEmpty()) {
    // Closed after the text is out (a socket deleted at once could drop
    // it), and dropped for good when the page does not answer the close.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(5000, socket, &QWebSocket::abort);
    socket->sendTextMessage(PageMessageText(QStringLiteral("close"), QString()));
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    return;
  }
  socket->setProperty(kGenerationProperty, linkGeneration);
  connect(socket, &QWebSocket::textMessageReceived, this, &MyWebSocketServer::processTextMessage);
  connect(socket, &QWebSocket::disconnected, this, &MyWebSocketServer::socketDisconnected);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "Client connected:%s \n",
         socket->peerAddress().toString().toUtf8().constData());
  clients.append(socket);
  if (!probeInFlight && !probeRetryTimer.isActive()) {
    probeDelayMs = timings.probeRetryFirstMs;
    sendProbe();
  }
}

void MyWebSocketServer::sendProbe() {
  probeInFlight = true;
  networkManager->get((quint16)ShellGlobalsRecord()->serverPort(),
                      QStringLiteral("/api/v1/vms/") + ShellLocalLinkSettings().token +
                          QStringLiteral("/users/current"),
                      linkGeneration);
}

void MyWebSocketServer::probeLater() {
  probeRetryTimer.start(probeDelayMs);
  probeDelayMs = probeDelayMs * 2 > timings.probeRetryMaxMs ? timings.probeRetryMaxMs : probeDelayMs * 2;
}

void MyWebSocketServer::slotNetworkGetBack(quint32 generation, QByteArray body) {
  probeInFlight = false;
  if (generation != linkGeneration) {
    // Asked before the page's restart: the server that answered is the one
    // being stopped. The restart ends only with the new server's answer.
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "probe answer from before the restart ignored\n");
    if (!clients.isEmpty()) {
      probeDelayMs = timings.probeRetryFirstMs;
      sendProbe();
    }
    return;
  }
  const int zero = body.indexOf('\0');
  if (zero >= 0) body.truncate(zero);
  if (!body.isEmpty()) {
    restartRequested = false;
    serverAnswered = true;
    serverCheckTimer.stop();
    probeDelayMs = timings.probeRetryFirstMs;
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "connect server successful \n");
    emit signalReLoadWeb();
    return;
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "try to connect server \n");
  probeLater();
}

void MyWebSocketServer::processTextMessage(QString strMessage) {
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "receive message: %s\n", strMessage.toUtf8().constData());
  const PageLinkMessage message = PageLinkMessageOf(strMessage);
  if (message.kind == PageLinkMessage::kDownloadFile && message.completed) {
    emit signalDownloadSuccess();
  } else if (message.kind == PageLinkMessage::kRestartServer) {
    restartServerAsked();
  }
}

void MyWebSocketServer::restartServerAsked() {
  // A page that asks again and again must not keep both processes
  // restarting: one request per gap is taken.
  if (lastRestart.isValid() && lastRestart.elapsed() < timings.restartGapMs) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "restart request ignored (one is under way)\n");
    return;
  }
  lastRestart.start();
  restartRequested = true;
  // A new generation: the probe out asked the server that is now stopped,
  // and the page connected now belongs to the host that is now stopped.
  ++linkGeneration;
  networkManager->cancel();
  probeInFlight = false;
  probeRetryTimer.stop();
  probeDelayMs = timings.probeRetryFirstMs;
  // The new host gets a whole period to connect its page.
  cefCheckTimer.start(timings.cefCheckMs);
  emit signalShowCEF(1);
  emit signalRestartServer();
  emit signalRestartCEF();
}

void MyWebSocketServer::socketDisconnected() {
  QWebSocket* socket = qobject_cast<QWebSocket*>(sender());
  if (socket == nullptr) return;
  clients.removeAll(socket);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "Client disconnected: %s \n",
         socket->peerAddress().toString().toUtf8().constData());
  socket->deleteLater();
  // The page of a host stopped by a restart: not a lost page, whether or
  // not the new server has answered by now.
  if (restartRequested || PageGeneration(socket) != linkGeneration) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "restart server\n");
    return;
  }
  if (closing) return;
  pageLost = true;
  emit signalShowCEF(1);
  emit signalRestartCEF();
}

void MyWebSocketServer::slotCheckCefIsAlive() {
  if (clients.isEmpty() && !pageLost) {
    emit signalShowCEF(1);
    emit signalRestartCEF();
  }
}

void MyWebSocketServer::slotCheckServerIsAlive() {
  if (!serverAnswered) emit signalStartServerFailed();
}

void MyWebSocketServer::SendToWebPage(const QString& name, const QString& data) {
  if (name == QLatin1String("close")) closing = true;
  if (clients.isEmpty()) return;
  clients.first()->sendTextMessage(PageMessageText(name, data));
  // Kept after "close" itself: the page ends the link on it, and that end
  // is the tool quitting, not a host to restart.
  if (name != QLatin1String("close")) closing = false;
}
