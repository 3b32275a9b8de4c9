// The host's one page: the start page in the main frame, the local web
// application in its frame. It trusts exactly the local server's
// certificate, keeps the main frame on the start page, frames only the
// local application, and opens no windows.
#pragma once
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QWebEnginePage>

namespace webframehost {

// true when the first certificate of chain is the one in the PEM file at
// certPath (read on every call: the local server makes its certificate at
// its first start, which can come after the host's).
bool IsServerCertificate(const QList<QSslCertificate>& chain, const QString& certPath);

class HostPage : public QWebEnginePage {
 public:
  HostPage(QWebEngineProfile* profile, QString serverCertPath, QObject* parent);

 protected:
  bool certificateError(const QWebEngineCertificateError& error) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                const QString& sourceId) override;

 private:
  QString serverCertPath_;
};

}  // namespace webframehost
