// One connection to the local server: the first byte tells TLS (a
// handshake record, 0x16) from plain HTTP on the same port; then HTTP/1.1
// requests are read one after the other (kept alive unless the client
// closes or asks to) and each is answered by the handler.
//
// Only whole requests are taken from the socket (the reader says how many
// peeked bytes it used), so whatever follows a request stays unread: the
// place where a WebSocket upgrade would be handed on as it is.
//
// A connection from anywhere but the loopback address is closed at once;
// one idle for two minutes is closed. Runs on the server's event loop and
// deletes itself when the socket closes.
#pragma once
#include <functional>

#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

#include "standins/server/http_wire.h"

class QSslSocket;

namespace localserver {

class HttpConnection : public QObject {
 public:
  // tls: whether the request came over TLS.
  using Handler = std::function<HttpAnswer(const HttpRequest& request, bool tls)>;
  static constexpr int kIdleMs = 120000;

  // tlsConfig null: plain HTTP only (the control channel).
  HttpConnection(qintptr descriptor, const QSslConfiguration* tlsConfig, Handler handler, QObject* parent);

 private:
  enum class Stage { kSniff, kHandshake, kRequests, kSilent, kClosing };
  void OnReadable();
  void ReadRequests();
  void Send(const HttpAnswer& answer, bool keepAlive);
  void Close();

  QSslSocket* socket_;
  const QSslConfiguration* tlsConfig_;
  Handler handler_;
  Stage stage_ = Stage::kSniff;
  bool tls_ = false;
  HttpRequestReader reader_;
  QTimer idle_;
};

}  // namespace localserver
