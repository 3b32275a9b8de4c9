// The browser host as a child process of the tool. The window keeps its
// handle to stop it at quit and on restart, and hears when it ends on its
// own (it then restarts it).
// GUI thread only.
#pragma once
#include <QObject>
#include <QString>
#include <QtGlobal>

class QSocketNotifier;
class QTimer;

// The variable that names the tool's pid to the host: the host asks the
// system to end it when that parent goes (and ends at once when it is
// already gone), so a tool that is killed leaves no host behind.
#define WEB_HOST_PARENT_PID_VARIABLE "WEBFRAMEHOST_PARENT_PID"

class WebHostProcess : public QObject {
  Q_OBJECT

 public:
  explicit WebHostProcess(QObject* parent = nullptr);
  ~WebHostProcess() override;

  // Starts program as a child with no arguments and the tool's environment.
  // False when it cannot be started or one is still running.
  bool Start(const QString& program);
  // SIGTERM, a wait of up to waitMs, then SIGKILL. True when the child has
  // ended (or none was running).
  bool Terminate(int waitMs);
  // The child's pid, 0 when none runs.
  qint64 Pid() const;
  bool IsRunning() const;

 signals:
  // The child ended without Terminate having been asked.
  void signalExited();

 private:
  // Reaps the child when it has ended; true then.
  bool Reaped();
  void StopWatching();
  void slotMaybeEnded();

  int pid = 0;
  int endFd = -1;  // readable once the child has ended
  QSocketNotifier* endNotifier = nullptr;
  QTimer* endPoll = nullptr;  // where the kernel gives no process descriptor
};
