#include "shell/links/local_server_probe.h"

#include <QHostAddress>
#include <QNetworkProxy>

LocalServerProbe::LocalServerProbe(QObject* parent) : QObject(parent) {
  socket.setProxy(QNetworkProxy::NoProxy);
  timeout.setSingleShot(true);
  connect(&timeout, &QTimer::timeout, this, [this] { finish(QByteArray()); });
  connect(&socket, &QTcpSocket::readyRead, this, [this] { onReadable(false); });
  connect(&socket, &QTcpSocket::disconnected, this, [this] { onReadable(true); });
  connect(&socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    if (e != QAbstractSocket::RemoteHostClosedError) finish(QByteArray());
  });
}

LocalServerProbe::~LocalServerProbe() {
  // The socket is the first member and so the last to go: closing a
  // connection still out tells of its end, which must not reach a probe
  // whose timer and reply are already gone.
  busy = false;
  QObject::disconnect(&socket, nullptr, this, nullptr);
  socket.abort();
}

void LocalServerProbe::get(quint16 port, const QString& path, quint32 requestGeneration) {
  // The dropped request's socket end comes while it is aborted: not busy
  // then, so it answers nothing.
  cancel();
  reply.clear();
  busy = true;
  generation = requestGeneration;
  timeout.start(kTimeoutMs);
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  const QByteArray request = "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) +
                             "\r\nConnection: close\r\n\r\n";
  socket.write(request);  // sent once connected
}

void LocalServerProbe::cancel() {
  busy = false;
  timeout.stop();
  socket.abort();
}

void LocalServerProbe::finish(const QByteArray& body) {
  if (!busy) return;
  busy = false;
  timeout.stop();
  socket.abort();
  emit finished(generation, body);
}

void LocalServerProbe::onReadable(bool closed) {
  if (!busy) return;
  reply += socket.readAll();
  if (reply.size() > kMaxReplyBytes) {
    finish(QByteArray());
    return;
  }
  QByteArray body;
  if (BodyOf(reply, closed, &body)) {
    finish(body);
  } else if (closed) {
    finish(QByteArray());
  }
}

bool LocalServerProbe::BodyOf(const QByteArray& text, bool closed, QByteArray* body) {
  const int headEnd = text.indexOf("\r\n\r\n");
  if (headEnd < 0) return false;
  const QByteArray head = text.left(headEnd).toLower();
  const QByteArray rest = text.mid(headEnd + 4);
  if (head.contains("\r\ntransfer-encoding: chunked")) {
    QByteArray out;
    int at = 0;
    for (;;) {
      const int lineEnd = rest.indexOf("\r\n", at);
      if (lineEnd < 0) return false;
      bool ok = false;
      const int size = rest.mid(at, lineEnd - at).split(';').first().trimmed().toInt(&ok, 16);
      if (!ok || size < 0) {
        body->clear();  // not a reply to take: as no answer
        return true;
      }
      if (size == 0) break;
      if (rest.size() < lineEnd + 2 + size + 2) return false;
      out += rest.mid(lineEnd + 2, size);
      at = lineEnd + 2 + size + 2;
    }
    *body = out;
    return true;
  }
  const int lengthAt = head.indexOf("\r\ncontent-length:");
  if (lengthAt >= 0) {
    const int lineEnd = head.indexOf("\r\n", lengthAt + 2);
    const int length = head.mid(lengthAt + 17, (lineEnd < 0 ? head.size() : lineEnd) - lengthAt - 17).trimmed().toInt();
    if (rest.size() < length) return false;
    *body = rest.left(length);
    return true;
  }
  if (!closed) return false;
  *body = rest;
  return true;
}
