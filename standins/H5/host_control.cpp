/*
 * Text commands come in on a local socket and go back out as one compact JSON line per answer.
 * Listen opens the socket, OnConnection hooks up each peer, OnReadable cuts what it sends into
 * lines and Run carries one out. Commands that ask the page are answered later, from a script
 * callback, while refusals and screenshots are answered at once, so a peer that sends several
 * commands together can get the answers in another order.
 */
#include "standins/H5/host_control.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPixmap>
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

namespace webframehost {

namespace {

// Longest command line taken; a peer sending more is dropped.
const int kMaxLine = 4096;

// A null socket means the peer left before its answer was ready, and the answer is dropped.
// Compact JSON holds no raw line break, so the added one marks the end.
void Answer(QLocalSocket* socket, const QJsonObject& object) {
  if (socket == nullptr) return;
  socket->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

QJsonObject Failure(const QString& why) { return QJsonObject{{"ok", false}, {"error", why}}; }

}  // namespace

HostControl::HostControl(QWebEnginePage* page, QWidget* window, QObject* parent)
    : QObject(parent), page_(page), window_(window) {
  connect(&server_, &QLocalServer::newConnection, this, &HostControl::OnConnection);
}

bool HostControl::Listen(const QString& path, QString* error) {
  // Set before listen, because the access rights are applied when the socket file is made.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path);  // a socket file left by an earlier host
  if (!server_.listen(path)) {
    *error = server_.errorString();
    return false;
  }
  return true;
}

void HostControl::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    // The server would otherwise keep each closed socket until its own end. deleteLater, because
    // the socket is still emitting its signal here.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
  }
}

void HostControl::OnReadable(QLocalSocket* socket) {
  // One readyRead can bring several lines or half of one; an unfinished line stays buffered until
  // the rest comes.
  while (socket->canReadLine()) {
    const QString line = QString::fromUtf8(socket->readLine(kMaxLine)).trimmed();
    Run(socket, line);
  }
  if (socket->bytesAvailable() > kMaxLine) socket->abort();
}

void HostControl::Run(QLocalSocket* socket, const QString& line) {
  // "page openUrl {..}" splits into "page" and "openUrl {..}". The second part keeps its later
  // spaces, so a screenshot path may contain some.
  const QString command = line.section(QLatin1Char(' '), 0, 0);
  const QString argument = line.section(QLatin1Char(' '), 1);
  QPointer<QLocalSocket> reply(socket);  // the peer may go before the page answers
  if (command == QLatin1String("state")) {
    // The page returns text, which is parsed here. Without hostState that text is "null", which
    // gives an empty object and so "ok":false.
    page_->runJavaScript(QStringLiteral("JSON.stringify(window.hostState ? window.hostState() : null)"),
                         [reply](const QVariant& result) {
                           QJsonObject page = QJsonDocument::fromJson(result.toString().toUtf8()).object();
                           Answer(reply, QJsonObject{{"ok", !page.isEmpty()}, {"page", page}});
                         });
    return;
  }
  if (command == QLatin1String("page")) {
    static const char* const actions[] = {"download",   "restartServer", "openFolder",
                                          "openSettings", "openDevice",    "openUrl"};
    const QString action = argument.section(QLatin1Char(' '), 0, 0);
    const QString argText = argument.section(QLatin1Char(' '), 1).trimmed();
    bool known = false;
    // The action is put between quotes in the script below, so only these fixed names may get that
    // far.
    for (const char* a : actions) known = known || action == QLatin1String(a);
    if (!known) {
      Answer(socket, Failure(QStringLiteral("unknown page action")));
      return;
    }
    // The action's argument goes to the page as a JSON object literal it
    // was re-encoded into here, so no text of the peer's reaches the script
    // as code.
    QString argJs = QStringLiteral("null");
    if (!argText.isEmpty()) {
      QJsonParseError parse{};
      const QJsonDocument doc = QJsonDocument::fromJson(argText.toUtf8(), &parse);
      if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        Answer(socket, Failure(QStringLiteral("the argument must be a JSON object")));
        return;
      }
      argJs = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    }
    // Both values go in with one arg call: with two chained calls, a "%2" inside the first value
    // would be replaced as well. A page without hostCommand yields false and is reported as not
    // ready.
    page_->runJavaScript(QStringLiteral("window.hostCommand ? window.hostCommand('%1', %2) : false").arg(action, argJs),
                         [reply](const QVariant& result) {
                           Answer(reply, result.toBool() ? QJsonObject{{"ok", true}}
                                                         : Failure(QStringLiteral("the application is not ready")));
                         });
    return;
  }
  if (command == QLatin1String("screenshot")) {
    if (!QFileInfo(argument).isAbsolute()) {
      Answer(socket, Failure(QStringLiteral("the path must be absolute")));
      return;
    }
    // PNG is named explicitly, so the path's extension does not choose the format.
    Answer(socket, window_->grab().save(argument, "PNG") ? QJsonObject{{"ok", true}}
                                                        : Failure(QStringLiteral("cannot save the picture")));
    return;
  }
  Answer(socket, Failure(QStringLiteral("unknown command")));
}

}  // namespace webframehost
