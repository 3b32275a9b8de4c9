/*
 * Hands a non-empty target to a detached xdg-open and logs a failed launch; an empty target
 * returns false without a log line.
 */
#include "shell/window/desktop_open.h"

#include <QProcess>
#include <QStringList>

#include "vms-libs/util/qzwlog.h"

bool ShellOpenWithDesktop(const QString& target) {
  if (target.isEmpty()) return false;
  if (QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{target})) return true;
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "CustoviaSystem:: xdg-open could not be started\n");
  return false;
}
