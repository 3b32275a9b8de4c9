#include "shell/window/local_server_process.h"

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <vector>

#include "platform/plat_install_names.h"
#include "platform/plat_proc_kill.h"
#include "platform/plat_proc_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// How long a killed server gets to be gone; SIGKILL is not refused.
constexpr int kKillWaitMs = 500;
constexpr int kQuitWaitMs = 2000;

int SystemSignal(int pid, int signal) { return signal == SIGKILL ? PlatProcKill(pid) : PlatProcTerminate(pid); }

LocalServerSignalSender g_sendSignal = SystemSignal;

QString ServerFolder(const QString& installDir) { return installDir + QStringLiteral("/" PLAT_INSTALL_SERVER_FOLDER); }

// Whether pid is a live process of this user whose program lies inside the
// installation's server/ folder. *gone is set when there is no such process
// any more (nothing to stop).
int CheckServerProcess(const QString& installDir, qint64 pid, bool* gone) {
  *gone = false;
  if (pid <= 1 || pid > 0x7fffffff) return LOCAL_SERVER_ERR_REFUSED;
  PlatProcEntry entry;
  if (PlatProcTableRead((int)pid, &entry) != 0 || entry.state == 'Z' || entry.state == 'X') {
    *gone = true;
    return LOCAL_SERVER_OK;
  }
  if (entry.uid != (unsigned)geteuid()) return LOCAL_SERVER_ERR_REFUSED;
  // The kernel names a program replaced on disk since it started with this
  // mark; where it ran from still counts.
  std::string exe = entry.exe;
  static const std::string kDeleted = " (deleted)";
  if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    exe.resize(exe.size() - kDeleted.size());
  }
  const QString folder = QFileInfo(ServerFolder(installDir)).canonicalFilePath();
  if (exe.empty() || folder.isEmpty()) return LOCAL_SERVER_ERR_REFUSED;
  const QString program = QFile::decodeName(QByteArray(exe.data(), (int)exe.size()));
  if (!program.startsWith(folder + QLatin1Char('/'))) return LOCAL_SERVER_ERR_REFUSED;
  return LOCAL_SERVER_OK;
}

// A signal the kernel refused: the server runs on, which the caller must
// hear of (its port stays taken).
int Refused(const char* when, qint64 pid, const char* signal) {
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "CustoviaSystem:: %s: %s to local server pid %lld refused\n", when, signal,
         (long long)pid);
  return LOCAL_SERVER_ERR_FAILED;
}

// Stops pid, which has passed CheckServerProcess: SIGTERM, the wait, then
// SIGKILL once it is checked again.
int StopCheckedServer(const QString& installDir, qint64 pid, int termWaitMs, const char* when) {
  bool gone = false;
  int sent = g_sendSignal((int)pid, SIGTERM);
  if (sent == -2) return LOCAL_SERVER_OK;  // ended in between
  if (sent != 0) return Refused(when, pid, "SIGTERM");
  if (PlatProcWaitGone((int)pid, termWaitMs > 0 ? termWaitMs : 0) == 1) return LOCAL_SERVER_OK;
  // Checked once more: the pid must still be the same server before it is
  // killed outright.
  const int rc = CheckServerProcess(installDir, pid, &gone);
  if (rc != 0 || gone) return rc;
  sent = g_sendSignal((int)pid, SIGKILL);
  if (sent == -2) return LOCAL_SERVER_OK;
  if (sent != 0) return Refused(when, pid, "SIGKILL");
  if (PlatProcWaitGone((int)pid, kKillWaitMs) == 1) return LOCAL_SERVER_OK;
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "CustoviaSystem:: %s: local server pid %lld did not end\n", when,
         (long long)pid);
  return LOCAL_SERVER_ERR_STILL_RUNNING;
}

// The process app.pid names, after the checks. *pid is set to it (0 when
// app.pid names none).
int CheckNamedServer(const QString& installDir, const char* when, qint64* pid, bool* gone) {
  *pid = 0;
  *gone = true;
  if (LocalServerReadPid(installDir, pid) != 0) return LOCAL_SERVER_OK;  // nothing named: nothing to stop
  const int rc = CheckServerProcess(installDir, *pid, gone);
  if (rc != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "CustoviaSystem:: %s: app.pid names pid %lld, not our local server; left alone\n",
           when, (long long)*pid);
  }
  return rc;
}

int StopServer(const QString& installDir, int termWaitMs, const char* when) {
  qint64 pid = 0;
  bool gone = true;
  const int rc = CheckNamedServer(installDir, when, &pid, &gone);
  if (rc != 0 || gone) return rc;
  return StopCheckedServer(installDir, pid, termWaitMs, when);
}

// Whether another live process of this user runs the tool's program of
// this installation; *pid is set to the first found.
bool OtherToolCopyRuns(const QString& installDir, qint64* pid) {
  const QString tool = QFileInfo(installDir + QStringLiteral("/" PLAT_INSTALL_TOOL_PROGRAM)).canonicalFilePath();
  std::vector<PlatProcEntry> table;
  if (tool.isEmpty() || PlatProcTableSnapshot(&table) != 0) return false;
  static const std::string kDeleted = " (deleted)";
  for (const PlatProcEntry& entry : table) {
    if (entry.pid == (int)getpid() || entry.uid != (unsigned)geteuid() || entry.exe.empty()) continue;
    std::string exe = entry.exe;
    if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
      exe.resize(exe.size() - kDeleted.size());
    if (QFile::decodeName(QByteArray(exe.data(), (int)exe.size())) == tool) {
      *pid = entry.pid;
      return true;
    }
  }
  return false;
}

// Stops this copy's own server: the processes of this user inside server/
// that listen on port; *found tells whether there was one. The first
// failure, else 0.
int StopServersOnPort(const QString& installDir, int port, int termWaitMs, const char* when, bool* found) {
  *found = false;
  std::vector<PlatProcEntry> table;
  if (port <= 0 || PlatProcTableSnapshot(&table) != 0) return LOCAL_SERVER_OK;
  int result = LOCAL_SERVER_OK;
  for (const PlatProcEntry& entry : table) {
    if (entry.uid != (unsigned)geteuid() || entry.exe.empty()) continue;
    bool gone = false;
    if (CheckServerProcess(installDir, entry.pid, &gone) != 0 || gone) continue;
    if (PlatProcListensOnPort(entry.pid, port) != 1) continue;
    *found = true;
    const int rc = StopCheckedServer(installDir, entry.pid, termWaitMs, when);
    if (result == LOCAL_SERVER_OK) result = rc;
  }
  return result;
}

}  // namespace

int LocalServerReadPid(const QString& installDir, qint64* pid) {
  if (pid == nullptr) return LOCAL_SERVER_ERR_FAILED;
  QFile file(ServerFolder(installDir) + QStringLiteral("/" PLAT_INSTALL_SERVER_PID_FILE));
  if (!file.open(QIODevice::ReadOnly)) return LOCAL_SERVER_ERR_NO_PID;
  const QByteArray line = file.readLine(64).trimmed();
  if (line.isEmpty()) return LOCAL_SERVER_ERR_NO_PID;
  bool ok = false;
  const qint64 value = line.toLongLong(&ok, 10);
  if (!ok) return LOCAL_SERVER_ERR_NO_PID;
  *pid = value;
  return LOCAL_SERVER_OK;
}

int LocalServerStopStale(const QString& installDir, int waitMs) {
  // Another copy of the tool from this installation (another session of
  // this user) may run on the server app.pid names: stopping it would cut
  // that copy off its page. Only a server no copy may still use is stale.
  qint64 other = 0;
  if (OtherToolCopyRuns(installDir, &other)) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE,
           "CustoviaSystem:: stale server stop: another copy of the tool runs (pid %lld); its server is left alone\n",
           (long long)other);
    return LOCAL_SERVER_OK;
  }
  return StopServer(installDir, waitMs, "stale server stop");
}

int LocalServerStart(const QString& installDir, int port) {
  if (port <= 0 || port > 65535) return LOCAL_SERVER_ERR_FAILED;
  const QString folder = ServerFolder(installDir);
  const QString script = folder + QStringLiteral("/" PLAT_INSTALL_SERVER_START);
  if (!QFileInfo(script).isFile()) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "CustoviaSystem:: local server start script missing\n");
    return LOCAL_SERVER_ERR_FAILED;
  }
  // The script path and the port are separate arguments, never parsed as a
  // command line; a detached start leaves no child of ours to reap.
  const QStringList arguments{script, QString::number(port)};
  if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments, folder)) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "CustoviaSystem:: local server start script could not be run\n");
    return LOCAL_SERVER_ERR_FAILED;
  }
  return LOCAL_SERVER_OK;
}

int LocalServerStopAtQuit(const QString& installDir, int port) {
  // Copies of the tool in other sessions may run from the same
  // installation, each with a server of its own on its own port, while
  // app.pid names only the server that started last: stopping that one
  // would end another copy's server and leave this copy's running for ever.
  // So this copy's server is the one that listens on its port.
  const int waitMs = kQuitWaitMs - kKillWaitMs;
  bool found = false;
  const int own = StopServersOnPort(installDir, port, waitMs, "quit", &found);
  if (found) return own;
  // None listens on the port (yet, or any more): the one app.pid names,
  // unless it already serves another port, which makes it another copy's.
  qint64 pid = 0;
  bool gone = true;
  const int rc = CheckNamedServer(installDir, "quit", &pid, &gone);
  if (rc != 0 || gone) return rc;
  if (port > 0 && PlatProcListensOnPort((int)pid, 0) == 1) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE,
           "CustoviaSystem:: quit: local server pid %lld serves another port, another copy's; left alone\n",
           (long long)pid);
    return LOCAL_SERVER_OK;
  }
  return StopCheckedServer(installDir, pid, waitMs, "quit");
}

void LocalServerSetSignalSenderForTest(LocalServerSignalSender sender) {
  g_sendSignal = sender != nullptr ? sender : SystemSignal;
}
