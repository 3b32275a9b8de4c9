/*
 * Turns a page's text into a PageLinkMessage, with kNone as the answer for whatever fails a check
 * on the way.
 */
#include "shell/links/page_link_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "shell/links/json_repeated_names.h"

PageLinkMessage PageLinkMessageOf(const QString& text) {
  PageLinkMessage out;
  const QByteArray utf8 = text.toUtf8();
  // Has to come before parsing: the parsed object no longer shows that a name was repeated.
  if (JsonHasRepeatedName(utf8)) return out;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return out;
  const QJsonObject m = doc.object();
  const QJsonValue name = m.value(QStringLiteral("message"));
  if (name.isUndefined() || name.isNull()) return out;
  const QString message = name.toString();
  if (message == QLatin1String("downloadFile")) {
    // "speed" and "progress" come along; only the end is acted on.
    const QJsonValue done = m.value(QStringLiteral("data")).toObject().value(QStringLiteral("isCompleted"));
    out.kind = PageLinkMessage::kDownloadFile;
    // Only a JSON true completes the download; a missing "data", a 1 or a "true" in quotes leaves
    // completed false, though the kind is still kDownloadFile.
    out.completed = !done.isUndefined() && !done.isNull() && done.toBool();
  } else if (message == QLatin1String("restartServer")) {
    out.kind = PageLinkMessage::kRestartServer;
  }
  return out;
}
