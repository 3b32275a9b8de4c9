/*
 * Judges URLs by scheme, host and port, with small predicates that build up to the list in
 * IsAllowedRequest. RequestGuard puts each request it is handed to that list, lets a match pass
 * untouched, and blocks and logs the rest.
 */
#include "standins/H5/url_policy.h"

#include <stdio.h>

namespace webframehost {

const char kStartScheme[] = "webframehost";
const char kStartHost[] = "start";

bool IsLoopbackHost(const QString& host) {
  // QUrl::host() gives an IPv6 address without its brackets, so "::1" is the form to compare.
  const QString h = host.toLower();
  return h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost") || h == QLatin1String("::1");
}

bool IsLocalAppUrl(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && IsLoopbackHost(url.host()) &&
         url.userInfo().isEmpty();
}

bool IsStartPageUrl(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String(kStartScheme) && url.host() == QLatin1String(kStartHost);
}

bool IsAllowedRequest(const QUrl& url, int linkPort) {
  const QString scheme = url.scheme();
  if (IsStartPageUrl(url) || IsLocalAppUrl(url)) return true;
  if (scheme == QLatin1String("wss")) return IsLoopbackHost(url.host());
  if (scheme == QLatin1String("ws")) return url.host() == QLatin1String("127.0.0.1") && url.port() == linkPort;
  return scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

QString UrlForLog(const QUrl& url) {
  return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

void RequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (IsAllowedRequest(info.requestUrl(), linkPort_)) return;
  info.block(true);
  fprintf(stderr, "webframehost: blocked a request to %s\n", qPrintable(UrlForLog(info.requestUrl())));
}

}  // namespace webframehost
