// Listeners and routes of the local web server.
#include "standins/server/local_server.h"

#include <unistd.h>

#include <functional>

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>
#include <QSslCertificate>
#include <QSslKey>

#include "standins/server/http_connection.h"

namespace localserver {

namespace {

// Connections open at once on one listener; more are closed unanswered.
const int kMaxConnections = 64;

// Builds the JSON answers of both ports. Only status and body are set here, so the content type
// and the other fields stay at the defaults of HttpAnswer.
HttpAnswer Json(int status, const QJsonObject& object) {
  HttpAnswer a;
  a.status = status;
  a.body = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
  return a;
}

}  // namespace

// Overrides the point where QTcpServer would wrap a new descriptor in a QTcpSocket and queue it.
// The raw descriptor goes to the callback instead, which takes ownership of it and must either
// close it or give it to a connection.
class LocalServer::Listener : public QTcpServer {
 public:
  using Accept = std::function<void(qintptr descriptor)>;
  explicit Listener(Accept accept) : accept_(std::move(accept)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { accept_(descriptor); }

 private:
  Accept accept_;
};

// options_ is declared first in the class and therefore initialized first. The other initializers
// read options_ and not the moved-from parameter. hub_ keeps a pointer to calls_, so calls_ must
// stay declared before hub_ to outlive it.
LocalServer::LocalServer(ServerOptions options)
    : options_(std::move(options)),
      api_(options_.vmsId, options_.home + "/state.json"),
      pages_(options_.webappDir),
      hub_(options_.vmsId, options_.token, &calls_) {}

// Defaulted here and not in the header because unique_ptr needs the complete Listener type to
// delete it. Members go in reverse order: the listeners delete their connections first, while the
// hub, the TLS settings and the counter still exist.
LocalServer::~LocalServer() = default;

// Prepares the identity and the TLS settings before any port opens, since a connection may arrive
// as soon as a listener runs. If the control port fails, main_ is already listening and closes
// only when this object is destroyed, so a caller that gets false should drop the server.
bool LocalServer::Start(std::string* error) {
  ServerIdentity identity;
  if (!EnsureServerIdentity(options_.home + "/cert", &identity, error)) return false;
  QSslCertificate cert(QByteArray::fromStdString(identity.certPem), QSsl::Pem);
  // The algorithm has to be named when a QSslKey is built from PEM. QSsl::Ec matches the P-256 key
  // that EnsureServerIdentity makes, and a key of another type would come out null and end the
  // start below.
  QSslKey key(QByteArray::fromStdString(identity.keyPem), QSsl::Ec, QSsl::Pem);
  if (cert.isNull() || key.isNull()) {
    *error = "the certificate or its key cannot be read";
    return false;
  }
  tls_ = QSslConfiguration::defaultConfiguration();
  tls_.setLocalCertificate(cert);
  tls_.setPrivateKey(key);
  tls_.setProtocol(QSsl::TlsV1_2OrLater);
  tls_.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients bring no certificate

  // Shared by both listeners, with control choosing the routes. Main connections get the TLS
  // settings and the hub, control connections get neither. The owner becomes the parent of the
  // connection, so destroying a listener also destroys what it accepted.
  auto accept = [this](qintptr descriptor, bool control, QObject* owner) {
    // The counter covers both listeners together: with 60 main and 4 control connections open, the
    // next one on either port is closed. No socket object holds the descriptor yet, so it has to
    // be closed by hand or it would leak.
    if (liveConnections_ >= kMaxConnections) {
      ::close((int)descriptor);
      return;
    }
    HttpConnection::Handler handler;
    if (control) {
      handler = [this](const HttpRequest& r, bool) { return RouteControl(r); };
    } else {
      handler = [this](const HttpRequest& r, bool tls) { return RouteMain(r, tls); };
    }
    HttpConnection* c =
        new HttpConnection(descriptor, control ? nullptr : &tls_, handler, control ? nullptr : &hub_, owner);
    ++liveConnections_;
    // Counting down on destroyed, and not when a request ends, means every way a connection can go
    // away gives its place back, including deletion by its parent listener.
    QObject::connect(c, &QObject::destroyed, [this] { --liveConnections_; });
  };
  // accept is captured by value because the callback outlives this function. main_.get() is
  // evaluated for each connection, not now: while the Listener is being constructed, main_ does
  // not point to it yet.
  main_.reset(new Listener([this, accept](qintptr d) { accept(d, false, main_.get()); }));
  // LocalHost is the IPv4 loopback address, so other machines cannot connect and neither can a
  // client that tries only ::1.
  if (!main_->listen(QHostAddress(QHostAddress::LocalHost), (quint16)options_.port)) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
             main_->errorString().toStdString();
    return false;
  }
  if (options_.controlPort >= 0) {
    // A controlPort of 0 lets the system pick a free port, which ControlPort then reports. With
    // the default of -1 control_ stays null.
    control_.reset(new Listener([this, accept](qintptr d) { accept(d, true, control_.get()); }));
    if (!control_->listen(QHostAddress(QHostAddress::LocalHost), (quint16)options_.controlPort)) {
      *error = "cannot listen for the control channel: " + control_->errorString().toStdString();
      return false;
    }
  }
  return true;
}

// Asks the socket and not options_, because the option may be 0 while the real port is known only
// after listen. Gives -1 without a control channel.
int LocalServer::ControlPort() const { return control_ ? (int)control_->serverPort() : -1; }

bool LocalServer::OwnOrigin(const HttpRequest& request) const {
  if (!request.HasHeader("origin")) return true;  // not from a browser page
  const std::string origin = request.Header("origin");
  const std::string port = std::to_string(options_.port);
  return origin == "https://localhost:" + port || origin == "https://127.0.0.1:" + port;
}

// The mode is looked at before the token, so a probe with a wrong token also gets silence or a 503
// in those modes. Fills the outcome and error code in *result for the record and returns the
// answer separately; RouteMain puts it into result.answer.
HttpAnswer LocalServer::Probe(const HttpRequest& request, ApiResult* result) {
  if (probeMode_ == ProbeMode::kSilent) {
    result->outcome = "silent";
    HttpAnswer a;
    a.silent = true;
    return a;
  }
  if (probeMode_ == ProbeMode::kDown) {
    result->outcome = "down";
    HttpAnswer a;
    a.status = 503;
    // The 503 imitates a server that is down, so it carries neither a body nor a content type.
    a.contentType.clear();
    return a;
  }
  if (request.path != "/api/v1/vms/" + options_.token + "/users/current") {
    result->outcome = "refused";
    result->errorCode = StatusHub::kWrongToken;
    return Json(401, QJsonObject{{"errorCode", StatusHub::kWrongToken}, {"msg", "Unauthorized"}});
  }
  result->outcome = "answered";
  return Json(200, QJsonObject{{"errorCode", 0}, {"result", QJsonObject{{"userName", "local"}, {"type", "LOCAL"}}}});
}

// Validates everything before publishing, so a refused request reaches no session. A topic that is
// missing or not a string reads as empty and fails IsTopicName.
HttpAnswer LocalServer::PageForward(const HttpRequest& request, ApiResult* result) {
  QJsonParseError error{};
  QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(request.body.data(), (int)request.body.size()), &error);
  QJsonObject body = doc.object();
  const std::string topic = body.value("topic").toString().toStdString();
  // A JSON body only: a form of another site could post plain text
  // without asking first.
  const bool json = request.Header("content-type").compare(0, 16, "application/json") == 0;
  if (!json || error.error != QJsonParseError::NoError || !doc.isObject() || !StatusHub::IsTopicName(topic)) {
    result->outcome = "refused";
    result->errorCode = UtilityApi::kInvalidParameter;
    return Json(400, QJsonObject{{"errorCode", UtilityApi::kInvalidParameter}, {"msg", "Bad Request"}});
  }
  // The short name has done its work; Publish writes the full topic path under the same key. A
  // delivered count of 0 is still a success, with status 200.
  body.remove("topic");
  int delivered = hub_.Publish(topic, body);
  result->outcome = "answered";
  return Json(200, QJsonObject{{"errorCode", 0}, {"delivered", delivered}});
}

// The order of the branches matters: the first match wins, and each HTTPS-only route tests tls
// itself. Every path through the chain ends at the one calls_.Add below, so refused and silent
// requests are recorded as well.
HttpAnswer LocalServer::RouteMain(const HttpRequest& request, bool tls) {
  RecordedCall call;
  call.transport = tls ? "https" : "http";
  call.request = request;
  ApiResult result;
  const std::string& p = request.path;
  // The prefix has 12 characters and the suffix 14, so a size above 26 leaves at least one
  // character for the token. "/api/v1/vms/306/users/current" has 29. Whether the token is right is
  // left to Probe, which answers 401 and not 404.
  const bool probePath = p.compare(0, 12, "/api/v1/vms/") == 0 && p.size() > 26 &&
                         p.compare(p.size() - 14, 14, "/users/current") == 0;
  // Connection may hold a list such as "keep-alive, Upgrade", hence contains and not equality.
  // Both values are lowered first because their case may vary.
  const bool upgrade = request.method == "GET" && request.Header("sec-websocket-version") == "13" &&
                       !request.Header("sec-websocket-key").empty() &&
                       QString::fromStdString(request.Header("upgrade")).toLower() == "websocket" &&
                       QString::fromStdString(request.Header("connection")).toLower().contains("upgrade");
  if (request.method == "GET" && probePath) {
    result.answer = Probe(request, &result);
  } else if (tls && UtilityApi::IsUtilityPath(p)) {
    result = api_.Handle(request);
  } else if (tls && hub_.IsStatusPath(p) && upgrade && OwnOrigin(request) && hub_.HasRoom()) {
    // Status 101 with webSocket set marks the answer as an upgrade. A status request that fails
    // the origin or room test matches no later branch, as its path starts with /api/, and ends as
    // a 404.
    result.answer.webSocket = true;
    result.answer.status = 101;
    result.outcome = "upgraded";
  } else if (tls && request.method == "POST" && p == "/api/v1/app/vms/" + options_.vmsId + "/page/forward" &&
             OwnOrigin(request)) {
    result.answer = PageForward(request, &result);
  } else if (tls && request.method == "GET" && !upgrade && p.compare(0, 5, "/api/") != 0) {
    result.answer = pages_.Get(p);
    result.outcome = result.answer.status == 200 ? "answered" : "refused";
  } else {
    // Nothing but the probe is offered in the clear: a page in a browser
    // could reach plain HTTP on loopback without any certificate check.
    result.answer = Json(404, QJsonObject{{"errorCode", UtilityApi::kUnknownPath}, {"msg", "Not Found"}});
    result.outcome = "refused";
    result.errorCode = UtilityApi::kUnknownPath;
  }
  // Nothing was sent for a silent answer, so the record shows 0 in place of a status.
  call.status = result.answer.silent ? 0 : result.answer.status;
  call.outcome = result.outcome;
  call.errorCode = result.errorCode;
  calls_.Add(std::move(call));
  return result.answer;
}

// Changes one part and leaves the others as they were. An unknown part or mode changes nothing and
// gives 400; a missing mode reads as empty and falls there too. A missing errorCode is passed on
// as -1, and only the utility part uses it.
HttpAnswer LocalServer::SetMode(const QJsonObject& body) {
  const QString mode = body.value("mode").toString();
  const QString part = body.value("part").toString("utility");
  const int code = body.value("errorCode").toInt(-1);
  bool ok = true;
  if (part == "utility") {
    if (mode == "normal") {
      api_.SetMode(UtilityApi::Mode::kNormal, code);
    } else if (mode == "error") {
      api_.SetMode(UtilityApi::Mode::kError, code);
    } else if (mode == "silent") {
      api_.SetMode(UtilityApi::Mode::kSilent, code);
    } else {
      ok = false;
    }
  } else if (part == "status") {
    if (mode == "normal") {
      hub_.SetMode(StatusHub::Mode::kNormal);
    } else if (mode == "refuse-connect") {
      hub_.SetMode(StatusHub::Mode::kRefuseConnect);
    } else if (mode == "refuse-subscribe") {
      hub_.SetMode(StatusHub::Mode::kRefuseSubscribe);
    } else if (mode == "silent") {
      hub_.SetMode(StatusHub::Mode::kSilent);
    } else {
      ok = false;
    }
  } else if (part == "probe") {
    if (mode == "normal") {
      probeMode_ = ProbeMode::kNormal;
    } else if (mode == "down") {
      probeMode_ = ProbeMode::kDown;
    } else if (mode == "silent") {
      probeMode_ = ProbeMode::kSilent;
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }
  if (!ok) return Json(400, QJsonObject{{"errorCode", -1}, {"msg", "unknown part or mode"}});
  return Json(200, QJsonObject{{"errorCode", 0}});
}

// Calls on this channel are not recorded, so steering the server does not disturb the log that GET
// /calls returns.
HttpAnswer LocalServer::RouteControl(const HttpRequest& request) {
  const std::string& p = request.path;
  if (request.method == "GET" && p == "/calls") return Json(200, calls_.ToJson());
  if (request.method == "GET" && p == "/state") return Json(200, api_.StateJson());
  if (request.method == "POST" && p == "/calls/clear") {
    calls_.Clear();
    return Json(200, QJsonObject{{"errorCode", 0}});
  }
  if (request.method == "GET" && p == "/status") return Json(200, hub_.StateJson());
  // A body that does not parse becomes an empty object and not an error. /mode and /publish then
  // refuse it for lack of a mode or topic, while /status/close falls back to its defaults.
  QJsonObject body = QJsonDocument::fromJson(QByteArray(request.body.data(), (int)request.body.size())).object();
  if (request.method == "POST" && p == "/mode") return SetMode(body);
  if (request.method == "POST" && p == "/publish") {
    const std::string topic = body.value("topic").toString().toStdString();
    if (!StatusHub::IsTopicName(topic)) return Json(400, QJsonObject{{"errorCode", -1}, {"msg", "unknown topic"}});
    body.remove("topic");
    return Json(200, QJsonObject{{"errorCode", 0}, {"delivered", hub_.Publish(topic, body)}});
  }
  if (request.method == "POST" && p == "/status/send") {
    const int sent = hub_.SendRaw(body.value("text").toString().toStdString());
    return Json(200, QJsonObject{{"errorCode", 0}, {"delivered", sent}});
  }
  if (request.method == "POST" && p == "/status/close") {
    const int code = body.value("code").toInt(1000);
    // Codes outside 1000 to 4999 are replaced by 1000, the normal closure: 4001 is kept, 999 and
    // 5000 become 1000. The test runs on the int, before the cast to 16 bits could wrap a large
    // number into the range.
    const int n = hub_.CloseAll((uint16_t)(code >= 1000 && code < 5000 ? code : 1000), body.value("abort").toBool());
    return Json(200, QJsonObject{{"errorCode", 0}, {"closed", n}});
  }
  return Json(404, QJsonObject{{"errorCode", -1}, {"msg", "Not Found"}});
}

}  // namespace localserver
