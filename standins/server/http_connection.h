// One connection to the local server: the first byte tells TLS (a
// handshake record, 0x16) from plain HTTP on the same port; then HTTP/1.1
// requests are read one after the other (kept alive unless the client
// closes or asks to) and each is answered by the handler.
//
// Only whole requests are taken from the socket (the reader says how many
// peeked bytes it used), so whatever follows a request stays unread. When
// the handler accepts a WebSocket handshake the connection answers 101 and
// from then on reads frames: text messages go to the WebSocket sink, pings
// are answered, a close is echoed.
//
// A connection from anywhere but the loopback address is closed at once;
// one idle for two minutes is closed (a WebSocket is not: it waits for the
// server's messages). Runs on the server's event loop and deletes itself
// when the socket closes.
#pragma once
#include <functional>
#include <string>

#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

#include "standins/server/http_wire.h"
#include "standins/server/ws_wire.h"

class QSslSocket;

namespace localserver {

class HttpConnection;

// Who hears a connection's WebSocket side. Closed comes once, for every
// Opened, when the socket has gone (or the connection is destroyed).
class WebSocketSink {
 public:
  virtual ~WebSocketSink() = default;
  virtual void Opened(HttpConnection* connection, const HttpRequest& handshake) = 0;
  virtual void Text(HttpConnection* connection, const std::string& text) = 0;
  virtual void Closed(HttpConnection* connection) = 0;
};

class HttpConnection : public QObject {
 public:
  // tls: whether the request came over TLS.
  using Handler = std::function<HttpAnswer(const HttpRequest& request, bool tls)>;
  static constexpr int kIdleMs = 120000;

  // tlsConfig null: plain HTTP only (the control channel). sink may be null
  // when no handler accepts WebSocket handshakes.
  HttpConnection(qintptr descriptor, const QSslConfiguration* tlsConfig, Handler handler, WebSocketSink* sink,
                 QObject* parent);
  ~HttpConnection() override;

  // WebSocket side: a text message; a close frame (then the socket closes
  // once the peer answers or goes); the socket dropped without a close.
  void SendText(const std::string& text);
  void CloseWebSocket(uint16_t code, const std::string& reason);
  void AbortWebSocket();

 private:
  enum class Stage { kSniff, kHandshake, kRequests, kSilent, kWebSocket, kClosing };
  void OnReadable();
  void ReadRequests();
  void ReadFrames();
  void Upgrade(const HttpRequest& request);
  void Send(const HttpAnswer& answer, bool keepAlive);
  void Close();
  void EndWebSocket();

  QSslSocket* socket_;
  const QSslConfiguration* tlsConfig_;
  Handler handler_;
  WebSocketSink* sink_;
  Stage stage_ = Stage::kSniff;
  bool tls_ = false;
  bool wsOpen_ = false;       // Opened was told, Closed not yet
  bool closeSent_ = false;
  HttpRequestReader reader_;
  WsFrameReader frames_;
  QTimer idle_;
};

}  // namespace localserver
