/*
 * The page's limits are enforced here, mostly by overriding the engine's callbacks: each one
 * decides about a certificate, a navigation or a new window and returns the verdict. Certificate
 * checks combine the address rules of url_policy.h with a comparison against the server's own
 * file. Refused certificates and navigations, and the page's console messages, go to standard
 * error with their addresses shortened by UrlForLog.
 */
#include "standins/H5/host_page.h"

#include <stdio.h>

#include <QFile>
#include <QRegularExpression>
#include <QWebEngineCertificateError>
#include <QWebEngineSettings>

#include "standins/H5/url_policy.h"

namespace webframehost {

bool IsServerCertificate(const QList<QSslCertificate>& chain, const QString& certPath) {
  if (chain.isEmpty() || chain.first().isNull()) return false;
  QFile file(certPath);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QList<QSslCertificate> own = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
  // The whole encoded certificates are compared byte for byte, so another one with the same name
  // or issuer does not match. A missing or unreadable file matches nothing.
  return !own.isEmpty() && !own.first().isNull() && own.first().toDer() == chain.first().toDer();
}

HostPage::HostPage(QWebEngineProfile* profile, QString serverCertPath, QObject* parent)
    : QWebEnginePage(profile, parent), serverCertPath_(std::move(serverCertPath)) {
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  // Geolocation, camera, notifications and the like: the pages need none.
  connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
    // Answered at once, so no request is left waiting for a user prompt.
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
  });
}

// Returning true makes the engine go on despite the error. The error must be exactly the unknown
// authority: an expired certificate or a wrong host name is refused even when the file matches.
bool HostPage::certificateError(const QWebEngineCertificateError& error) {
  // The local server presents its own self-signed certificate: that one
  // certificate is taken, on loopback, and nothing else.
  const bool trusted = IsLocalAppUrl(error.url()) &&
                       error.error() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
                       IsServerCertificate(error.certificateChain(), serverCertPath_);
  if (!trusted) {
    fprintf(stderr, "webframehost: refused the certificate of %s (%d)\n", qPrintable(UrlForLog(error.url())),
            (int)error.error());
  }
  return trusted;
}

// Called for both frames, with isMainFrame choosing the rule. about:blank is accepted only in the
// inner frame, where an empty frame starts out.
bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  // The main frame keeps the start page (it holds the page link); the local
  // web application is shown in its frame.
  const bool allowed = isMainFrame ? IsStartPageUrl(url)
                                   : IsLocalAppUrl(url) || url.toString() == QLatin1String("about:blank");
  if (!allowed) {
    fprintf(stderr, "webframehost: refused to open %s in the %s frame\n", qPrintable(UrlForLog(url)),
            isMainFrame ? "main" : "application");
  }
  return allowed;
}

// With null the engine has no page to put the new window in, so the request comes to nothing.
QWebEnginePage* HostPage::createWindow(WebWindowType) { return nullptr; }

void HostPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                        const QString& sourceId) {
  const char* names[] = {"info", "warning", "error"};
  // A level outside the three known ones is printed as "log" instead of reading past the array.
  const char* name = (int)level >= 0 && (int)level < 3 ? names[(int)level] : "log";
  const QString file = sourceId.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('/'), -1);
  // Chromium's own messages quote whole addresses, whose queries carry the
  // page's identifiers: only scheme, host and port are written.
  static const QRegularExpression address(QStringLiteral("\\b(https?|wss?)://[^\\s'\"]+"));
  QString text = message;
  QRegularExpressionMatch m;
  int from = 0;
  while ((m = address.match(text, from)).hasMatch()) {
    const QString shown = UrlForLog(QUrl(m.captured(0)));
    text.replace(m.capturedStart(0), m.capturedLength(0), shown);
    // The search goes on behind the inserted text. The shortened address can match the pattern
    // again, and starting over from the same place would then never end.
    from = m.capturedStart(0) + shown.size();
  }
  fprintf(stderr, "webframehost: page %s: %s (%s:%d)\n", name, qPrintable(text), qPrintable(file), lineNumber);
}

}  // namespace webframehost
