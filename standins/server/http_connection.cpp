// One HTTP or HTTPS connection of the local server.
#include "standins/server/http_connection.h"

#include <unistd.h>

#include <QByteArray>
#include <QHostAddress>
#include <QSslSocket>

namespace localserver {

namespace {

// Must not fall below the reader's 16 KiB head limit, because a head is taken only when one peek
// holds it whole. A longer body simply takes several rounds.
const qint64 kPeekWindow = 256 * 1024;
const char kTlsHandshakeRecord = 0x16;

}  // namespace

HttpConnection::HttpConnection(qintptr descriptor, const QSslConfiguration* tlsConfig, Handler handler,
                               WebSocketSink* sink, QObject* parent)
    : QObject(parent),
      socket_(new QSslSocket(this)),
      tlsConfig_(tlsConfig),
      handler_(std::move(handler)),
      sink_(sink) {
  idle_.setSingleShot(true);
  connect(&idle_, &QTimer::timeout, this, [this] { Close(); });
  if (!socket_->setSocketDescriptor(descriptor)) {
    ::close((int)descriptor);
    // No socket signal is connected yet, so nothing else would delete the object. It cannot delete
    // itself directly while its constructor is still running.
    deleteLater();
    return;
  }
  // The listener is bound to 127.0.0.1; this only states it once more.
  if (!socket_->peerAddress().isLoopback()) {
    socket_->abort();
    deleteLater();
    return;
  }
  connect(socket_, &QSslSocket::readyRead, this, [this] { OnReadable(); });
  // Requests are read straight away, as decrypted bytes may already be waiting when the handshake
  // ends.
  connect(socket_, &QSslSocket::encrypted, this, [this] {
    stage_ = Stage::kRequests;
    ReadRequests();
  });
  connect(socket_, &QAbstractSocket::disconnected, this, [this] {
    EndWebSocket();
    deleteLater();
  });
  connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    // Errors can also be reported while the socket is still connected; only one that leaves it
    // unconnected ends the connection.
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
      EndWebSocket();
      deleteLater();
    }
  });
  idle_.start(kIdleMs);
}

// Covers destruction without a disconnect, so the sink must outlive any connection whose WebSocket
// is open.
HttpConnection::~HttpConnection() { EndWebSocket(); }

void HttpConnection::EndWebSocket() {
  if (!wsOpen_) return;
  // Cleared before the call, so a sink that calls back into the connection cannot be told Closed
  // twice.
  wsOpen_ = false;
  sink_->Closed(this);
}

void HttpConnection::OnReadable() {
  // In the WebSocket stage the timer is either stopped or counting down after a close frame, and
  // incoming bytes must not extend that wait.
  if (stage_ != Stage::kWebSocket) idle_.start(kIdleMs);
  if (stage_ == Stage::kSniff) {
    char first = 0;
    // Peeked, not read: the TLS handshake or the request reader needs this byte too.
    if (socket_->peek(&first, 1) != 1) return;
    if (first == kTlsHandshakeRecord && tlsConfig_ != nullptr) {
      tls_ = true;
      stage_ = Stage::kHandshake;
      socket_->setSslConfiguration(*tlsConfig_);
      socket_->startServerEncryption();
      return;
    }
    stage_ = Stage::kRequests;
  }
  if (stage_ == Stage::kRequests) ReadRequests();
  if (stage_ == Stage::kWebSocket) ReadFrames();
}

void HttpConnection::ReadRequests() {
  while (stage_ == Stage::kRequests) {
    qint64 available = socket_->bytesAvailable();
    if (available <= 0) return;
    QByteArray bytes = socket_->peek(available < kPeekWindow ? available : kPeekWindow);
    // If 300 bytes hold a 200-byte request and the start of the next, used is 200 and the other
    // 100 stay in the socket. A partial head gives 0 and is peeked again from its first byte.
    size_t used = reader_.Feed(bytes.constData(), (size_t)bytes.size());
    if (used > 0) socket_->read((qint64)used);
    if (reader_.Failed()) {
      HttpAnswer refusal;
      refusal.status = reader_.FailureStatus();
      refusal.contentType = "text/plain";
      refusal.body = HttpReason(refusal.status);
      // After a failure the start of the next request is unknown, so the connection is not kept
      // alive.
      Send(refusal, false);
      return;
    }
    if (!reader_.Done()) {
      if (used == 0) return;  // the rest of the request has not come yet
      continue;
    }
    // Copied before Reset(), which clears the request that the reader's reference points to.
    HttpRequest request = reader_.Request();
    reader_.Reset();
    HttpAnswer answer = handler_(request, tls_);
    if (answer.silent) {
      // As a server that hangs: the request is taken, nothing comes back.
      stage_ = Stage::kSilent;
      return;
    }
    if (answer.webSocket && sink_ != nullptr) {
      Upgrade(request);
      ReadFrames();  // frames that came right behind the handshake
      return;
    }
    Send(answer, request.KeepAlive());
  }
}

void HttpConnection::Upgrade(const HttpRequest& request) {
  std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                      WsAcceptFor(request.Header("sec-websocket-key")) + "\r\n\r\n";
  socket_->write(reply.data(), (qint64)reply.size());
  // The stage is set before Opened is called, so the sink may send text from inside it; the 101
  // reply is already queued ahead of that text.
  stage_ = Stage::kWebSocket;
  idle_.stop();
  wsOpen_ = true;
  sink_->Opened(this, request);
}

void HttpConnection::ReadFrames() {
  while (stage_ == Stage::kWebSocket && socket_->bytesAvailable() > 0) {
    QByteArray bytes = socket_->read(kPeekWindow);
    if (!frames_.Feed(bytes.constData(), (size_t)bytes.size())) {
      CloseWebSocket(frames_.FailureCode(), "");
      return;
    }
    WsMessage m;
    // The stage is checked again for each message because the sink may drop the connection from
    // within Text.
    while (stage_ == Stage::kWebSocket && frames_.Next(&m)) {
      switch (m.opcode) {
        case WsOpcode::kText:
          // Once a close frame has been sent wsOpen_ is false, and late text is dropped.
          if (wsOpen_) sink_->Text(this, m.payload);
          break;
        case WsOpcode::kPing:
          socket_->write(QByteArray::fromStdString(WsFrame(WsOpcode::kPong, m.payload)));
          break;
        case WsOpcode::kClose:
          // 1005 means the peer gave no code and may not appear in a frame, so it is answered with
          // 1000; 1001 is echoed as 1001. If closeSent_ is set, this frame is the peer's answer
          // and needs no reply.
          if (!closeSent_) CloseWebSocket(m.closeCode == 1005 ? 1000 : m.closeCode, "");
          socket_->disconnectFromHost();
          return;
        default:
          break;  // binary and pong frames carry nothing for the server
      }
    }
  }
}

void HttpConnection::SendText(const std::string& text) {
  if (stage_ != Stage::kWebSocket || closeSent_) return;
  socket_->write(QByteArray::fromStdString(WsFrame(WsOpcode::kText, text)));
}

void HttpConnection::CloseWebSocket(uint16_t code, const std::string& reason) {
  if (closeSent_ || (stage_ != Stage::kWebSocket && !wsOpen_)) return;
  closeSent_ = true;
  socket_->write(QByteArray::fromStdString(WsCloseFrame(code, reason)));
  // The sink hears Closed now, without waiting for the peer; the later disconnect finds wsOpen_
  // false and stays quiet.
  EndWebSocket();
  // The peer answers the close and goes; one that does not is dropped.
  idle_.start(5000);
}

void HttpConnection::AbortWebSocket() {
  if (stage_ != Stage::kWebSocket) return;
  EndWebSocket();
  Close();
}

void HttpConnection::Send(const HttpAnswer& answer, bool keepAlive) {
  std::string text = HttpReplyText(answer.status, answer.contentType, answer.body, keepAlive);
  socket_->write(text.data(), (qint64)text.size());
  if (!keepAlive) {
    // Leaving kRequests ends the loop in ReadRequests, so requests queued behind this one go
    // unanswered.
    stage_ = Stage::kClosing;
    socket_->disconnectFromHost();  // after the reply is written (and close_notify on TLS)
  }
}

void HttpConnection::Close() {
  stage_ = Stage::kClosing;
  // Drops unsent data, unlike disconnectFromHost(), which writes it out first.
  socket_->abort();
  deleteLater();
}

}  // namespace localserver
