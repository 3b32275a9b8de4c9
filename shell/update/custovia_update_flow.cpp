// The update flow's state, its requests and their results.
#include "shell/update/custovia_update_flow.h"

#include <stdio.h>
#include <string.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QPushButton>

#include "engine/context/ipc_app_context.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "engine/tasks/app_update/ipc_app_download_task.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/widgets/qz_title_style_dialog.h"
#include "shell/startup/shell_globals_qt.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

const char kLog[] = "CustoviaSystem:: ";
// The client's identifiers at the update cloud.
const char kHardwareId[] = "E82F5A9C13D7B04E6A2C9F15D8B3E7A1";
const char kOemId[] = "C4E1A8D26B09F37E5D1C8A4F92B6E0D7";
// The engine's result for an error the cloud answered; the cloud's code
// is then the message's 64-bit value.
const int kCloudError = -10;

const char kHelpButtonMarked[] =
    "QPushButton{     image: url(:/CustoviaSystem/Resources/Orvex_VMS/upgradeNeededNormal.svg); border:none;}     "
    "QPushButton:hover{     image: url(:/CustoviaSystem/Resources/Orvex_VMS/upgradeNeededHover.svg); border:none;}"
    "     QPushButton:pressed{     image: url(:/CustoviaSystem/Resources/Orvex_VMS/upgradeNeededPress.svg); "
    "border:none; }     QPushButton:checked{     image: "
    "url(:/CustoviaSystem/Resources/Orvex_VMS/upgradeNeededPress.svg); border:none;}     QPushButton:unchecked{"
    "     image: url(:/CustoviaSystem/Resources/Orvex_VMS/upgradeNeededNormal.svg); border:none; }";
const char kHelpEntryMarked[] =
    "QPushButton{font:14px; border:none;margin-right:-138px;color: "
    "#ebebeb;background-position:center;background-repeat:no-repeat;background-origin: "
    "padding;padding-left:28px; text-align:left;background-image:url(:/CustoviaSystem/Resources/Orvex_VMS/"
    "newVersion.svg);}QPushButton:hover{background: #363636;color:#ebebeb;background-position:center;"
    "background-repeat: no-repeat;background-origin: "
    "padding;background-image:url(:/CustoviaSystem/Resources/Orvex_VMS/newVersion.svg);}";

// Asked for anew at each use and not kept; it may be null, which the callers handle as a request
// that could not be posted or a reply that is empty.
IPCAPPCONTEXT* Context() { return ShellGlobalsRecord()->appContext(); }

// The length is bounded by the array's own size, so a field filled to its last byte without a
// terminator is still read only within its N bytes.
template <size_t N>
QString FieldText(const char (&field)[N]) {
  return QString::fromUtf8(field, static_cast<int>(strnlen(field, N)));
}

// A copy of the newest-version reply (all zero without a context): the
// executor thread may write the block while the page reads it.
QZWNewestVersionInfo_s NewestOf(IPCAPPCONTEXT* context) {
  QZWNewestVersionInfo_s info{};
  if (context != nullptr) context->GetNewestVersionInfo(&info);
  return info;
}

}  // namespace

QString TrayMenuStyleSheet(int widthPx) {
  return QStringLiteral(
             "QMenu{ background: #24262A; border: 0px; width: %1px;}QMenu:pressed{ background: #1C1E21;}"
             "QMenu::item{ font-size: 14px; color: #FFFFFF; padding: 12px 20px 10px 17px;}"
             "QMenu::item:selected{ background: #34373D;}QMenu::item:pressed{ color: #898989;}"
             "QMenu::separator{ height: 1px; background: #606060;}")
      .arg(widthPx);
}

CustoviaUpdateFlow::CustoviaUpdateFlow(CustoviaUpdateHost* h, QObject* parent) : QObject(parent), host(h) {
  // One connection per slot serves every request; each slot keeps its id.
  ShellGlobals::connectMessageResponse(0, this, "slotGetValidateSoftwareUrl(int, int, int, qlonglong)");
  ShellGlobals::connectMessageResponse(0, this, "slotCheckNewestVersion(int, int, int, qlonglong)");
  ShellGlobals::connectMessageResponse(0, this, "slotNewestVersionDownload(int, int, int, qlonglong)");
}

CustoviaUpdateFlow::~CustoviaUpdateFlow() {
  // The dialogs are the main window's children; a page's signals must not
  // reach a flow that is gone.
  if (versionDialog) versionDialog->disconnect(this);
}

QZTitleStyleDialog* CustoviaUpdateFlow::VersionDialog() const { return versionDialog.data(); }

void CustoviaUpdateFlow::SetState(int next) {
  if (next == state) return;
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "%supdate state %d -> %d\n", kLog, state, next);
  state = next;
}

// Knows two levels only: the forced type is passed on, and every other type counts as 1. Without a
// context the zeroed copy also gives 1, so a missing reply never closes the tool.
int CustoviaUpdateFlow::UpgradeLevel() const {
  return NewestOf(Context()).fwType == QZW_FW_TYPE_FORCED ? QZW_FW_TYPE_FORCED : 1;
}

QString CustoviaUpdateFlow::NewestVersionText() const {
  IPCAPPCONTEXT* context = Context();
  return context != nullptr ? FieldText(NewestOf(context).fwVer) : QString();
}

void CustoviaUpdateFlow::StartValidation() {
  IPCAPPCONTEXT* context = Context();
  uint32_t id = 0;
  int32_t rc = context != nullptr ? context->AppReqValidateForSoftware(&id, kHardwareId, kOemId) : -1;
  if (rc < 0) {
    // Zero means that no validation is pending. It is set again here so that RevalidateSoftware
    // can post a new one after a failed post.
    validateId = 0;
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%ssoftware validation not posted (%d)\n", kLog, rc);
    return;
  }
  validateId = static_cast<int>(id);
}

void CustoviaUpdateFlow::RevalidateSoftware() {
  if (validateId != 0) return;  // one validation at a time
  StartValidation();
}

void CustoviaUpdateFlow::CloseTool() {
  if (closeAsked) return;
  closeAsked = true;
  host->UpdateCloseTool();
}

void CustoviaUpdateFlow::CloseIfForcedUpgrade() {
  if (UpgradeLevel() == QZW_FW_TYPE_FORCED) CloseTool();
}

// The connection delivers other requests' results too, so only the pending id is accepted. It is
// cleared before anything else, which lets the window ask again after a failure; a success goes
// straight on to the version check.
void CustoviaUpdateFlow::slotGetValidateSoftwareUrl(int iID, int iParam0, int, qlonglong llParam) {
  if (validateId == 0 || iID != validateId) return;
  validateId = 0;
  if (iParam0 < 0) {
    // No update offer this run, until the window asks to validate again.
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "%ssoftware validation failed (%d, %lld)\n", kLog, iParam0,
           static_cast<long long>(llParam));
    return;
  }
  slotCheckNewestAppVersion();
}

void CustoviaUpdateFlow::slotCheckNewestAppVersion() {
  if (state == kStateChecking) return;
  IPCAPPCONTEXT* context = Context();
  uint32_t id = 0;
  int32_t rc = context != nullptr ? context->AppReqCheckLastAppVersion(&id, kHardwareId, kOemId,
                                                                         context->GetAppVersion())
                                  : -1;
  // A check that could not be posted leaves state and checkId as they were and reports through the
  // same signal as a failed answer, so a listening page needs only one path for errors.
  if (rc < 0) {
    emit signalCheckNewestVersionFinished(rc, IPCStringConstant::tr("IPCAPP_VERSION_CHECK_ERROR"));
    return;
  }
  checkId = static_cast<int>(id);
  SetState(kStateChecking);
}

// True keeps an optional update's page from opening by itself. That is also the answer when there
// is no context, no readable reminder or a time of 0. A reminder stored yesterday at 23:00 gives
// false at 00:30 today, because the dates are compared and not the hours between them.
bool CustoviaUpdateFlow::RemindDateIsToday() const {
  IPCAPPCONTEXT* context = Context();
  int32_t code = 0, remind = 0;
  char name[IPC_APP_VERSION_NAME_BYTES] = {};
  const QDateTime now = QDateTime::currentDateTime();
  if (context == nullptr || context->GetAppVersionRemind(&code, name, sizeof(name), &remind) != 0 || remind <= 0)
    return true;
  // The whole local date: a reminder of the same day a year ago is due.
  return QDateTime::fromSecsSinceEpoch(remind).date() == now.date();
}

// Either widget may be null and is then skipped. The drop-down's first entry is marked as well
// because it is the one that leads to slotShowDownloadStatus.
void CustoviaUpdateFlow::MarkHelpButton() {
  if (QPushButton* help = host->UpdateHelpButton()) help->setStyleSheet(QString::fromLatin1(kHelpButtonMarked));
  if (LoginServiceChangeWidget* menu = host->UpdateHelpDropDown()) {
    menu->setFirstButtonStyleSheet(QString::fromLatin1(kHelpEntryMarked));
    menu->setFirstButtonTextMargin(34);
  }
}

void CustoviaUpdateFlow::slotCheckNewestVersion(int iID, int iParam0, int iParam1, qlonglong llParam) {
  if (checkId == 0 || iID != checkId) return;
  // Set for a failed check too: the state then says only that an answer came, and
  // slotShowDownloadStatus looks at the version text to choose between the update page and the
  // check page.
  SetState(kStateChecked);
  checkId = 0;
  if (iParam0 < 0) {
    // A cloud error carries its own code in llParam: with iParam0 -10 and llParam 1234 the signal
    // reports 1234. Any other failure, such as -3, is reported as it is.
    emit signalCheckNewestVersionFinished(iParam0 == kCloudError ? static_cast<int>(llParam) : iParam0,
                                          ShellGlobals::errorText(iParam1));
    return;
  }
  emit signalCheckNewestVersionFinished(iParam0, QString());
  if (NewestVersionText().isEmpty()) return;
  MarkHelpButton();
  // A forced update shows its page at once. An optional one depends on the reminder date while
  // noVersionPageYet holds; after that, only a version dialog already on screen is replaced, so a
  // later check does not interrupt the user.
  if (UpgradeLevel() == QZW_FW_TYPE_FORCED) {
    ShowVersionUpdateWidget();
  } else if (noVersionPageYet) {
    if (!RemindDateIsToday()) ShowVersionUpdateWidget();
  } else if (versionDialog && versionDialog->isVisible()) {
    ShowVersionUpdateWidget();
  }
}

void CustoviaUpdateFlow::slotStartNewestAppVersionDownload() {
  IPCAPPCONTEXT* context = Context();
  char folder[260] = {};
  char temp[260] = {};
  // The folder is made user-only before the download is posted, because the check before the
  // installer's start refuses a file in any other folder.
  if (GetSpecialFolderPath(folder, SHELL_DATA_SUBFOLDER, PLAT_CSIDL_APPDATA) != 0 ||
      UpdatePrepareUserOnlyFolder(QString::fromUtf8(folder)) != 0) {
    ShowDownloadFinishedWidget(-1, IPCStringConstant::tr("IPCAPP_VERSION_DOWNLOAD_ERROR"));
    return;
  }
  // The download task keeps its temporary file beside the target (the
  // same user-only folder), so this folder is only handed on.
  snprintf(temp, sizeof(temp), "%s", qPrintable(QDir::tempPath()));
  downloadPercent = 0;
  uint32_t id = 0;
  int32_t rc = -1;
  if (context != nullptr) {
    QZWNewestVersionInfo_s info = NewestOf(context);
    rc = context->AppReqDownloadNewestVersion(&id, info.fwUrl, folder, temp, info.md5);
  }
  if (rc < 0) {
    ShowDownloadFinishedWidget(rc, IPCStringConstant::tr("IPCAPP_VERSION_DOWNLOAD_ERROR"));
    return;
  }
  // The id and the state are recorded before the page opens: the page runs a nested loop in which
  // slotNewestVersionDownload is already called, and without the id it would drop those messages.
  downloadId = static_cast<int>(id);
  downloadCancelAsked = false;
  SetState(kStateDownloading);
  ShowDownloadProgressWidget(downloadPercent);
}

// Handles both kinds of message of one download: progress, which may come many times, and a single
// end, after which the id is cleared and later messages are ignored.
void CustoviaUpdateFlow::slotNewestVersionDownload(int iID, int iParam0, int iParam1, qlonglong llParam) {
  if (downloadId == 0 || iID != downloadId) return;
  IPCAPPCONTEXT* context = Context();
  if (context == nullptr) return;
  if (iParam0 == DOWNLOAD_MSG_PROGRESS) {
    if (downloadCancelAsked) return;
    if (QAction* entry = host->UpdateTrayDownloadEntry()) {
      QString text = IPCStringConstant::tr("IPCAPP_VERSION_DOWNLOADING_FMT").arg(iParam1);
      entry->setText(text);
      entry->setToolTip(text);
    }
    emit signalNewestVersionDownload(iParam1);
    // Kept so that a progress page opened again, or the tray entry when the page is minimised,
    // starts from the last known value.
    downloadPercent = iParam1;
    return;
  }
  // From here on the message ends the download. State, id and cancel mark are reset before a page
  // opens, since a new download may be started from within that page's nested loop and a later
  // reset would wipe its id.
  SetState(kStateDownloadEnded);
  downloadId = 0;
  downloadCancelAsked = false;
  if (iParam0 != DOWNLOAD_MSG_DONE) downloadPercent = 0;
  if (iParam0 == DOWNLOAD_MSG_DONE) {
    char name[IPC_INSTALLER_NAME_BYTES] = {};
    context->GetNewestVersionFilePath(name, sizeof(name));
    // Recorded before the installer can be started: slotExcuteNewestAppVersionInstall reads the
    // MD5 back from this record, and a forced update goes there directly without a finished page.
    context->SetAppVersionDownload(1, "", name, NewestOf(context).md5);
    if (UpgradeLevel() == QZW_FW_TYPE_FORCED) {
      slotExcuteNewestAppVersionInstall();
    } else {
      ShowDownloadFinishedWidget(0, IPCStringConstant::tr("IPCAPP_VERSION_DOWNLOAD_FINISH"));
    }
    return;
  }
  // The user asked for this end, so no failure page follows.
  if (iParam1 == DOWNLOAD_ERR_CANCELLED) return;
  char text[512] = {};
  // Two codes arrive with a failure: llParam selects the message text, while iParam1 is the code
  // handed to the page.
  context->FetchErrorMessage(text, nullptr, nullptr, static_cast<int32_t>(llParam));
  text[sizeof(text) - 1] = '\0';
  ShowDownloadFinishedWidget(iParam1, QString::fromUtf8(text));
}

// Only asks the task to stop. The id and the downloading state stay until the task's end message
// arrives, since slotNewestVersionDownload needs the id to recognise it.
void CustoviaUpdateFlow::slotCancelNewestAppVersionDownload() {
  IPCAPPCONTEXT* context = Context();
  if (context != nullptr && downloadId != 0) {
    context->CancelExecutorTask(static_cast<uint32_t>(downloadId));
    downloadCancelAsked = true;
  }
  downloadPercent = 0;
}

void CustoviaUpdateFlow::slotExcuteNewestAppVersionInstall() {
  if (versionDialog) versionDialog->close();
  IPCAPPCONTEXT* context = Context();
  char path[260] = {};
  if (context != nullptr && ShellGlobals::findDownloadedInstaller(path)) {
    int32_t code = 0;
    char name[IPC_APP_VERSION_NAME_BYTES] = {}, file[IPC_INSTALLER_NAME_BYTES] = {}, md5[IPC_MD5_TEXT_BYTES] = {};
    // The MD5 comes from the record made when the download ended, not from the newest-version
    // reply, which a later check may have replaced.
    context->GetAppVersionDownload(&code, name, sizeof(name), file, sizeof(file), md5, sizeof(md5));
    const QString installer = QString::fromUtf8(path);
    // Checked again now: the file may have changed since its download.
    if (UpdateCheckInstaller(installer, QString::fromLatin1(md5)) == 0) {
      // Started while the tool still runs, so a failure can be shown; the
      // tool closes only for an installer that runs.
      if (UpdateStartInstaller(installer) == 0) {
        CloseTool();
      } else {
        ShowInstallerStartFailedWarning();
      }
      return;
    }
  }
  // Reached without a context, when no installer is found and when the check refuses the file; a
  // checked installer that fails to start has its own warning above.
  ShowInstallerMissingWarning();
}

// The states without a finished check, idle and checking, fall to the check page. After a download
// has ended, whether done, failed or cancelled, the update page is shown again.
void CustoviaUpdateFlow::slotShowDownloadStatus() {
  switch (state) {
    case kStateChecked:
      if (!NewestVersionText().isEmpty()) {
        ShowVersionUpdateWidget();
      } else {
        ShowVersionCheckWidget();
      }
      break;
    case kStateDownloading:
      ShowDownloadProgressWidget(downloadPercent);
      break;
    case kStateDownloadEnded:
      ShowVersionUpdateWidget();
      break;
    default:
      ShowVersionCheckWidget();
      break;
  }
}

void CustoviaUpdateFlow::slotVersionDownloadMinimunClicked() {
  QAction* entry = host->UpdateTrayDownloadEntry();
  QMenu* menu = host->UpdateTrayMenu();
  if (entry == nullptr || menu == nullptr) return;
  QString text = IPCStringConstant::tr("IPCAPP_VERSION_DOWNLOADING_FMT").arg(downloadPercent);
  entry->setText(text);
  entry->setToolTip(text);
  menu->setStyleSheet(TrayMenuStyleSheet(193));
  // In front of an action the menu does not hold: both go to its end. An
  // entry already there is moved, not added twice; its separator goes in
  // once and leaves with it.
  QAction* network = host->UpdateTrayNetworkAction();
  menu->insertAction(network, entry);
  if (downloadSeparator == nullptr) {
    // Owned by the flow, as a menu does not own the actions inserted into it; the same object is
    // used each time the page is minimised.
    downloadSeparator = new QAction(this);
    downloadSeparator->setSeparator(true);
  }
  // Inserted after the entry so that it stands below it; on a repeat both are moved in the same
  // order and the pair stays together.
  menu->insertAction(network, downloadSeparator);
}
