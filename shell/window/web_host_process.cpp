#include "shell/window/web_host_process.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QProcess>

#include "vms-libs/util/qzwlog.h"

namespace {

// How long a killed host gets to be gone.
constexpr int kKillReapMs = 5000;

// The host's process: told to end when the tool's thread that started it
// goes, so a tool that is killed (and cannot stop it) leaves no host
// behind. The host stops its own children on SIGTERM.
class HostChildProcess : public QProcess {
 public:
  using QProcess::QProcess;

 protected:
  void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

}  // namespace

WebHostProcess::WebHostProcess(QObject* parent) : QObject(parent) {}

WebHostProcess::~WebHostProcess() {
  // The window stops the host at quit; one still running when its handle
  // goes is stopped here with a bounded wait, so no host is left orphaned
  // and no unbounded wait of QProcess's destructor is reached.
  if (process != nullptr) {
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) Terminate(1000);
  }
}

bool WebHostProcess::Start(const QString& program) {
  if (IsRunning()) return false;
  if (process != nullptr) {
    process->deleteLater();
    process = nullptr;
  }
  terminating = false;
  process = new HostChildProcess(this);
  // The host writes its own log; its output would only fill a pipe nobody
  // reads.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] { slotFinished(); });
  process->start(program, QStringList());
  if (!process->waitForStarted(5000)) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: browser host could not be started\n");
    process->deleteLater();
    process = nullptr;
    return false;
  }
  return true;
}

bool WebHostProcess::Terminate(int waitMs) {
  if (process == nullptr || process->state() == QProcess::NotRunning) return true;
  terminating = true;
  process->terminate();
  if (process->waitForFinished(waitMs > 0 ? waitMs : 0)) return true;
  process->kill();
  // SIGKILL cannot be refused; the wait only reaps it. On a loaded machine
  // the end of a browser's process tree takes seconds, and a host still
  // there would keep a restart from starting the next one.
  return process->waitForFinished(kKillReapMs);
}

qint64 WebHostProcess::Pid() const {
  return process != nullptr && process->state() != QProcess::NotRunning ? process->processId() : 0;
}

bool WebHostProcess::IsRunning() const { return process != nullptr && process->state() != QProcess::NotRunning; }

void WebHostProcess::slotFinished() {
  if (terminating) return;
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: browser host ended by itself\n");
  emit signalExited();
}
