#include "standins/H5/start_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "standins/H5/url_policy.h"

namespace webframehost {

namespace {

QByteArray MimeOf(const QString& path) {
  if (path.endsWith(QLatin1String(".html"))) return QByteArrayLiteral("text/html");
  if (path.endsWith(QLatin1String(".js"))) return QByteArrayLiteral("text/javascript");
  if (path.endsWith(QLatin1String(".css"))) return QByteArrayLiteral("text/css");
  return QByteArray();
}

}  // namespace

void RegisterStartScheme() {
  QWebEngineUrlScheme scheme(kStartScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: the start page is a secure context like the https application
  // it frames. Not marked local: Chromium then gives local pages an opaque
  // origin towards their frames, and the application could not address its
  // messages to the start page. Pages cannot reach the start page anyway
  // (the host's navigation rules keep frames on the local application).
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void StartSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const QString path = url.path();
  // Plain file names only: no folders, no way out of the resource folder.
  const bool plainName = path.startsWith(QLatin1Char('/')) && path.lastIndexOf(QLatin1Char('/')) == 0 &&
                         !path.contains(QLatin1String(".."));
  const QByteArray mime = MimeOf(path);
  if (job->requestMethod() != "GET" || !IsStartPageUrl(url) || !plainName || mime.isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    return;
  }
  QFile file(QStringLiteral(":/start") + path);
  if (!file.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QBuffer* body = new QBuffer(job);  // lives as long as the job reads it
  body->setData(file.readAll());
  job->reply(mime, body);
}

}  // namespace webframehost
