// Around the page: the tray icon and menu, closing (to the tray or quit,
// asked through the exit dialog), the settings and help drop-downs with the
// dialogs they open, the window mode told to the local server while a
// dialog covers the page, and the interface language.
//
// Where the desktop has no tray (a bare X server, some desktops) hiding to
// the tray would leave no way back to the window: the window is minimised
// instead.
#include "engine/context/ipc_app_context.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include "platform/plat_install_names.h"
#include "platform/plat_result.h"
#include "shell/dialogs/account_welcome_page_widget.h"
#include "shell/window/custovia_system.h"
#include "shell/window/desktop_open.h"
#include "shell/dialogs/exit_widget.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/links/local_link_settings.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/links/my_web_socket_server.h"
#include "shell/dialogs/network_setting_dialog.h"
#include "shell/startup/qz_splash_screen.h"
#include "shell/dialogs/setting_option_widget.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/shell_language_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The page address's locale of each row of the language table, in its order.
const char* const kLocales[SHELL_LANGUAGE_COUNT] = {
    "en_US", "pt_BR", "fr_FR", "de_DE", "it_IT", "ja_JP", "ko_KR", "es_MX", "pt_PT", "ru_RU", "es_ES", "th_TH",
    "zh_TW", "tr_TR", "vi_VN", "uk_UA", "hu_HU", "sk_SK", "bg_BG", "cs_CZ", "pl_PL", "sr_SR", "ro_RO"};

const char kDropDownEntryStyle[] =
    "QPushButton{font:14px; border:none;margin-left:-110px;color: #ebebeb;background-position:center;"
    "background-repeat:no-repeat;background-origin: padding;padding-left:138px;text-align:left;}"
    "QPushButton:hover{background: #363636;color:#ebebeb;background-position:center;background-repeat: no-repeat;"
    "background-origin: padding;}";

// The user guide's public address (help entry 2, which is hidden): a
// placeholder until the maker publishes one.
const char kUserGuideAddress[] = "https://support.korvat.example/user-guide";

// Gives the table row, which ApplyLanguage uses as the language number, or -1 when no row has the
// id.
int LanguageIndexOf(int langId) {
  for (int i = 0; i < SHELL_LANGUAGE_COUNT; ++i) {
    if (kShellLanguages[i].langId == langId) return i;
  }
  return -1;
}

// A failed write is only logged, and the caller carries on with the language it has.
void WriteLangId(const QString& path, int langId) {
  if (!ShellWriteLanguageIni(path, langId)) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: cannot write %s\n", path.toLocal8Bit().constData());
  }
}

}  // namespace

// Besides the tray itself, this fills the locale map that CurrentPageAddress reads, so it must run
// before the first page address is built.
void CustoviaSystem::SetupTray() {
  tray->setIcon(QIcon(QStringLiteral(":/CustoviaSystem/Resources/IPCApp.ico")));
  tray->setToolTip(IPCStringConstant::tr("IPCAPP_NAME_CN"));
  trayMenuWidget->setToolTipsVisible(true);
  trayMenuWidget->addAction(actionSettings);
  trayMenuWidget->addSeparator();
  trayMenuWidget->addAction(actionQuit);
  trayMenuWidget->setStyleSheet(TrayMenuStyleSheet(160));
  connect(actionSettings, &QAction::triggered, this, &CustoviaSystem::slotShowSystemSettings);
  connect(actionNetwork, &QAction::triggered, this, &CustoviaSystem::slotShowNetrorkSettings);
  // This close() sets quitting before it closes the widget, so the menu entry quits without the
  // exit question.
  connect(actionQuit, &QAction::triggered, this, &CustoviaSystem::close);
  connect(actionDownload, &QAction::triggered, flow, &CustoviaUpdateFlow::slotShowDownloadStatus);
  tray->setContextMenu(trayMenuWidget);
  connect(tray, &QSystemTrayIcon::activated, this, &CustoviaSystem::slotActivatedSysTrayIcon);
  // The two tables are paired by position. A row moved in only one of them gives languages the
  // wrong locale, and a raised count without a new string leaves a null entry, stored as an empty
  // locale.
  for (int i = 0; i < SHELL_LANGUAGE_COUNT; ++i) langIdLocales.insert(kShellLanguages[i].langId, kLocales[i]);
}

void CustoviaSystem::CreateDropDowns() {
  serviceChangeWidget = new LoginServiceChangeWidget(this);
  serviceChangeWidget->installEventFilter(this);
  connect(serviceChangeWidget, &LoginServiceChangeWidget::signalButtonClicked, this,
          &CustoviaSystem::slotServiceChangeChecked);
  serviceChangeWidget->setSecondButtonStyleSheet(QLatin1String(kDropDownEntryStyle));
  serviceChangeWidget->showSecondButtonOnly();
  serviceChangeWidget->hide();
  helpChangeWidget = new LoginServiceChangeWidget(this);
  helpChangeWidget->installEventFilter(this);
  connect(helpChangeWidget, &LoginServiceChangeWidget::signalButtonClicked, this,
          &CustoviaSystem::slotHelpServiceChangeChecked);
  helpChangeWidget->setFirstButtonStyleSheet(QLatin1String(kDropDownEntryStyle));
  helpChangeWidget->setSecondButtonStyleSheet(QLatin1String(kDropDownEntryStyle));
  helpChangeWidget->setThirdButtonStyleSheet(QLatin1String(kDropDownEntryStyle));
  helpChangeWidget->hideThirdButton();
  helpChangeWidget->hide();
  // Comes last because RetranslateShellTexts skips the drop-downs while their pointers are null,
  // and this call gives them their first texts.
  RetranslateShellTexts();
}

void CustoviaSystem::slotActivatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason) {
  // Only a plain click raises the window; a double click or a context menu request arrives with
  // another reason.
  if (reason != QSystemTrayIcon::Trigger) return;
  RaiseMainWindow();
  // Clears just the minimised bit, so a window that was maximised comes back maximised.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

void CustoviaSystem::HideToTray() {
  // Remembered here so that the next close goes straight to the tray without the exit dialog.
  trayOnCloseValue = 1;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    hide();
    ShellGlobalsRecord()->setHiddenToTray(true);
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: hidden to the tray\n");
  } else {
    showMinimized();
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: no tray: minimised\n");
  }
}

void CustoviaSystem::closeEvent(QCloseEvent* event) {
  // Set by close() before it calls QWidget::close(), which is how a real quit gets past the
  // refusal below.
  if (quitting) {
    event->accept();
    return;
  }
  // A close from the desktop never leaves a hidden window without a tray:
  // to the tray when that is the choice, else the exit question.
  event->ignore();
  // The exit dialog runs its own event loop, so it is started from the main loop after this
  // handler has returned.
  if (trayOnCloseValue == 1) HideToTray();
  else QTimer::singleShot(0, this, &CustoviaSystem::slotCloseButtonClick);
}

void CustoviaSystem::slotCloseButtonClick() {
  if (trayOnCloseValue == 1) {
    HideToTray();
    return;
  }
  // Mode 1 is sent before the dialog blocks and mode 0 after it, the same bracket as around the
  // settings dialogs.
  SetWebWindowMode(1);
  PlaceDialog(exitWidget);
  const int chosen = exitWidget->exec();
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: exit dialog: %d\n", chosen);
  // Any other result leaves the stored exit mode and the window as they were.
  if (chosen == 1) {
    const bool toTray = exitWidget->isTrayChecked();
    IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
    if (context != nullptr) context->SetExitMode(toTray ? 1 : 0);
    if (toTray) HideToTray();
    else close();
  }
  SetWebWindowMode(0);
}

// Without an application context nothing is sent or logged, so callers need no check of their own.
void CustoviaSystem::SetWebWindowMode(int mode) {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return;
  const QByteArray vmsId = ShellLocalLinkSettings().vmsId.toUtf8();
  context->AppReqMessageForward(&messageForwardId, vmsId.constData(), mode, "web", "windowMode");
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: window mode %d\n", mode);
}

void CustoviaSystem::slotSetButtonClick() {
  btnSet->setChecked(true);
  const QPoint at = btnSet->mapToGlobal(QPoint(0, 0));
  serviceChangeWidget->move(at.x() - 80, at.y() + btnSet->height() + 10);
  serviceChangeWidget->show();
}

void CustoviaSystem::slotHelpButtonClick() {
  btnHelp->setChecked(true);
  const QPoint at = btnHelp->mapToGlobal(QPoint(0, 0));
  // Centres the drop-down under the button. With the button at x 1000 and 40 wide and a drop-down
  // 200 wide, x is 920, and both centres lie at 1020.
  helpChangeWidget->move(at.x() - (helpChangeWidget->width() - btnHelp->width()) / 2,
                         at.y() + btnHelp->height() + 10);
  helpChangeWidget->show();
}

// The numbers follow the button order whose texts RetranslateShellTexts sets: 0 is the network
// settings, 1 the system settings. Other values do nothing.
void CustoviaSystem::slotServiceChangeChecked(int index) {
  if (index == 0) slotShowNetrorkSettings();
  else if (index == 1) ShowSystemSettings();
}

// As with the settings drop-down, the numbers must stay in step with the button texts: version,
// licence, user guide.
void CustoviaSystem::slotHelpServiceChangeChecked(int index) {
  if (index == 0) {
    flow->slotShowDownloadStatus();
  } else if (index == 1) {
    // The licence texts the installation carries, with their index page.
    ShellOpenWithDesktop(QDir(appFolder).absoluteFilePath(QStringLiteral(PLAT_INSTALL_LICENSES_FOLDER "/index.html")));
  } else if (index == 2) {
    ShellOpenWithDesktop(QLatin1String(kUserGuideAddress));
  }
}

void CustoviaSystem::slotShowSystemSettings() { ShowSystemSettings(); }

void CustoviaSystem::slotShowSettingPage() { ShowSystemSettings(); }

void CustoviaSystem::ShowSystemSettings() {
  // One opening at a time: the tray and the page may both ask.
  if (settingWidget->isVisible()) return;
  // The dialog starts from the present choice, so accepting it untouched writes the same value
  // back.
  settingWidget->setCloseBehaviour(trayOnCloseValue);
  SetWebWindowMode(1);
  PlaceDialog(settingWidget);
  if (settingWidget->exec() == 1) {
    trayOnCloseValue = settingWidget->isMinimizeToTray() ? 1 : 0;
    // Must come before slotReLoadWeb, which reads the save folder again to publish it and to send
    // the page its dated folder.
    settingWidget->applyDownloadPath();
    slotReLoadWeb();
  }
  SetWebWindowMode(0);
}

void CustoviaSystem::slotShowNetrorkSettings() {
  SetWebWindowMode(1);
  // Made anew for each opening. The window is its parent, so without the delete below every
  // opening would leave a dialog alive until the window itself is destroyed.
  NetworkSettingDialog* dialog = new NetworkSettingDialog(this);
  connect(dialog, &NetworkSettingDialog::signalReloadWeb, this, &CustoviaSystem::ReloadWebPage);
  dialog->exec();
  SetWebWindowMode(0);
  delete dialog;
}

// Sends no address and publishes no folder, unlike slotReLoadWeb: the page is only asked to
// reload.
void CustoviaSystem::ReloadWebPage() { pageLinkServer->SendToWebPage(QStringLiteral("reload"), QString()); }

void CustoviaSystem::slotDialogHide() { SetWebWindowMode(0); }

void CustoviaSystem::slotShowWelcomePageTimer() {
  if (splashScreen != nullptr) splashScreen->close();
  // Stopped before exec(), whose event loop would otherwise let a repeating timer fire again while
  // the welcome page is open.
  welcomeTimer.stop();
  slotShowShade();
  tray->setVisible(true);
  welcomePage->exec();
  slotHideShade();
}

// An empty path means there is no application context yet.
QString CustoviaSystem::LanguageIniPath() const {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  return context != nullptr ? QString::asprintf("%s/Language.ini", context->GetDataPath()) : QString();
}

QString CustoviaSystem::LanguageSetupIniPath() const {
  // The installer writes it into the installation folder.
  return appFolder + QStringLiteral("/LanguageSetup.ini");
}

// Copies the installer's language id into the language file without applying it; ReloadLanguage
// does the applying.
void CustoviaSystem::SeedLanguageFile() {
  bool opened = false;
  int stored = 0;
  // Only a missing file is seeded. A file that exists but cannot be read properly also returns
  // here, so it is not overwritten.
  if (ShellReadLanguageIni(LanguageIniPath(), &stored) != PLAT_ERR_NOT_FOUND) return;
  const QString setup = ShellReadFirstLine(LanguageSetupIniPath(), &opened);
  if (!opened) return;
  bool ok = false;
  const int langId = setup.toInt(&ok, 10);
  // A first line that is not a decimal number leaves the language file missing.
  if (ok) WriteLangId(LanguageIniPath(), langId);
}

// The user's language file has precedence, and the installer's file is read only when that one is
// not found. An unreadable language file changes nothing.
void CustoviaSystem::ReloadLanguage() {
  bool opened = false;
  bool ok = false;
  int stored = 0;
  const int rc = ShellReadLanguageIni(LanguageIniPath(), &stored);
  if (rc != PLAT_ERR_NOT_FOUND) {
    // False means that a stored id the table lacks keeps the current language.
    if (rc == PLAT_OK) ApplyLanguage(stored, false);
    return;
  }
  const QString line = ShellReadFirstLine(LanguageSetupIniPath(), &opened);
  if (!opened) return;
  const int langId = line.toInt(&ok, 10);
  if (!ok) return;
  // True means that an installer id the table lacks falls back to row 0, which is English. The id
  // is then written as it was read, not as the fallback.
  ApplyLanguage(langId, true);
  WriteLangId(LanguageIniPath(), langId);
}

void CustoviaSystem::ApplyLanguage(int langId, bool englishWhenUnknown) {
  int index = LanguageIndexOf(langId);
  if (index < 0 && !englishWhenUnknown) return;
  if (index < 0) index = 0;
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  // The context takes the row number, not the language id.
  if (context != nullptr) context->SetLanguage(index);
  // If the translation cannot be installed, no text is refreshed and LanguageChanged is not
  // emitted.
  if (!ShellInstallLanguage(index)) return;
  emit LanguageChanged();
  retranslateUi();
}

void CustoviaSystem::RetranslateShellTexts() {
  tray->setToolTip(IPCStringConstant::tr("IPCAPP_NAME_CN"));
  const struct {
    QAction* action;
    const char* key;
  } elided[] = {{actionSettings, "TRAYICON_SHOW_SET"}, {actionNetwork, "IPCAPP_SETTING_TREE_ITEM_TEXT_NETWORK_SETTING"}};
  for (const auto& entry : elided) {
    const QString text = IPCStringConstant::tr(entry.key);
    entry.action->setToolTip(text);
    // Menu texts are cut to 115 pixels with an ellipsis; the tooltip keeps the full wording.
    entry.action->setText(QFontMetrics(entry.action->font()).elidedText(text, Qt::ElideRight, 115));
  }
  actionQuit->setText(IPCStringConstant::tr("TRAYICON_QUIT"));
  const struct {
    QLabel* label;
    const char* key;
  } names[] = {{cpuNameLabel, "CPU_LABEL_TEXT"}, {memoryNameLabel, "MEMORY_LABEL_TEXT"}};
  for (const auto& entry : names) {
    if (entry.label == nullptr) continue;
    const QString text = IPCStringConstant::tr(entry.key);
    entry.label->setToolTip(text);
    // The limit is the label's width at this moment, so a label widened later keeps its shortened
    // text until the next call.
    entry.label->setText(QFontMetrics(entry.label->font()).elidedText(text, Qt::ElideRight, entry.label->width()));
  }
  labelWelcome->setText(IPCStringConstant::tr("INITIALIZING"));
  // Null until CreateDropDowns has made it, so this method can also run before the drop-downs
  // exist.
  if (serviceChangeWidget != nullptr) {
    serviceChangeWidget->setFirstButtonText(IPCStringConstant::tr("IPCAPP_SETTING_TREE_ITEM_TEXT_NETWORK_SETTING"));
    serviceChangeWidget->setSecondButtonText(IPCStringConstant::tr("TRAYICON_SHOW_SET"));
  }
  if (helpChangeWidget != nullptr) {
    helpChangeWidget->setFirstButtonText(IPCStringConstant::tr("SOFTWARE_VERSION"));
    helpChangeWidget->setSecondButtonText(IPCStringConstant::tr("OPEN_LICENSE"));
    helpChangeWidget->setThirdButtonText(IPCStringConstant::tr("USER_GUIDE"));
  }
}
