/*
 * Shows the progress of a removal that runs on a worker thread, and holds the dialog open until it
 * is done. OnInitDialog builds the controls, starts the timer and then the worker. On each tick
 * the GUI thread copies the worker's percentage and status into the controls. At the end the
 * worker calls OnUninstallDone and blocks there until a tick has run ShowDone, which unlocks
 * closing. The flags for this exchange are guarded by doneLock_, and the destructor waits for a
 * worker still inside the call.
 */
#include "uninstall/ui/uninstall_progress_dlg.h"

#include <QCloseEvent>
#include <QThread>

#include "uninstall/ui/qz_draw.h"
#include "uninstall/uninstall_texts.h"

CProgressDlg::CProgressDlg(int templateId, QWidget* parent) : CMainDlg(templateId, parent) {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

void CProgressDlg::SetProgress(int percent, const QString& text) {
  // The controls are null until OnInitDialog has made them, so an earlier call does nothing.
  if (progress_) progress_->SetPos(percent);
  if (status_) status_->SetText(text);
  if (percent_) percent_->SetText(QString("%1%").arg(percent));
}

CUninstallProgressDlg::CUninstallProgressDlg(UninstallRemoval* removal, uint16_t langId, QWidget* parent)
    : CProgressDlg(130, parent), removal_(removal), langId_(langId) {}

bool CUninstallProgressDlg::OnInitDialog() {
  CMainDlg::OnInitDialog();
  // Caption close stays disabled until ShowDone enables it again; closeEvent refuses the other
  // ways of closing in the meantime.
  CloseButton()->setEnabled(false);
  SizeToBackground();
  const int dpi = Scale();
  const uint32_t none = QZHex(0xFFFFFF);

  logo_ = new CQZStatic(1000, this, UninstallTemplateText(130, 1000));
  logo_->AttachStyled(QZStaticStyle(none, none, 16, QZ_STATIC_SINGLELINE, 103), dpi);
  logo_->SetText("");
  logo_->SetBackgroundFill(false);
  logo_->setGeometry(S(34), S(40), 0, 0);

  progress_ = new CQZProgressCtrl(1008, this);
  progress_->AttachStyled(QZHex(0x00865A), QZHex(0x3E4250), QZHex(0xFFFFFF), QZHex(0xFFFFFF), false);
  progress_->SetOwnerCanvas(Canvas());
  progress_->setGeometry(S(82), S(332), S(656), S(6));
  // The range matches the percentage, so SetProgress can pass its value on unscaled.
  progress_->SetRange(0, 100);

  status_ = new CQZStatic(1009, this, UninstallTemplateText(130, 1009));
  status_->AttachStyled(QZStaticStyle(QZHex(0x9C9EA0), none, 20, QZ_STATIC_CENTER | QZ_STATIC_SINGLELINE, 0), dpi);
  status_->SetBackgroundFill(false);
  status_->SetOwnerCanvas(Canvas());
  status_->setGeometry(S(160), S(272), S(500), S(20));

  percent_ = new CQZStatic(1010, this, UninstallTemplateText(130, 1010));
  percent_->AttachStyled(QZStaticStyle(QZHex(0xFFFFFF), none, 49, QZ_STATIC_CENTER | QZ_STATIC_SINGLELINE, 0), dpi);
  percent_->SetBackgroundFill(false);
  percent_->SetOwnerCanvas(Canvas());
  percent_->setGeometry(S(360), S(192), S(110), S(80));

  const uint32_t white[4] = {QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF)};
  const uint32_t green[4] = {QZHex(0xACE7EC), QZHex(0x00865A), QZHex(0x00865A), QZHex(0x00865A)};
  closeButton_ = new CQZButton(1011, this, UninstallTemplateText(130, 1011));
  closeButton_->AttachStyled(QZButtonStyle(white, green, QZHex(0x00865A), QZHex(0xFFFFFF), 22, 2, 0), dpi);
  closeButton_->SetOwnerCanvas(Canvas());
  closeButton_->MoveWithRegion(S(316), S(372), S(188), S(42));
  // Hidden until ShowDone, because a click ends the dialog with QZ_IDOK and that must not happen
  // while the worker runs.
  closeButton_->hide();
  connect(closeButton_, &QAbstractButton::clicked, this, [this] { EndDialog(QZ_IDOK); });

  check_ = new CQZStatic(1013, this, UninstallTemplateText(130, 1013));
  check_->AttachStyled(QZStaticStyle(none, none, 20, QZ_STATIC_SINGLELINE, 149), dpi);
  check_->SetBackgroundFill(false);
  check_->SetOwnerCanvas(Canvas());
  check_->setGeometry(S(188), S(216), S(24), S(24));
  check_->hide();

  uninstalled_ = new CQZStatic(1012, this, UninstallTemplateText(130, 1012));
  uninstalled_->AttachStyled(
      QZStaticStyle(QZHex(0x9C9EA0), none, 20, QZ_STATIC_CENTER | QZ_STATIC_SINGLELINE, 0), dpi);
  uninstalled_->SetBackgroundFill(false);
  uninstalled_->SetOwnerCanvas(Canvas());
  uninstalled_->setGeometry(S(220), S(218), S(65), S(20));
  uninstalled_->hide();

  timer_.start();
  setWindowTitle(QString::fromStdString(UninstallLoadString(UNINSTALL_IDS_PROGRESS_TITLE, langId_)));
  // Started last, since the worker may report at once and ShowDone uses closeButton_ unchecked.
  // With no removal, or a Start result other than 0, started_ stays false.
  started_ = removal_ && removal_->Start(this) == 0;
  return true;
}

void CUninstallProgressDlg::OnTimer() {
  if (!removal_) return;
  UninstallProgress* p = removal_->Progress();
  SetProgress(p->Percent(), QString::fromStdString(p->Status()));
  int failures = 0;
  {
    std::lock_guard<std::mutex> hold(doneLock_);
    // Most ticks end here. The lock covers only the reading of the flags, so the worker is not
    // held up while the controls are redrawn.
    if (!donePending_ || doneHandled_) return;
    failures = doneFailures_;
  }
  ShowDone(failures);
  std::lock_guard<std::mutex> hold(doneLock_);
  // Set only after ShowDone has returned: this is what frees the worker, which is promised that
  // the completion is already visible.
  doneHandled_ = true;
  doneShown_.notify_all();
}

void CUninstallProgressDlg::OnUninstallDone(int failures) {
  // On the GUI thread itself waiting would never end, as the tick that sets doneHandled_ runs on
  // this same thread; so the completion is shown directly.
  if (QThread::currentThread() == thread()) {
    ShowDone(failures);
    return;
  }
  // Sent, not posted: the worker waits until the dialog has shown it.
  std::unique_lock<std::mutex> hold(doneLock_);
  workerInside_ = true;
  doneFailures_ = failures;
  donePending_ = true;
  // The wait gives up the lock so that OnTimer can take it. Testing doneHandled_ also covers a
  // false wake-up and a notification that came before the wait began.
  doneShown_.wait(hold, [this] { return doneHandled_; });
  // Once shown the dialog may close at once; its end waits for this.
  workerInside_ = false;
  workerLeft_.notify_all();
}

CUninstallProgressDlg::~CUninstallProgressDlg() {
  std::unique_lock<std::mutex> hold(doneLock_);
  // A dialog ended before it showed the completion lets the worker go too.
  doneHandled_ = true;
  doneShown_.notify_all();
  // The wait releases the lock, which the worker needs to wake up and clear workerInside_. Without
  // it the mutex and condition variables could be destroyed while the worker still uses them.
  workerLeft_.wait(hold, [this] { return !workerInside_; });
}

void CUninstallProgressDlg::ShowDone(int failures) {
  // The timer stops first, so no later tick can overwrite the final sentence with the worker's
  // last status.
  timer_.stop();
  CloseButton()->setEnabled(true);
  UninstallDoneTexts t = UninstallDoneTextsFor(langId_, failures > 0);
  closeButton_->setText(QString::fromUtf8(t.close));
  SetProgress(100, QString::fromUtf8(t.sentence));
  closeButton_->show();
  // From here on closeEvent lets the dialog close.
  done_ = true;
}

// Until the removal is done nothing but the worker ends this dialog.
void CUninstallProgressDlg::closeEvent(QCloseEvent* e) {
  if (!done_) {
    e->ignore();
    return;
  }
  CProgressDlg::closeEvent(e);
}
