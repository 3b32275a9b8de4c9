// Listeners and routes of the local web server.
#include "standins/server/local_server.h"

#include <unistd.h>

#include <functional>

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>

#include "standins/server/http_connection.h"

namespace localserver {

namespace {

// Connections open at once on one listener; more are closed unanswered.
const int kMaxConnections = 64;

HttpAnswer Json(int status, const QJsonObject& object) {
  HttpAnswer a;
  a.status = status;
  a.body = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
  return a;
}

}  // namespace

class LocalServer::Listener : public QTcpServer {
 public:
  using Accept = std::function<void(qintptr descriptor)>;
  explicit Listener(Accept accept) : accept_(std::move(accept)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { accept_(descriptor); }

 private:
  Accept accept_;
};

LocalServer::LocalServer(ServerOptions options)
    : options_(std::move(options)), api_(options_.vmsId, options_.home + "/state.json") {}

LocalServer::~LocalServer() = default;

bool LocalServer::Start(std::string* error) {
  ServerIdentity identity;
  if (!EnsureServerIdentity(options_.home + "/cert", &identity, error)) return false;
  QSslCertificate cert(QByteArray::fromStdString(identity.certPem), QSsl::Pem);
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

  auto accept = [this](qintptr descriptor, bool control, QObject* owner) {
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
    HttpConnection* c = new HttpConnection(descriptor, control ? nullptr : &tls_, handler, owner);
    ++liveConnections_;
    QObject::connect(c, &QObject::destroyed, [this] { --liveConnections_; });
  };
  main_.reset(new Listener([this, accept](qintptr d) { accept(d, false, main_.get()); }));
  if (!main_->listen(QHostAddress(QHostAddress::LocalHost), (quint16)options_.port)) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
             main_->errorString().toStdString();
    return false;
  }
  if (options_.controlPort >= 0) {
    control_.reset(new Listener([this, accept](qintptr d) { accept(d, true, control_.get()); }));
    if (!control_->listen(QHostAddress(QHostAddress::LocalHost), (quint16)options_.controlPort)) {
      *error = "cannot listen for the control channel: " + control_->errorString().toStdString();
      return false;
    }
  }
  return true;
}

int LocalServer::ControlPort() const { return control_ ? (int)control_->serverPort() : -1; }

HttpAnswer LocalServer::RouteMain(const HttpRequest& request, bool tls) {
  RecordedCall call;
  call.transport = tls ? "https" : "http";
  call.request = request;
  ApiResult result;
  if (tls && UtilityApi::IsUtilityPath(request.path)) {
    result = api_.Handle(request);
  } else {
    // The utility API is not offered in the clear: a page in a browser
    // could reach plain HTTP on loopback without any certificate check.
    result.answer = Json(404, QJsonObject{{"errorCode", UtilityApi::kUnknownPath}, {"msg", "Not Found"}});
    result.outcome = "refused";
    result.errorCode = UtilityApi::kUnknownPath;
  }
  call.status = result.answer.silent ? 0 : result.answer.status;
  call.outcome = result.outcome;
  call.errorCode = result.errorCode;
  calls_.Add(std::move(call));
  return result.answer;
}

HttpAnswer LocalServer::RouteControl(const HttpRequest& request) {
  const std::string& p = request.path;
  if (request.method == "GET" && p == "/calls") return Json(200, calls_.ToJson());
  if (request.method == "GET" && p == "/state") return Json(200, api_.StateJson());
  if (request.method == "POST" && p == "/calls/clear") {
    calls_.Clear();
    return Json(200, QJsonObject{{"errorCode", 0}});
  }
  if (request.method == "POST" && p == "/mode") {
    QJsonObject body =
        QJsonDocument::fromJson(QByteArray(request.body.data(), (int)request.body.size())).object();
    QString mode = body.value("mode").toString();
    int code = body.value("errorCode").toInt(-1);
    if (mode == "normal") {
      api_.SetMode(UtilityApi::Mode::kNormal, code);
    } else if (mode == "error") {
      api_.SetMode(UtilityApi::Mode::kError, code);
    } else if (mode == "silent") {
      api_.SetMode(UtilityApi::Mode::kSilent, code);
    } else {
      return Json(400, QJsonObject{{"errorCode", -1}, {"msg", "mode is normal, error or silent"}});
    }
    return Json(200, QJsonObject{{"errorCode", 0}});
  }
  return Json(404, QJsonObject{{"errorCode", -1}, {"msg", "Not Found"}});
}

}  // namespace localserver
