/*
 * Finds the deployment's INI file and hands its values to the engine, the device keys through
 * IPCUtils and the update values through the context. Each value is trimmed, skipped when empty
 * and counted when the engine accepts it. A missing file is no error and counts 0.
 */
#include "shell/startup/shell_deployment_settings.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_utils_device.h"
#include "vms-libs/util/qzwlog.h"

// Needs the application object to exist, as applicationDirPath depends on it.
QString ShellDeploymentSettingsPath() {
  const char* override = getenv("ORVEX_DEPLOYMENT_FILE");
  // An empty variable counts as unset. A named file that does not exist is not replaced by the one
  // beside the program; the callers then apply nothing.
  if (override != nullptr && override[0] != '\0') return QString::fromUtf8(override);
  return QCoreApplication::applicationDirPath() + QStringLiteral("/deployment.ini");
}

int ApplyDeploymentSettingsFrom(const QString& path) {
  if (!QFile::exists(path)) return 0;
  QSettings settings(path, QSettings::IniFormat);
  // The position is the index handed to SetDevicePublicKey (public_key_1 goes in as 0), so the
  // order must stay.
  static const char* const kKeys[IPC_DEVICE_KEY_COUNT] = {"device/public_key_1", "device/public_key_2"};
  int set = 0;
  for (int which = 0; which < IPC_DEVICE_KEY_COUNT; ++which) {
    QString text = settings.value(QString::fromLatin1(kKeys[which])).toString().trimmed();
    if (text.isEmpty()) continue;
    // PEM kept on one line of the file carries its line breaks as "\n".
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    if (IPCUtils::SetDevicePublicKey(which, text.toUtf8().constData()) == 0) {
      ++set;
    } else {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: deployment setting %s refused\n", kKeys[which]);
    }
  }
  // A refused key and an absent one both lower the count; only the log tells them apart.
  return set;
}

int ApplyDeploymentSettings() { return ApplyDeploymentSettingsFrom(ShellDeploymentSettingsPath()); }

int ApplyDeploymentUpdateSettingsFrom(const QString& path, IPCAPPCONTEXT* context) {
  if (context == nullptr || !QFile::exists(path)) return 0;
  QSettings settings(path, QSettings::IniFormat);
  int set = 0;
  const QString url = settings.value(QStringLiteral("update/url")).toString().trimmed();
  if (!url.isEmpty()) {
    if (context->SetDeviceApiCloudUrl(url.toUtf8().constData()) == 0) {
      ++set;
    } else {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: deployment setting update/url refused\n");
    }
  }
  // A list written with commas is read by QSettings as a list of texts.
  const QString hosts = settings.value(QStringLiteral("update/allowed_hosts")).toStringList().join(QLatin1Char(','));
  // An absent key gives an empty list and so an empty text. The list "host1", "host2" was joined
  // to "host1,host2"; toString would give nothing for a list of two.
  if (!hosts.trimmed().isEmpty()) {
    if (context->SetUpdateHostAllowList(hosts.trimmed().toUtf8().constData()) == 0) {
      ++set;
    } else {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: deployment setting update/allowed_hosts refused\n");
    }
  }
  return set;
}

int ApplyDeploymentUpdateSettings(IPCAPPCONTEXT* context) {
  return ApplyDeploymentUpdateSettingsFrom(ShellDeploymentSettingsPath(), context);
}
