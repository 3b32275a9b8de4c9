// CProgressDlg, the progress frame (bar, percentage, status text, Close
// button, a 10 ms timer that shows what the worker published), and
// CUninstallProgressDlg (dialog 130), which starts the removal worker and
// shows the completion state when the worker says it is done.
#pragma once
#include <stdint.h>

#include <condition_variable>
#include <mutex>

#include <QTimer>

#include "uninstall/ui/qz_progress.h"
#include "uninstall/ui/uninstall_main_dlg.h"
#include "uninstall/uninstall_dialogs.h"

class CProgressDlg : public CMainDlg {
  Q_OBJECT

 public:
  explicit CProgressDlg(int templateId, QWidget* parent = nullptr);

  void SetProgress(int percent, const QString& text);
  CQZProgressCtrl* ProgressBar() { return progress_; }
  CQZStatic* Percentage() { return percent_; }
  CQZStatic* StatusText() { return status_; }
  CQZButton* CloseButton1011() { return closeButton_; }
  bool TimerRunning() const { return timer_.isActive(); }

 protected:
  // What the timer shows; the progress dialog names its worker's values.
  virtual void OnTimer() {}

  CQZProgressCtrl* progress_ = nullptr;
  CQZStatic* logo_ = nullptr;
  CQZStatic* percent_ = nullptr;
  CQZStatic* status_ = nullptr;
  CQZStatic* check_ = nullptr;
  CQZButton* closeButton_ = nullptr;
  QTimer timer_;
  int timerId_ = 1;
};

class CUninstallProgressDlg : public CProgressDlg, public UninstallDoneSink {
  Q_OBJECT

 public:
  CUninstallProgressDlg(UninstallRemoval* removal, uint16_t langId, QWidget* parent = nullptr);
  // Waits until the worker has left OnUninstallDone: it still reads the
  // completion state after the dialog has shown it.
  ~CUninstallProgressDlg() override;
  bool OnInitDialog() override;

  // From the worker's thread: hands the completion to the GUI thread (the
  // dialog's timer takes it up) and returns once it is shown.
  void OnUninstallDone(int failures) override;
  bool Done() const { return done_; }
  bool WorkerStarted() const { return started_; }

 protected:
  void OnTimer() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void ShowDone(int failures);

  UninstallRemoval* removal_;
  uint16_t langId_;
  CQZStatic* uninstalled_ = nullptr;
  bool done_ = false;
  bool started_ = false;
  // The completion message between the worker and the GUI thread.
  std::mutex doneLock_;
  std::condition_variable doneShown_;
  bool donePending_ = false;
  bool doneHandled_ = false;
  bool workerInside_ = false;  // the worker is in OnUninstallDone
  std::condition_variable workerLeft_;
  int doneFailures_ = 0;
};
