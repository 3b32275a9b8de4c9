// The update flow's version pages: one titled dialog at a time, replaced
// for every page, hosting the check, update, progress or result page.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "engine/requests/app_update/cloud_version_records.h"
#include "shell/update/custovia_update_flow.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/widgets/qz_title_style_dialog.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/update/setting_newest_version_download_finished_widget.h"
#include "shell/update/setting_newest_version_download_widget.h"
#include "shell/update/setting_version_check_widget.h"
#include "shell/update/setting_version_update_widget.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

// Set to true on a dialog for as long as RunModal() is inside its exec(). BuildVersionDialog()
// reads it to decide who deletes a replaced dialog.
const char kInModalRun[] = "orvexInModalRun";
const char kMinimiseStyle[] =
    "QPushButton{     image:url(:/CustoviaSystem/Resources/statusbar_min_normal.png); }     QPushButton:hover{     "
    "image:url(:/CustoviaSystem/Resources/statusbar_min_hover.png); }     QPushButton:pressed{     "
    "image:url(:/CustoviaSystem/Resources/statusbar_min_press.png); }";

// Runs a version dialog modally. A dialog replaced meanwhile (its run then
// ends with 0) is deleted once its run is over; *replaced tells so.
int RunModal(QZTitleStyleDialog* dialog, QPointer<QZTitleStyleDialog>* current, bool* replaced) {
  // The nested event loop may destroy the dialog, so after exec() only this guard is used, never
  // the raw pointer.
  QPointer<QZTitleStyleDialog> guard(dialog);
  dialog->setProperty(kInModalRun, true);
  // A slot run from this loop may open the next page and put another dialog into *current. That is
  // why current is a pointer to the caller's member and is compared only afterwards: a copy taken
  // before exec() would still name this dialog.
  int result = dialog->exec();
  *replaced = guard.isNull() || guard != *current;
  if (guard) {
    guard->setProperty(kInModalRun, false);
    // BuildVersionDialog() left this dialog alive because its exec() was still on the stack; with
    // the run over, it can go.
    if (*replaced) guard->deleteLater();
  }
  return result;
}

}  // namespace

// Gives the caller an empty new dialog in versionDialog and returns true, or returns false when a
// visible dialog already hosts a page of pageClass. On false the caller must stop: the open page
// keeps its contents and connections and is just brought to the front.
bool CustoviaUpdateFlow::BeginVersionPage(const char* pageClass) {
  noVersionPageYet = false;
  // A hidden dialog does not count as open, so asking for its page again builds a new one.
  // inherits() compares class names as text, so pageClass must be spelled exactly like the
  // Q_OBJECT class.
  if (versionDialog && versionDialog->isVisible() && versionDialog->contentWidget() != nullptr &&
      versionDialog->contentWidget()->inherits(pageClass)) {
    versionDialog->raise();
    versionDialog->activateWindow();
    return false;
  }
  RemoveTrayDownloadEntry();
  BuildVersionDialog();
  return true;
}

// removeAction() takes an action out of the menu without deleting it, so the entry and the
// separator can be added again later. Either may be null.
void CustoviaUpdateFlow::RemoveTrayDownloadEntry() {
  QMenu* menu = host->UpdateTrayMenu();
  QAction* entry = host->UpdateTrayDownloadEntry();
  if (menu == nullptr) return;
  if (entry != nullptr) menu->removeAction(entry);
  if (downloadSeparator != nullptr) menu->removeAction(downloadSeparator);
  menu->setStyleSheet(TrayMenuStyleSheet(160));
}

// Retires the current dialog, if there is one, and puts a fresh one without a page into
// versionDialog. It may be called from a slot of the very page being replaced, so the old dialog
// is never deleted directly.
void CustoviaUpdateFlow::BuildVersionDialog() {
  if (versionDialog) {
    QZTitleStyleDialog* old = versionDialog;
    // The page first: a progress page closes its open confirmation.
    if (old->contentWidget() != nullptr) old->contentWidget()->close();
    // Ends a modal run of the old dialog, but its RunModal() continues only after control is back
    // in that loop. By then versionDialog names the new dialog, so the old run reports itself as
    // replaced.
    old->close();
    old->disconnect(this);
    // A dialog inside exec() is left for RunModal() to delete. One shown without a modal run, like
    // the progress page of an optional update, has nobody else to do it.
    if (!old->property(kInModalRun).toBool()) old->deleteLater();
  }
  QZTitleStyleDialog* dialog = new QZTitleStyleDialog(host->UpdateDialogParent());
  dialog->setReturnButtonVisible(false);
  dialog->setButtonsVisible(false, false);
  char platform[8] = {};
  GetPlatformText(platform);
  dialog->setTitleText(QStringLiteral("%1%2").arg(IPCStringConstant::tr("IPCAPP_NAME_CN"),
                                                   QStringLiteral(" (") + QString::fromLatin1(platform) + ")"));
  versionDialog = dialog;
}

void CustoviaUpdateFlow::ShowVersionCheckWidget() {
  if (!BeginVersionPage("SettingVersionCheckWidget")) return;
  QZTitleStyleDialog* dialog = versionDialog;
  dialog->setCloseButtonVisible(true);
  auto* page = new SettingVersionCheckWidget();
  dialog->setContentWidget(page);
  // Request and answer cross here: the page asks the flow for a check, and the flow's finished
  // signal brings the outcome back to the page. Both connections end when the page is destroyed.
  connect(this, &CustoviaUpdateFlow::signalCheckNewestVersionFinished, page,
          &SettingVersionCheckWidget::slotCheckNewestVersionFinished);
  connect(page, &SettingVersionCheckWidget::singleCheckNewestVersion, this,
          &CustoviaUpdateFlow::slotCheckNewestAppVersion);
  // Mode 1 covers the whole modal run and 0 follows it, even when another page took over.
  host->UpdateSetWebWindowMode(1);
  bool replaced = false;
  RunModal(dialog, &versionDialog, &replaced);
  host->UpdateSetWebWindowMode(0);
}

void CustoviaUpdateFlow::ShowVersionUpdateWidget() {
  if (!BeginVersionPage("SettingVersionUpdateWidget")) return;
  QZTitleStyleDialog* dialog = versionDialog;
  // Read once before the run, so that the close button and the decision after the run follow the
  // same answer.
  const bool forced = UpgradeLevel() == QZW_FW_TYPE_FORCED;
  dialog->setCloseButtonVisible(!forced);
  auto* page = new SettingVersionUpdateWidget();
  dialog->setContentWidget(page);
  connect(page, &SettingVersionUpdateWidget::signalInstallNewestVersion, this,
          &CustoviaUpdateFlow::slotExcuteNewestAppVersionInstall);
  connect(page, &SettingVersionUpdateWidget::signalUpgradeNewestVersion, this,
          &CustoviaUpdateFlow::slotStartNewestAppVersionDownload);
  host->UpdateSetWebWindowMode(1);
  bool replaced = false;
  int result = RunModal(dialog, &versionDialog, &replaced);
  // Done however the page ended, replaced or not.
  if (QLabel* snapshot = host->UpdateSnapshotLabel()) snapshot->hide();
  // A page that took this one's place decides for itself; only the
  // user's own "no" to a forced update ends the tool here.
  if (forced && !replaced && (result == QZTitleAbstractWidget::kExit || result == QZTitleAbstractWidget::kCancel)) {
    CloseTool();
  }
  host->UpdateSetWebWindowMode(0);
}

// Returns at once in an optional update and blocks until the dialog ends in a forced one. If the
// progress page is already visible, percent is not used; that page goes on following
// signalNewestVersionDownload.
void CustoviaUpdateFlow::ShowDownloadProgressWidget(int percent) {
  if (!BeginVersionPage("SettingNewestVersionDownloadWidget")) return;
  QZTitleStyleDialog* dialog = versionDialog;
  auto* page = new SettingNewestVersionDownloadWidget();
  page->setProgress(percent);
  dialog->setContentWidget(page);
  connect(page, &SettingNewestVersionDownloadWidget::signalDialogMinimumClicked, this,
          &CustoviaUpdateFlow::slotVersionDownloadMinimunClicked);
  connect(page, &SettingNewestVersionDownloadWidget::signalNewestVersionDownloadCancelClicked, this,
          &CustoviaUpdateFlow::slotCancelNewestAppVersionDownload);
  connect(this, &CustoviaUpdateFlow::signalNewestVersionDownload, page,
          &SettingNewestVersionDownloadWidget::slotSettingNewestVersionDownload);
  if (UpgradeLevel() != QZW_FW_TYPE_FORCED) {
    // The close button minimises the download into the tray menu.
    dialog->setCloseButtonStyle(QString::fromLatin1(kMinimiseStyle), QSize(28, 20));
    // Without exec() the in-run property stays unset, which makes BuildVersionDialog() the one to
    // delete this dialog later.
    dialog->setModal(false);
    dialog->show();
    return;
  }
  dialog->setCloseButtonVisible(false);
  host->UpdateSetWebWindowMode(1);
  bool replaced = false;
  int result = RunModal(dialog, &versionDialog, &replaced);
  // The page ends with kExit after the user confirmed cancelling a forced download.
  if (!replaced && result == QZTitleAbstractWidget::kExit) {
    CloseTool();
    return;
  }
  host->UpdateSetWebWindowMode(0);
}

// The result is set before the page is shown. If a finished page is already visible it is raised
// and keeps the result it has.
void CustoviaUpdateFlow::ShowDownloadFinishedWidget(int code, const QString& text) {
  if (!BeginVersionPage("SettingNewestVersionDownloadFinishedWidget")) return;
  QZTitleStyleDialog* dialog = versionDialog;
  auto* page = new SettingNewestVersionDownloadFinishedWidget();
  page->setResult(code, text);
  dialog->setContentWidget(page);
  connect(page, &SettingNewestVersionDownloadFinishedWidget::signalDownloadNewestVersion, this,
          &CustoviaUpdateFlow::slotStartNewestAppVersionDownload);
  connect(page, &SettingNewestVersionDownloadFinishedWidget::signalNewestVersionInstall, this,
          &CustoviaUpdateFlow::slotExcuteNewestAppVersionInstall);
  host->UpdateSetWebWindowMode(1);
  bool replaced = false;
  int result = RunModal(dialog, &versionDialog, &replaced);
  // On a failure page the Cancel button gives kExit: a forced update then closes the tool, while
  // an optional one just falls through to window mode 0.
  if (!replaced && result == QZTitleAbstractWidget::kExit && UpgradeLevel() == QZW_FW_TYPE_FORCED) {
    CloseTool();
    return;
  }
  host->UpdateSetWebWindowMode(0);
}

// The closed version dialog stays in versionDialog; being hidden, it is replaced by the next
// BeginVersionPage().
void CustoviaUpdateFlow::ShowInstallerMissingWarning() {
  if (versionDialog) versionDialog->close();
  QZWarningDialog warning(host->UpdateDialogParent(), kWarningIconNone, true);
  warning.setButtonTexts(IPCStringConstant::tr("IPCAPP_VERSION_ACTION_REDOWNLOAD"),
                         IPCStringConstant::tr("IPCAPP_VERSION_ACTION_CANCLE"));
  int result = warning.execWithTexts(IPCStringConstant::tr("IPCAPP_VERSION_TITLE_TIPS"),
                                     IPCStringConstant::tr("IPCAPP_VERSION_INSTALL_WARNING"), QString());
  // Any answer but kOk counts as a refusal, which ends the tool in a forced update and has no
  // effect in an optional one.
  if (result == QZTitleAbstractWidget::kOk) {
    host->UpdateOpenHelpDropDown();
  } else if (UpgradeLevel() == QZW_FW_TYPE_FORCED) {
    CloseTool();
  }
}

// The answer is ignored because there is nothing to choose. The warning is modal, so the tool of a
// forced update closes only after the user has dismissed it.
void CustoviaUpdateFlow::ShowInstallerStartFailedWarning() {
  if (versionDialog) versionDialog->close();
  QZWarningDialog warning(host->UpdateDialogParent(), kWarningIconWarning, false);
  warning.execWithTexts(IPCStringConstant::tr("IPCAPP_VERSION_TITLE_TIPS"),
                        IPCStringConstant::tr("IPCAPP_VERSION_INSTALLER_START_FAILED"), QString());
  CloseIfForcedUpgrade();
}
