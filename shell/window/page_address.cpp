#include "shell/window/page_address.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The query and fragment every page address ends with.
QString AddressTail(const QString& locale, const QString& vmsId) {
  return QStringLiteral("?tempKey=1&language=") + locale + QStringLiteral("&vmsId=") + vmsId +
         QStringLiteral("#/vms/device");
}

// Only a page of the local server itself may replace the built-in address:
// https to the loopback host by name or number, with an optional port and
// a path, and nothing that could carry a query or fragment of its own. A
// '%' only as a whole escape: a bare one would be read differently by
// every program that decodes the address.
bool IsLoopbackHttps(const QString& address) {
  static const QRegularExpression loopback(QStringLiteral(
      "^https://(127\\.0\\.0\\.1|localhost)(:[0-9]{1,5})?(/([A-Za-z0-9._~/-]|%[0-9A-Fa-f]{2})*)?$"));
  const QRegularExpressionMatch m = loopback.match(address);
  if (!m.hasMatch()) return false;
  const QString port = m.captured(2);
  if (port.isEmpty()) return true;
  const int number = port.mid(1).toInt();
  return number >= 1 && number <= 65535;
}

}  // namespace

QString PageAddress(int port, const QString& locale, const QString& vmsId, const QString& overrideFirstLine) {
  if (!overrideFirstLine.isEmpty() && IsLoopbackHttps(overrideFirstLine)) {
    return overrideFirstLine + AddressTail(locale, vmsId);
  }
  return QStringLiteral("https://localhost:") + QString::number(port) + QStringLiteral("/index.html") +
         AddressTail(locale, vmsId);
}

QString ReadPageAddressOverride(const QString& installDir) {
  if (installDir.isEmpty()) return QString();
  QFile file(installDir + QStringLiteral("/url.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  // One line is all that is used; a bounded read keeps a huge file harmless.
  const QByteArray line = file.readLine(4096);
  QString text = QString::fromUtf8(line);
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return text;
}

QString NormaliseSaveFolder(const QString& folder) {
  QString text;
  text.reserve(folder.size());
  for (QChar c : folder) {
    if (c == QLatin1Char('\\')) c = QLatin1Char('/');
    if (c == QLatin1Char('/') && text.endsWith(QLatin1Char('/'))) continue;
    text += c;
  }
  return text;
}

QString DatedDownloadFolder(const QString& saveFolder, const QDate& day) {
  QString folder = NormaliseSaveFolder(saveFolder);
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  // Plain ASCII digits whatever the desktop's locale: the page and the
  // server take the folder as a path.
  return folder + QString::asprintf("%04d%02d%02d", day.year(), day.month(), day.day()) + QLatin1Char('/');
}

QString MakeJsonText(const QString& key, const QString& value) {
  QJsonObject object;
  object.insert(key, value);
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
