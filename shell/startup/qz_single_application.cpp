#include "shell/startup/qz_single_application.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <QWidget>

#include "platform/plat_runtime_dir.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_sysinfo.h"

QZSingleApplication::QZSingleApplication(int& argc, char** argv)
    : QApplication(argc, argv), serverName(QString::fromUtf8(SHELL_INSTANCE_SERVER_NAME)) {
  initLocalConnection(argc > 1 ? argv[1] : nullptr);
}

QString QZSingleApplication::socketPath(const QString& name) {
  char folder[4096];
  if (PlatRuntimeDir(folder, sizeof(folder)) != 0) return QString();
  return QString::fromUtf8(folder) + QLatin1Char('/') + name;
}

void QZSingleApplication::initLocalConnection(const char* argument) {
  running = false;
  if (NamedMutexExists(SHELL_INSTANCE_MUTEX_NAME) == 0) {
    newLocalServer();
    return;
  }
  running = true;
  QString path = socketPath(serverName);
  if (path.isEmpty()) return;
  QLocalSocket socket;
  socket.connectToServer(path, QIODevice::ReadWrite);
  // A copy that does not answer in time gets nothing; this one still ends
  // (or warns) as a later copy.
  if (!socket.waitForConnected(SHELL_HANDOVER_CONNECT_MS)) return;
  QTextStream out(&socket);
  out.setCodec("UTF-8");
  out << QString::fromUtf8(argument != nullptr ? argument : "");
  out.flush();
  socket.flush();
  socket.waitForBytesWritten(SHELL_HANDOVER_WRITE_MS);
}

void QZSingleApplication::newLocalServer() {
  localServer = new QLocalServer(this);
  connect(localServer, &QLocalServer::newConnection, this, &QZSingleApplication::_newLocalConnection);
  // Only this user may connect: the socket file gets mode 0600 in a folder
  // no one else can enter.
  localServer->setSocketOptions(QLocalServer::UserAccessOption);
  QString path = socketPath(serverName);
  if (path.isEmpty()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "QZSingleApplication:: no private run-time folder for the socket\n");
    return;
  }
  if (localServer->listen(path)) return;
  if (localServer->serverError() == QAbstractSocket::AddressInUseError) {
    // Left behind by a copy that crashed: the lock is ours, so the name is.
    QLocalServer::removeServer(path);
    if (localServer->listen(path)) return;
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "QZSingleApplication:: cannot listen for later copies: %s\n",
         localServer->errorString().toUtf8().constData());
}

void QZSingleApplication::_newLocalConnection() {
  QLocalSocket* socket = localServer != nullptr ? localServer->nextPendingConnection() : nullptr;
  if (socket == nullptr) return;
  // The later copy writes and closes; read until it has or a second passed.
  QElapsedTimer clock;
  clock.start();
  while (socket->state() == QLocalSocket::ConnectedState && clock.elapsed() < SHELL_HANDOVER_READ_MS) {
    socket->waitForReadyRead(static_cast<int>(SHELL_HANDOVER_READ_MS - clock.elapsed()));
  }
  QTextStream in(socket);
  in.setCodec("UTF-8");
  QString text = in.readAll();
  // The text is the later copy's argument: its length only, not its words.
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "QZSingleApplication:: hand-over from a later copy (%d characters)\n",
         static_cast<int>(text.size()));
  activateWindow();
  emit signalHandOver(text);
  delete socket;
}

void QZSingleApplication::activateWindow() {
  if (mainWindow != nullptr) BringToFront(mainWindow);
}

void QZSingleApplication::BringToFront(QWidget* window) {
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->QWidget::activateWindow();
}
