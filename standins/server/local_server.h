// The local web server: its listeners on 127.0.0.1, the routes of its main
// port, and the control channel through which tests steer it.
//
// Main port (HTTPS, and plain HTTP on the same port): the utility API over
// TLS only; every request is recorded. Plain HTTP answers 404 to every
// path for now: it is the way in of the readiness probe, whose route
// belongs beside the others in RouteMain.
//
// Control channel (plain HTTP on its own loopback port, only when asked
// for at the start):
//   GET  /calls         the recorded calls (CallLog::ToJson)
//   POST /calls/clear   forget them
//   POST /mode          {"mode": "normal" | "error" | "silent", "errorCode": n}
//   GET  /state         the utility API's state (UtilityApi::StateJson)
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include <QSslConfiguration>
#include <QTcpServer>

#include "standins/server/call_log.h"
#include "standins/server/http_wire.h"
#include "standins/server/server_cert.h"
#include "standins/server/utility_api.h"

namespace localserver {

struct ServerOptions {
  std::string home;       // the server's folder: app.pid, state, cert/
  int port = 0;           // the main port
  int controlPort = -1;   // -1: no control channel; 0: any free port
  std::string vmsId = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";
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

  ServerOptions options_;
  QSslConfiguration tls_;
  UtilityApi api_;
  CallLog calls_;
  int liveConnections_ = 0;  // declared before the listeners, which own the connections
  std::unique_ptr<Listener> main_;
  std::unique_ptr<Listener> control_;
};

}  // namespace localserver
