#include "shell/window/web_host_process.h"

#include <unistd.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/plat_process.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// How long a killed host gets to be gone.
constexpr int kKillReapMs = 5000;
// How often an ended host is looked for without a process descriptor.
constexpr int kEndPollMs = 50;

}  // namespace

// The host is started with posix_spawn, not with a fork of the tool: a
// forked child that waits for the tool's go-ahead before its exec is left
// hanging for ever when the tool dies in between, holding the tool's
// database files and the page link's port, so the next start of the tool
// cannot serve its page. A spawned child goes on to its exec whatever
// happens to the tool.
WebHostProcess::WebHostProcess(QObject* parent) : QObject(parent) {}

WebHostProcess::~WebHostProcess() {
  // The window stops the host at quit; one still running when its handle
  // goes is stopped here with a bounded wait, so no host is left orphaned.
  if (pid != 0) Terminate(1000);
}

bool WebHostProcess::Start(const QString& program) {
  if (IsRunning()) return false;
  const QByteArray path = program.toLocal8Bit();
  const QByteArray parent = QByteArray(WEB_HOST_PARENT_PID_VARIABLE "=") + QByteArray::number((qint64)getpid());
  const char* env[] = {parent.constData()};
  int child = 0;
  if (path.isEmpty() || PlatProcessSpawnEnv(path.constData(), nullptr, 0, env, 1, &child) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: browser host could not be started\n");
    return false;
  }
  pid = child;
  endFd = PlatProcessWaitFd(pid);
  if (endFd >= 0) {
    endNotifier = new QSocketNotifier(endFd, QSocketNotifier::Read, this);
    connect(endNotifier, &QSocketNotifier::activated, this, [this] { slotMaybeEnded(); });
  } else {
    endPoll = new QTimer(this);
    connect(endPoll, &QTimer::timeout, this, [this] { slotMaybeEnded(); });
    endPoll->start(kEndPollMs);
  }
  return true;
}

bool WebHostProcess::Terminate(int waitMs) {
  if (pid == 0) return true;
  // Whatever happens below, the end of this child is not news any more.
  int exitCode = 0, crashed = 0;
  PlatProcessTerminate(pid);
  if (PlatProcessWait(pid, waitMs > 0 ? waitMs : 0, &exitCode, &crashed) != 0) {
    pid = 0;
    StopWatching();
    return true;
  }
  PlatProcessKill(pid);
  // SIGKILL cannot be refused; the wait only reaps it. On a loaded machine
  // the end of a browser's process tree takes seconds, and a host still
  // there would keep a restart from starting the next one.
  bool ended = PlatProcessWait(pid, kKillReapMs, &exitCode, &crashed) != 0;
  if (ended) {
    pid = 0;
    StopWatching();
  }
  return ended;
}

qint64 WebHostProcess::Pid() const { return pid; }

bool WebHostProcess::IsRunning() const { return pid != 0; }

bool WebHostProcess::Reaped() {
  int exitCode = 0, crashed = 0;
  // 1 ended and reaped here; -1 it is not our child any more.
  if (pid == 0 || PlatProcessWait(pid, 0, &exitCode, &crashed) == 0) return false;
  pid = 0;
  StopWatching();
  return true;
}

void WebHostProcess::StopWatching() {
  if (endNotifier != nullptr) {
    endNotifier->setEnabled(false);
    endNotifier->deleteLater();
    endNotifier = nullptr;
  }
  if (endFd >= 0) {
    close(endFd);
    endFd = -1;
  }
  if (endPoll != nullptr) {
    endPoll->stop();
    endPoll->deleteLater();
    endPoll = nullptr;
  }
}

void WebHostProcess::slotMaybeEnded() {
  if (!Reaped()) return;
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: browser host ended by itself\n");
  emit signalExited();
}
