/*
 * The host's start-up settings are worked out here from the environment, the program's folder and
 * the user it runs as. ProgramDir supplies the folder from which ReadHostOptions derives the
 * default certificate path; ChromiumFlags and EndWithParent stand apart from both.
 */
#include "standins/H5/host_options.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

namespace webframehost {

QString ProgramDir(const char* argv0) {
  const QString started = QString::fromLocal8Bit(argv0 != nullptr ? argv0 : "");
  // absolutePath does not resolve links, so a linked program keeps the link's folder.
  if (started.contains(QLatin1Char('/'))) return QFileInfo(started).absolutePath();
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

bool ReadHostOptions(const QString& programDir, HostOptions* out, QString* error) {
  *out = HostOptions();
  const QByteArray port = qgetenv("WEBFRAMEHOST_LINK_PORT");
  if (!port.isEmpty()) {
    bool ok = false;
    int value = port.toInt(&ok);
    // toInt clears ok for text such as "80x" or a number too large for an int; 0 is refused by the
    // range.
    if (!ok || value < 1 || value > 65535) {
      *error = QStringLiteral("WEBFRAMEHOST_LINK_PORT is not a port: ") + QString::fromLocal8Bit(port);
      return false;
    }
    out->linkPort = value;
  }
  const QString cert = qEnvironmentVariable("WEBFRAMEHOST_SERVER_CERT");
  // With programDir /opt/t/H5 the default becomes /opt/t/server/cert/server.crt.
  out->serverCertPath = cert.isEmpty() ? QDir::cleanPath(programDir + QStringLiteral("/../server/cert/server.crt")) : cert;
  if (!QFileInfo(out->serverCertPath).isAbsolute()) {
    *error = QStringLiteral("WEBFRAMEHOST_SERVER_CERT must be an absolute path");
    return false;
  }
  out->controlPath = qEnvironmentVariable("WEBFRAMEHOST_CONTROL");
  if (!out->controlPath.isEmpty() && !QFileInfo(out->controlPath).isAbsolute()) {
    *error = QStringLiteral("WEBFRAMEHOST_CONTROL must be an absolute path");
    return false;
  }
  return true;
}

QByteArray ChromiumFlags(const QByteArray& existing, bool asRoot) {
  QByteArray flags = existing.trimmed();
  const char* own[] = {
      "--disable-gpu",  // software rendering: no GPU process, works under Xvfb
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-domain-reliability",
      "--disable-sync",
      "--disable-breakpad",
      "--no-pings",
      "--no-proxy-server",  // loopback only: a proxy from the environment must not see the pages
  };
  for (const char* f : own) {
    if (!flags.isEmpty()) flags += ' ';
    flags += f;
  }
  if (asRoot) flags += " --no-sandbox";
  return flags;
}

bool EndWithParent() {
  const QByteArray named = qgetenv("WEBFRAMEHOST_PARENT_PID");
  qunsetenv("WEBFRAMEHOST_PARENT_PID");
  bool ok = false;
  const qint64 parent = named.toLongLong(&ok);
  // An unset or malformed value, or a pid of 1 or less, means no parent to follow, and the host
  // runs on its own.
  if (!ok || parent <= 1) return true;
  // The death signal reports only a later end of the parent. If the parent went earlier, this
  // process already has another one and getppid differs from the named pid.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Asked after the request, so a tool that went before it is seen here.
  return (qint64)getppid() == parent;
}

}  // namespace webframehost
