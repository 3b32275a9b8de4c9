/*
 * Reads the status socket's texts and checks the addresses in them before they become a QUrl.
 * StatusParseObject yields the JSON object; StatusTopicOf picks the kind from its topic and passes
 * the port, host or address through the helpers. These report refusal by value, an invalid QUrl or
 * port 0, which StatusTopicOf turns into the refused kinds.
 */
#include "shell/links/status_socket_message.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include "shell/links/json_repeated_names.h"

namespace {

// The patterns are anchored with \A and \z: PCRE's "$" also matches before
// a final line feed, which would let "19.18.0.9\n" pass as an address.
bool IsHostName(const QString& host) {
  // One label has 1 to 63 characters: a first, up to 61 in the middle and a last, with no hyphen
  // at either end. The empty label left by a doubled or trailing dot fails here.
  static const QRegularExpression label(QStringLiteral("\\A[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\z"));
  if (host.isEmpty() || host.size() > 253) return false;
  const QStringList labels = host.split(QLatin1Char('.'));
  // All-digit labels would make a malformed address pass as a name.
  bool allNumeric = true;
  for (const QString& l : labels) {
    if (!label.match(l).hasMatch()) return false;
    bool number = false;
    l.toInt(&number);
    allNumeric = allNumeric && number;
  }
  return !allNumeric;
}

bool IsIpv4(const QString& text) {
  static const QRegularExpression dotted(QStringLiteral("\\A(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\z"));
  const QRegularExpressionMatch m = dotted.match(text);
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 4; ++i) {
    if (m.captured(i).toInt() > 255) return false;
  }
  return true;
}

}  // namespace

bool StatusParseObject(const QString& text, QJsonObject* out) {
  const QByteArray utf8 = text.toUtf8();
  if (JsonHasRepeatedName(utf8)) return false;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  *out = doc.object();
  return true;
}

// An object without a numeric errorCode counts as accepted: {} passes, {"errorCode":5} does not.
bool StatusAnswerAccepted(const QString& text) {
  QJsonObject m;
  if (!StatusParseObject(text, &m)) return false;
  const QJsonValue code = m.value(QStringLiteral("errorCode"));
  // Compared as the double it is: a code beyond the int range is an error
  // like any other, never a conversion that may come out 0.
  return !code.isDouble() || code.toDouble() == 0.0;
}

// Gives -1 for no port, 0 for one to refuse, else the port itself. 0 can serve as the refusal
// because StatusDevicePageUrl takes only -1 and 1 to 65535.
int64_t StatusDevicePort(const QJsonValue& port) {
  if (port.isUndefined() || port.isNull()) return -1;
  if (!port.isDouble()) return 0;
  const double p = port.toDouble();
  // The range is tested before the cast, since converting a double that int64_t cannot hold is
  // undefined.
  if (!(p >= -1.0 && p <= 65535.0)) return 0;  // also NaN
  const int64_t whole = static_cast<int64_t>(p);
  // The cast drops any fraction, so 8443.5 becomes 8443, differs from p and is refused.
  return static_cast<double>(whole) == p ? whole : 0;
}

QUrl StatusDevicePageUrl(const QString& ip, int64_t port) {
  if (!IsIpv4(ip) && !IsHostName(ip)) return QUrl();
  if (port != -1 && (port < 1 || port > 65535)) return QUrl();
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(ip);
  if (port != -1) url.setPort(static_cast<int>(port));
  // A host QUrl would not take leaves it without one ("https://:3").
  if (!url.isValid() || url.host().isEmpty()) return QUrl();
  return url;
}

QUrl StatusWebAddress(const QString& text) {
  // Strict mode rejects malformed text where the tolerant default would try to repair it. Text
  // without a scheme, such as "example.com", then fails the scheme test.
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    return QUrl();
  }
  return url;
}

StatusTopic StatusTopicOf(const QJsonObject& m) {
  StatusTopic t;
  const QJsonValue topicValue = m.value(QStringLiteral("topic"));
  if (topicValue.isUndefined() || topicValue.isNull()) return t;
  const QString topic = topicValue.toString();
  // Only the ending of the topic counts, so any prefix may stand before it. None of these endings
  // is the tail of another, which leaves the order of the tests free; a new one that breaks this
  // must be tested before the shorter.
  if (topic.endsWith(QLatin1String("device-forward"))) {
    const int64_t port = StatusDevicePort(m.value(QStringLiteral("port")));
    t.url = StatusDevicePageUrl(m.value(QStringLiteral("ip")).toString(), port);
    t.kind = t.url.isValid() ? StatusTopic::kDevicePage : StatusTopic::kRefusedDevicePage;
  } else if (topic.endsWith(QLatin1String("url-forward"))) {
    t.url = StatusWebAddress(m.value(QStringLiteral("url")).toString());
    t.kind = t.url.isValid() ? StatusTopic::kWebAddress : StatusTopic::kRefusedWebAddress;
  } else if (topic.endsWith(QLatin1String("interface-start-up"))) {
    t.kind = StatusTopic::kInterfaceStarted;
  } else if (topic.endsWith(QLatin1String("folder-path-forward"))) {
    t.kind = StatusTopic::kOpenFolder;
    // A missing or non-string folderPath leaves folder empty while the kind stays kOpenFolder.
    t.folder = m.value(QStringLiteral("folderPath")).toString();
  } else if (topic.endsWith(QLatin1String("auth-response-interface-open"))) {
    t.kind = StatusTopic::kOpenSettings;
  }
  return t;
}
