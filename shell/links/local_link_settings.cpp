/*
 * Lays the deployment file's [local_server] values over the built-in defaults and keeps one copy
 * for the process. ShellLocalLinkSettings fills that copy on its first call and hands out a
 * reference to it; SetShellLocalLinkSettings overwrites the same object, and when called first it
 * keeps the file from being read. The certificate path and the log masking both draw on this copy.
 */
#include "shell/links/local_link_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include "shell/startup/shell_deployment_settings.h"
#include "vms-libs/util/qzwlog.h"

namespace {

bool g_loaded = false;
LocalLinkSettings g_settings;

bool IsDigits(const QString& text) {
  // The token becomes part of the probe's request path, so digits alone keep it from adding a
  // slash or a line break. The caller trims first, as "$" would also match before a final line
  // feed.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,32}$"));
  return digits.match(text).hasMatch();
}

bool IsIdText(const QString& text) {
  static const QRegularExpression id(QStringLiteral("^[0-9A-Za-z_-]{1,127}$"));
  return id.match(text).hasMatch();
}

}  // namespace

LocalLinkSettings ReadLocalLinkSettings(const QString& path) {
  LocalLinkSettings s;
  if (!QFile::exists(path)) return s;
  QSettings file(path, QSettings::IniFormat);
  const QString token = file.value(QStringLiteral("local_server/token")).toString().trimmed();
  const QString vmsId = file.value(QStringLiteral("local_server/vms_id")).toString().trimmed();
  const QString cert = file.value(QStringLiteral("local_server/cert")).toString().trimmed();
  // Named, never shown: the values are what the server checks.
  if (!token.isEmpty()) {
    if (IsDigits(token)) {
      s.token = token;
    } else {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: deployment setting local_server/token refused\n");
    }
  }
  if (!vmsId.isEmpty()) {
    if (IsIdText(vmsId)) {
      s.vmsId = vmsId;
    } else {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: deployment setting local_server/vms_id refused\n");
    }
  }
  if (!cert.isEmpty()) s.serverCertFile = cert;
  return s;
}

const LocalLinkSettings& ShellLocalLinkSettings() {
  // A flag of its own is needed because unread settings already hold usable defaults. Later
  // changes to the file are not picked up.
  if (!g_loaded) {
    g_settings = ReadLocalLinkSettings(ShellDeploymentSettingsPath());
    g_loaded = true;
  }
  return g_settings;
}

void SetShellLocalLinkSettings(const LocalLinkSettings& settings) {
  g_settings = settings;
  g_loaded = true;
}

QString LocalServerCertFile() {
  const LocalLinkSettings& s = ShellLocalLinkSettings();
  if (!s.serverCertFile.isEmpty()) return s.serverCertFile;
  return QCoreApplication::applicationDirPath() + QStringLiteral(LOCAL_LINK_CERT_SUBPATH);
}

QString LocalLinkMasked(const QString& text) {
  QString out = text;
  const QString& id = ShellLocalLinkSettings().vmsId;
  // Replacing an empty text would put "***" between all characters; an empty id can come only
  // through SetShellLocalLinkSettings, as reading keeps the default instead.
  if (!id.isEmpty()) out.replace(id, QStringLiteral("***"));
  return out;
}
