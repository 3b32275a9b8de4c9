// What the main window tells the page and the local server: the page
// address, the save folder and the dated download folder, the daily check
// of that folder, the download-success dialog, and the folder openers.
#include "engine/context/ipc_app_context.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "platform/plat_result.h"
#include "shell/window/custovia_system.h"
#include "shell/window/desktop_open.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/links/local_link_settings.h"
#include "shell/links/my_web_socket_server.h"
#include "shell/window/page_address.h"
#include "shell/widgets/qz_badge_button.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/shell_language_table.h"
#include "shell/links/web_socket_connect_widget.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Gives an empty string while there is no application context, which slotOpenFileButtonClick
// checks for. The context holds the path in the local 8-bit encoding.
QString SaveFolder() {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  return context != nullptr ? NormaliseSaveFolder(QString::fromLocal8Bit(context->GetExternalDataPath())) : QString();
}

}  // namespace

// The configuration is written first, and a nonzero result stops here, so the path in use and the
// server's download path change only after the write succeeded. The context takes the local 8-bit
// form, the request UTF-8.
void CustoviaSystem::PublishDownloadPath() {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return;
  const QString folder = NormaliseSaveFolder(SaveFolder());
  // Kept in a named variable because both context calls below use a pointer into its bytes.
  const QByteArray local = folder.toLocal8Bit();
  if (context->SetExternalDataPathConfig(local.constData()) != 0) return;
  context->SetExternalDataPath(local.constData());
  const QByteArray vmsId = ShellLocalLinkSettings().vmsId.toUtf8();
  context->AppReqSetDownloadPath(&downloadPathId, vmsId.constData(), 0, folder.toUtf8().constData());
}

// An id without an entry gives an empty string. SetupTray fills the map, so lookups before it find
// nothing.
QString CustoviaSystem::LocaleOfLangId(int langId) const { return langIdLocales.value(langId); }

QString CustoviaSystem::TodayDownloadFolder() const { return DatedDownloadFolder(SaveFolder(), QDate::currentDate()); }

QString CustoviaSystem::CurrentPageAddress() {
  // Stays in force only when the language file is not found. A successful read replaces it with
  // the stored id's locale, and any other result with an empty one.
  QString locale = QStringLiteral("en_US");
  int langId = 0;
  const int rc = ShellReadLanguageIni(LanguageIniPath(), &langId);
  // A LANGID the table lacks gives an empty locale.
  if (rc != PLAT_ERR_NOT_FOUND) locale = rc == PLAT_OK ? langIdLocales.value(langId) : QString();
  return PageAddress(ShellGlobalsRecord()->serverPort(), locale, ShellLocalLinkSettings().vmsId,
                     ReadPageAddressOverride(appFolder));
}

// ShowSystemSettings calls this once its dialog has applied a new download path, so the folder is
// published before the page hears of it.
void CustoviaSystem::slotReLoadWeb() {
  PublishDownloadPath();
  const QString address = CurrentPageAddress();
  pageLinkServer->SendToWebPage(QStringLiteral("loadUrl"), MakeJsonText(QStringLiteral("url"), address));
  pageLinkServer->SendToWebPage(QStringLiteral("updateFilePath"),
                                MakeJsonText(QStringLiteral("filePath"), TodayDownloadFolder()));
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: page told to load %s\n",
         LocalLinkMasked(address).toUtf8().constData());
  // Stopped before 99 is set, since another tick of slotLoadingServerTimer would write its own
  // lower count over it.
  progressTimer.stop();
  progressBar->setValue(99);
  labelValue->setText(QStringLiteral("99%"));
  btnSet->setEnabled(true);
  btnClose->show();
  statusSocketWidget->setVmsId(ShellLocalLinkSettings().vmsId.toLocal8Bit());
}

void CustoviaSystem::slotUpdateDateTimer() {
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  // The timer ticks far more often than the day changes; the remembered date limits the message to
  // one per change.
  if (today == dateText) return;
  dateText = today;
  pageLinkServer->SendToWebPage(QStringLiteral("updateFilePath"),
                                MakeJsonText(QStringLiteral("filePath"), TodayDownloadFolder()));
}

void CustoviaSystem::slotWebDownloadSuccess() {
  // show() returns at once, so mode 1 is still set when this method ends; slotDialogHide is what
  // sends 0.
  SetWebWindowMode(1);
  downloadSuccess.setFilePath(TodayDownloadFolder());
  downloadSuccess.show();
}

void CustoviaSystem::slotOpenFileButtonClick() {
  btnFileOpen->clearBadge();
  const QString folder = SaveFolder();
  // The other system's file manager named in the translations has no
  // counterpart here: the desktop's own opens the folder.
  if (!folder.isEmpty()) ShellOpenWithDesktop(folder);
}

void CustoviaSystem::slotOpenFolder(QString folder) {
  if (folder.isEmpty()) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "folderPath is null\n");
    return;
  }
  // A path that exists but is a plain file fails this test and ends at the same log line as a
  // missing one.
  if (QFileInfo(folder).isDir()) {
    if (ShellOpenWithDesktop(folder)) QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: folder opened\n");
    return;
  }
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "%s file not exist\n", folder.toUtf8().constData());
}
