#include "shell/startup/install_folder.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

QString ShellInstallFolder() {
  const QByteArray override = qgetenv("ORVEX_INSTALL_DIR");
  QString folder;
  if (!override.isEmpty()) {
    folder = QFile::decodeName(override);
  } else {
    // The kernel's own link to the running program, links resolved, so a
    // start through a symbolic link still finds server/ and H5/.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    folder = QFileInfo(exe).absolutePath();
  }
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}
