// Where the host's pages may go. The host shows only its own start page and
// the local web application on loopback, and talks to nothing else: no
// remote content, and the page link only on the tool's port.
//
// The request guard applies these rules to every request Chromium makes for
// the host's pages (documents, frames, scripts, fetches); the page applies
// the navigation rules (host_page.h).
#pragma once
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace webframehost {

// The host's own scheme and the start page on it.
extern const char kStartScheme[];  // "webframehost"
extern const char kStartHost[];    // "start"

// 127.0.0.1, localhost or ::1 (any case).
bool IsLoopbackHost(const QString& host);
// https on a loopback host: the local web application.
bool IsLocalAppUrl(const QUrl& url);
// The host's start page scheme and host.
bool IsStartPageUrl(const QUrl& url);
// A request the pages may make: the start page's own resources, the local
// web application over https/wss on loopback, the page link (ws to
// 127.0.0.1 on linkPort), and data/blob URLs the pages build themselves.
bool IsAllowedRequest(const QUrl& url, int linkPort);

// scheme://host:port of a URL, for log lines (paths and queries can carry
// identifiers that stay out of logs).
QString UrlForLog(const QUrl& url);

class RequestGuard : public QWebEngineUrlRequestInterceptor {
 public:
  RequestGuard(int linkPort, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), linkPort_(linkPort) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  int linkPort_;
};

}  // namespace webframehost
