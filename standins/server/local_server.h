// The local web server: its listeners on 127.0.0.1, the routes of its main
// port, and the control channel through which tests steer it.
//
// Main port (HTTPS, and plain HTTP on the same port); every request is
// recorded:
//   GET  /api/v1/vms/<token>/users/current   the readiness probe, plain
//        HTTP or HTTPS: {"errorCode": 0, "result": {...}}; another token
//        401 {"errorCode": -40101}
//   the utility API (utility_api.h), HTTPS only
//   the status socket (status_hub.h), a WebSocket over HTTPS only
//   POST /api/v1/app/vms/<vms id>/page/forward   HTTPS only, from the
//        local web application: {"topic": <name>, <fields>} is published
//        on the status socket; {"errorCode": 0, "delivered": n}
//   GET  /index.html and the other pages (web_pages.h), HTTPS only
// The page forward and the status socket take no request whose Origin is
// not the server's own (https://localhost:<port>, https://127.0.0.1:<port>):
// a page of another site in the user's browser must not reach them.
//
// Control channel (plain HTTP on its own loopback port, only when asked
// for at the start):
//   GET  /calls         the recorded calls (CallLog::ToJson)
//   POST /calls/clear   forget them
//   POST /mode          {"mode": ..., "errorCode": n, "part": p}; part
//                       "utility" (the default): normal, error, silent;
//                       "status": normal, refuse-connect, refuse-subscribe,
//                       silent; "probe": normal, down (503, empty body),
//                       silent
//   GET  /state         the utility API's state (UtilityApi::StateJson)
//   GET  /status        the status socket's sessions (StatusHub::StateJson)
//   POST /publish       {"topic": <name>, <fields>}: {"delivered": n}
//   POST /status/send   {"text": t}: t as one frame to every session
//   POST /status/close  {"code": n, "abort": b}: ends every session
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include <QJsonObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include "standins/server/call_log.h"
#include "standins/server/http_wire.h"
#include "standins/server/server_cert.h"
#include "standins/server/status_hub.h"
#include "standins/server/utility_api.h"
#include "standins/server/web_pages.h"

namespace localserver {

struct ServerOptions {
  std::string home;       // the server's folder: app.pid, state, cert/
  int port = 0;           // the main port
  int controlPort = -1;   // -1: no control channel; 0: any free port
  std::string vmsId = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";
  std::string token = "306";  // the tool's local token, the same default
  std::string webappDir;      // the pages; "" serves none
};

class LocalServer {
 public:
  explicit LocalServer(ServerOptions options);
  ~LocalServer();

  // Makes or loads the certificate and opens the listeners. false with the
  // reason in *error.
  bool Start(std::string* error);
  int ControlPort() const;

 private:
  class Listener;
  HttpAnswer RouteMain(const HttpRequest& request, bool tls);
  HttpAnswer RouteControl(const HttpRequest& request);
  HttpAnswer Probe(const HttpRequest& request, ApiResult* result);
  HttpAnswer PageForward(const HttpRequest& request, ApiResult* result);
  bool OwnOrigin(const HttpRequest& request) const;
  HttpAnswer SetMode(const QJsonObject& body);

  ServerOptions options_;
  QSslConfiguration tls_;
  UtilityApi api_;
  CallLog calls_;
  WebPages pages_;
  enum class ProbeMode { kNormal, kDown, kSilent };
  ProbeMode probeMode_ = ProbeMode::kNormal;
  StatusHub hub_;            // outlives the connections, which report to it
  int liveConnections_ = 0;  // declared before the listeners, which own the connections
  std::unique_ptr<Listener> main_;
  std::unique_ptr<Listener> control_;
};

}  // namespace localserver
