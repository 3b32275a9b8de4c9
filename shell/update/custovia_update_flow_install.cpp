// The installer's checks and start: the file the download task left in the
// data folder is run only when it is still the file the cloud named (MD5),
// in a folder only this user can change, started as an executable by its
// own path (never through a file handler that would pick a program by its
// name or content).
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "shell/update/custovia_update_flow.h"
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

// MD5 of all a descriptor reads from offset 0 (pread: its own offset is
// left alone), as 32 hex digits; -1 when a read fails.
int Md5DescriptorHex(int fd, char* out) {
  Md5Context ctx;
  if (MD5Init(&ctx) != 0) return -1;
  unsigned char block[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, block, sizeof(block), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      MD5Abandon(&ctx);
      return -1;
    }
    if (n == 0) break;
    if (MD5Update(&ctx, block, static_cast<uint32_t>(n)) != 0) {
      MD5Abandon(&ctx);
      return -1;
    }
    at += n;
  }
  unsigned char digest[16];
  if (MD5Final(digest, &ctx) != 0) return -1;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[32] = '\0';
  return 0;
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

int UpdateOpenInstaller(const QString& path, int* fd) {
  if (fd == nullptr) return -1;
  *fd = -1;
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
  int opened = open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return -1;
  struct stat st;
  if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    close(opened);
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sthe installer is not a file of this user, it is not run\n", kInstallLog);
    return -1;
  }
  *fd = opened;
  return 0;
}

int UpdateCheckOpenedInstaller(int fd, const QString& md5) {
  QByteArray expected = md5.toLatin1();
  if (fd < 0 || !IsMd5Text(expected)) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sno MD5 for the installer, it is not run\n", kInstallLog);
    return -1;
  }
  // The bytes of the file that was judged, not of whatever the path names
  // by now: read through the same descriptor, from its start.
  char hex[33] = {};
  bool same = Md5DescriptorHex(fd, hex) == 0 && strcasecmp(hex, expected.constData()) == 0;
  if (!same) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sthe installer's MD5 differs, it is not run\n", kInstallLog);
    return -1;
  }
  return fchmod(fd, 0700) == 0 ? 0 : -1;
}

int UpdateCheckInstaller(const QString& path, const QString& md5) {
  if (!IsMd5Text(md5.toLatin1())) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%sno MD5 for the installer, it is not run\n", kInstallLog);
    return -1;
  }
  int fd = -1;
  if (UpdateOpenInstaller(path, &fd) != 0) return -1;
  int rc = UpdateCheckOpenedInstaller(fd, md5);
  close(fd);
  return rc;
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
