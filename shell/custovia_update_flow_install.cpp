// The installer's checks and start: the file the download task left in the
// data folder is run only when it is still the file the cloud named (MD5),
// in a folder only this user can change, started as an executable by its
// own path (never through a file handler that would pick a program by its
// name or content).
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "shell/custovia_update_flow.h"
#include "vms-libs/util/md5.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char kInstallLog[] = "CustoviaSystem:: ";

bool IsMd5Text(const QByteArray& md5) {
  if (md5.size() != 32) return false;
  for (char c : md5) {
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

int UpdatePrepareUserOnlyFolder(const QString& folder) {
  QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
  struct stat st;
  if (path.isEmpty() || lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sthe installer folder is not a folder of this user\n", kInstallLog);
    return -1;
  }
  if ((st.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%scannot make the installer folder user-only\n", kInstallLog);
    return -1;
  }
  return 0;
}

int UpdateCheckInstaller(const QString& path, const QString& md5) {
  QByteArray expected = md5.toLatin1();
  if (!IsMd5Text(expected)) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sno MD5 for the installer, it is not run\n", kInstallLog);
    return -1;
  }
  QFileInfo info(path);
  if (!info.isAbsolute()) return -1;
  QByteArray folder = QFile::encodeName(info.absolutePath());
  struct stat fst;
  if (lstat(folder.constData(), &fst) != 0 || !S_ISDIR(fst.st_mode) || fst.st_uid != getuid() ||
      (fst.st_mode & 077) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sthe installer folder is not user-only, it is not run\n", kInstallLog);
    return -1;
  }
  QByteArray file = QFile::encodeName(info.absoluteFilePath());
  // Opened without following a link, and judged by what was opened.
  int fd = open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid();
  if (!own) {
    close(fd);
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sthe installer is not a file of this user, it is not run\n", kInstallLog);
    return -1;
  }
  char hex[33] = {};
  bool same = Md5FileHex(file.constData(), hex) == 0 && strcasecmp(hex, expected.constData()) == 0;
  if (!same) {
    close(fd);
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sthe installer's MD5 differs, it is not run\n", kInstallLog);
    return -1;
  }
  int rc = fchmod(fd, 0700);
  close(fd);
  return rc == 0 ? 0 : -1;
}

int UpdateStartInstaller(const QString& path) {
  QFileInfo info(path);
  qint64 pid = 0;
  if (!QProcess::startDetached(info.absoluteFilePath(), QStringList(), info.absolutePath(), &pid)) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sthe installer could not be started\n", kInstallLog);
    return -1;
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "%sinstaller started, pid %lld\n", kInstallLog, static_cast<long long>(pid));
  return 0;
}
