/*
 * Runs the start steps in a fixed order, without stopping at one that fails: results go to the
 * log, and a busy port is also kept for portState. Until a Take call, the object owns the host and
 * the page link, which have no Qt parent, and its destructor shuts them down. A Take call passes
 * ownership to the window.
 */
#include "shell/window/outside_start.h"

#include <QHostAddress>
#include <QTimer>
#include <QWebSocketServer>

#include "platform/plat_install_names.h"
#include "shell/links/my_web_socket_server.h"
#include "shell/startup/install_folder.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/window/custovia_system.h"
#include "shell/window/local_server_process.h"
#include "shell/window/web_host_process.h"
#include "vms-libs/util/qzwlog.h"

void OutsideStopStaleServer(const QString& appFolder, int waitMs) {
  qint64 pid = 0;
  // Without a readable pid, nothing is stopped or logged.
  if (LocalServerReadPid(appFolder, &pid) != 0) return;
  const int rc = LocalServerStopStale(appFolder, waitMs);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: stale local server %lld: %d\n", static_cast<long long>(pid),
         rc);
}

int OutsideProbePorts(int pageLinkPort) {
  int state = kPortsFree;
  const struct {
    int port;
    int busyState;
  } probes[] = {{8100, kPort8100Busy}, {8101, kPort8101Busy}, {pageLinkPort, kPort7568Busy}};
  // The first busy port decides the result: with 8100 and 8101 both taken, the state is
  // kPort8100Busy and the later ports stay unprobed.
  for (const auto& probe : probes) {
    QWebSocketServer check(QStringLiteral("Check%1 Server").arg(probe.port), QWebSocketServer::NonSecureMode);
    if (!check.listen(QHostAddress::Any, static_cast<quint16>(probe.port))) {
      state = probe.busyState;
      break;
    }
    // Frees the port again, so that the page link can listen on it afterwards.
    check.close();
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: port status %d\n", state);
  return state;
}

void OutsideStartLocalServer(const QString& appFolder) {
  const int port = ShellGlobalsRecord()->serverPort();
  // A result of 0 means that the script was launched, not that the server already listens.
  const int rc = LocalServerStart(appFolder, port);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: local server started on port %d: %d\n", port, rc);
}

void OutsideStartWebHost(WebHostProcess* host, const QString& appFolder) {
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "strat CEF \n");
  const bool started = host->Start(appFolder + QStringLiteral("/" PLAT_INSTALL_HOST_FOLDER "/" PLAT_INSTALL_HOST_PROGRAM));
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: browser host started: %d pid %lld\n", started ? 1 : 0,
         static_cast<long long>(host->Pid()));
}

CustoviaOutsideStart::CustoviaOutsideStart(const MainWindowTimings& windowTimings)
    : timings(windowTimings), folder(ShellInstallFolder()) {
  // Must come before the new server's start, which rewrites app.pid; run later, this could stop
  // the new server.
  OutsideStopStaleServer(folder, timings.staleStopWaitMs);
  ports = OutsideProbePorts(timings.pageLinkPort);
  OutsideStartLocalServer(folder);
  link = new MyWebSocketServer(nullptr, static_cast<quint16>(timings.pageLinkPort), timings.pageLink);
  link->HoldConnections(true);
  host = new WebHostProcess();
  hostWatch = QObject::connect(host, &WebHostProcess::signalExited, [this] { hostEnded = true; });
  OutsideStartWebHost(host, folder);
}

CustoviaOutsideStart::~CustoviaOutsideStart() {
  // Either Take call sets this flag and so turns off the clean-up of both objects; a caller that
  // takes one must take the other too.
  if (taken) return;
  const bool hostEnded = host->Terminate(timings.hostQuitWaitMs);
  const int serverStopped = LocalServerStopAtQuit(folder, ShellGlobalsRecord()->serverPort());
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: host ended %d, server stop %d\n", hostEnded ? 1 : 0,
         serverStopped);
  delete host;
  delete link;
}

WebHostProcess* CustoviaOutsideStart::TakeHost(QObject* parent) {
  taken = true;
  // The slot captures this object, which may be destroyed while the host lives on under its new
  // parent.
  QObject::disconnect(hostWatch);
  host->setParent(parent);
  return host;
}

// The link is also the timer's context object, so the release is dropped if the link is deleted
// first.
MyWebSocketServer* CustoviaOutsideStart::TakePageLink(QWidget* parent) {
  taken = true;
  link->setParent(parent);
  // Released from the event loop: the window connects its slots first.
  QTimer::singleShot(0, link, [l = link] { l->HoldConnections(false); });
  return link;
}
