#include "shell/startup/device_file_migration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vms-libs/util/qzwlog.h"

namespace {

const char kDeviceFile[] = "/server/data/dev.dat";

// Whether the two files hold the same bytes.
bool SameContents(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  if (fa.size() != fb.size()) return false;
  constexpr qint64 kChunk = 64 * 1024;
  for (;;) {
    const QByteArray ca = fa.read(kChunk);
    const QByteArray cb = fb.read(kChunk);
    if (ca != cb) return false;
    if (ca.isEmpty()) return fa.atEnd() && fb.atEnd();
  }
}

int RemoveOldFolder(const QString& oldDir) {
  // A link named like the old folder may point anywhere; emptying its
  // target could delete what is not ours.
  if (QFileInfo(oldDir).isSymLink()) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "Clear Old Failed \n");
    return DEVICE_FILE_MIGRATION_ERR_REMOVE;
  }
  if (QDir(oldDir).removeRecursively()) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_INFO, "Clear Old Successful \n");
    return DEVICE_FILE_MIGRATION_OK;
  }
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "Clear Old Failed \n");
  return DEVICE_FILE_MIGRATION_ERR_REMOVE;
}

}  // namespace

int MigrateDeviceFile(const QString& appDir) {
  if (appDir.isEmpty()) return DEVICE_FILE_MIGRATION_ERR_FAILED;
  const QString app = QDir::cleanPath(QDir(appDir).absolutePath());
  const QFileInfo appInfo(app);
  const QString name = appInfo.fileName();
  if (name.isEmpty() || name == QStringLiteral(DEVICE_FILE_OLD_FOLDER_NAME)) return DEVICE_FILE_MIGRATION_OK;
  // The sibling of the old name, never a path made by editing appDir's
  // text (a name that also occurs higher up would point elsewhere).
  const QString parent = appInfo.absolutePath();
  const QString oldDir = parent + QStringLiteral("/" DEVICE_FILE_OLD_FOLDER_NAME);
  const QFileInfo oldInfo(oldDir);
  if (!oldInfo.isDir()) return DEVICE_FILE_MIGRATION_OK;
  const QString oldCanonical = oldInfo.canonicalFilePath();
  const QString appCanonical = appInfo.canonicalFilePath();
  if (oldCanonical.isEmpty() || appCanonical.isEmpty() || oldCanonical == appCanonical ||
      appCanonical.startsWith(oldCanonical + QLatin1Char('/'))) {
    return DEVICE_FILE_MIGRATION_OK;
  }

  const QString source = oldDir + QLatin1String(kDeviceFile);
  const QString target = app + QLatin1String(kDeviceFile);
  const bool haveSource = QFileInfo(source).isFile();
  const bool haveTarget = QFileInfo::exists(target);
  if (!haveSource) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "./Orvex Configuration Tools/server/data/dev.dat file not exist\n");
  }
  // Nothing to bring over, or the installation has its own device file
  // already (which is never overwritten): only the old folder goes.
  if (!haveSource || haveTarget) return RemoveOldFolder(oldDir);

  const QString targetFolder = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(targetFolder)) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "./server/data/dev.dat file create failed\n");
  }
  const bool copied = QFile::copy(source, target);
  // The old folder goes only once its device file is known to be here
  // whole; a short or failed copy is taken away again, so the next start
  // tries afresh instead of taking it for an existing device file.
  if (!copied || !SameContents(source, target)) {
    if (copied) QFile::remove(target);
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "dev.dat Copy Failed\n");
    return DEVICE_FILE_MIGRATION_ERR_COPY;
  }
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "dev.dat Copy Successful\n");
  return RemoveOldFolder(oldDir);
}
