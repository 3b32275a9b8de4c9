// What the browser host takes from its surroundings. The tool starts it
// without arguments, so everything has a default that fits the
// installation folder (the host in H5/, the local server in server/ beside
// it); tests and a person debugging override them through the environment:
//
//   WEBFRAMEHOST_LINK_PORT    the tool's page link port on 127.0.0.1 (7568)
//   WEBFRAMEHOST_SERVER_CERT  the local server's certificate, the only one
//                             the host trusts (../server/cert/server.crt)
//   WEBFRAMEHOST_CONTROL      a local socket path: when set, the host takes
//                             test commands there (host_control.h)
//   WEBFRAMEHOST_PARENT_PID   the pid of the tool that started it: the host
//                             ends when that process goes (EndWithParent)
#pragma once
#include <QByteArray>
#include <QString>

namespace webframehost {

struct HostOptions {
  int linkPort = 7568;
  QString serverCertPath;
  QString controlPath;
};

// Fills *out from the environment and the host's own folder. false with a
// reason in *error when a value is unusable.
bool ReadHostOptions(const QString& programDir, HostOptions* out, QString* error);

// The folder the program was started from: that of argv0 when it names a
// path (a link to the program stays in its own installation folder, as
// the tests arrange them), else that of /proc/self/exe. Usable before the
// application object exists.
QString ProgramDir(const char* argv0);

// Chromium's switches for this host, after what the caller already set:
// software rendering, no background requests to the outside (the host only
// ever talks to loopback), and the sandbox off only when running as root,
// where Chromium cannot start it.
QByteArray ChromiumFlags(const QByteArray& existing, bool asRoot);

// Asks the system for SIGTERM when the tool named by WEBFRAMEHOST_PARENT_PID
// goes, and takes the variable out of the environment the page's processes
// inherit. false when the tool is already gone (the host should end at
// once); true when it lives or none is named.
bool EndWithParent();

}  // namespace webframehost
