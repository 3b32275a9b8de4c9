// The main window's construction, in the order the start needs: the form,
// the outside processes' first steps (stale server, port probe, server
// start), the frame, the update flow, tray and language, the two links to
// the local server, the host with its embedding, the dialogs, and the
// publication of the save folder.
#include "shell/window/custovia_system.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include "engine/context/ipc_app_context.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "shell/dialogs/account_welcome_page_widget.h"
#include "shell/startup/device_file_migration.h"
#include "shell/dialogs/exit_widget.h"
#include "shell/startup/install_folder.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/links/ipc_web_socket_client.h"
#include "shell/links/local_link_settings.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/links/my_web_socket_server.h"
#include "shell/widgets/qz_badge_button.h"
#include "shell/startup/qz_splash_screen.h"
#include "shell/dialogs/qz_toast_dialog.h"
#include "shell/dialogs/setting_option_widget.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/window/web_host_process.h"
#include "shell/links/web_socket_connect_widget.h"
#include "shell/window/outside_start.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The status socket's one client for the process; it outlives every
// window that uses it.
IPCAppVMSPushClientManager* PushClientManager() {
  static IPCAppVMSPushClientManager* manager = new IPCAppVMSPushClientManager();
  return manager;
}

}  // namespace

CustoviaSystem::CustoviaSystem(QZSplashScreen* splash, QWidget* parent, CustoviaOutsideStart* started)
    : QMainWindow(parent),
      QZAbstractBaseImpl(this),
      splashScreen(splash),
      downloadSuccess(this),
      timings(ShellMainWindowTimings()) {
  // 2. The members that are not plain values.
  tray = new QSystemTrayIcon(this);
  actionDownload = new QAction(QString(), this);
  actionSettings = new QAction(IPCStringConstant::tr("TRAYICON_SHOW_SET"), this);
  actionNetwork = new QAction(IPCStringConstant::tr("IPCAPP_SETTING_TREE_ITEM_TEXT_NETWORK_SETTING"), this);
  actionQuit = new QAction(IPCStringConstant::tr("TRAYICON_QUIT"), this);
  trayMenuWidget = new QMenu(this);
  hostProcess = started != nullptr ? started->TakeHost(this) : new WebHostProcess(this);
  // 3-4.
  setupUi();
  appFolder = started != nullptr ? started->appFolder() : ShellInstallFolder();
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  // The close choice of the last run: one stored key, the one the settings
  // dialog shows and stores too.
  if (context != nullptr) trayOnCloseValue = context->GetExitMode() == 1 ? 1 : 0;
  // 5-7, unless they ran ahead of the window.
  if (started != nullptr) {
    portState = started->portState();
  } else {
    StopStaleServer();
    ProbePorts();
    StartLocalServer();
  }
  // 19-20 come next, before the frame and the rest: the browser host takes
  // longest of the whole start (its page shows the window), and nothing it
  // needs is made in between. The page link listens before the host starts,
  // so its start page finds the link at its first try.
  // 19. The page link.
  pageLinkServer = started != nullptr
                       ? started->TakePageLink(this)
                       : new MyWebSocketServer(this, static_cast<quint16>(timings.pageLinkPort), timings.pageLink);
  connect(pageLinkServer, &MyWebSocketServer::signalRestartCEF, this, &CustoviaSystem::slotRestartCEF);
  connect(pageLinkServer, &MyWebSocketServer::signalReLoadWeb, this, &CustoviaSystem::slotReLoadWeb);
  connect(pageLinkServer, &MyWebSocketServer::signalShowCEF, this, &CustoviaSystem::slotShowCEF);
  connect(pageLinkServer, &MyWebSocketServer::signalDownloadSuccess, this, &CustoviaSystem::slotWebDownloadSuccess);
  connect(pageLinkServer, &MyWebSocketServer::signalRestartServer, this, &CustoviaSystem::slotRestartServer);
  connect(pageLinkServer, &MyWebSocketServer::signalStartServerFailed, this, &CustoviaSystem::slotStartServerFailed);
  // 20. The host and the search for its window.
  connect(hostProcess, &WebHostProcess::signalExited, this, &CustoviaSystem::slotHostExited);
  connect(&embedTimer, &QTimer::timeout, this, &CustoviaSystem::slotLoadingWebTimer);
  reembedTimer.setInterval(timings.embedTickMs);
  connect(&reembedTimer, &QTimer::timeout, this, &CustoviaSystem::slotReembedTimer);
  if (started == nullptr) StartWebHost();
  // A host that ended before the window took it over is restarted as one
  // that ends now would be.
  if (started != nullptr && started->hostEndedEarly()) QTimer::singleShot(0, this, &CustoviaSystem::slotHostExited);
  embedTryCount = 0;
  embedTimer.start(timings.embedTickMs);
  // 8-9.
  setWindowTitle(IPCStringConstant::tr("IPCAPP_NAME_CN"));
  QZToastDialog::setAnchorWidget(this);
  QZToastDialog::instance()->setToastStyle(
      QStringLiteral(".QWidget{     border-radius:5px;     background-color: #333537;}"),
      QStringLiteral("QLabel{     padding-left: 16px;     padding-right: 16px;     color: rgba(255,255,255,0.80);     "
                     "font: 11pt \"微软雅黑\";}"),
      QStringLiteral(":/CustoviaSystem/Resources/Msg/Suc.png"), QStringLiteral(":/CustoviaSystem/Resources/Msg/Error.png"),
      QStringLiteral(":/CustoviaSystem/Resources/Msg/Warning.png"));
  // 10-13.
  SetSplashProgress(30);
  SetupFrameless();
  btnRestore->hide();
  SetSplashProgress(50);
  stackedWidget->setCurrentIndex(0);
  CreateShade();
  // 14. The update flow validates this client and checks for a newer version.
  flow = new CustoviaUpdateFlow(this, this);
  flow->StartValidation();
  // 15.
  connect(btnHelp, &QPushButton::clicked, this, &CustoviaSystem::slotHelpButtonClick);
  connect(btnSet, &QPushButton::clicked, this, &CustoviaSystem::slotSetButtonClick);
  connect(btnClose, &QPushButton::clicked, this, &CustoviaSystem::slotCloseButtonClick);
  connect(btnMax, &QPushButton::clicked, this, &CustoviaSystem::slotMaxButtonClick);
  connect(btnRestore, &QPushButton::clicked, this, &CustoviaSystem::slotRestoreButtonClick);
  connect(btnFileOpen, &QPushButton::clicked, this, &CustoviaSystem::slotOpenFileButtonClick);
  connect(&welcomeTimer, &QTimer::timeout, this, &CustoviaSystem::slotShowWelcomePageTimer);
  welcomePage = new AccountWelcomePageWidget(this);
  // 16-17.
  SetupTray();
  SeedLanguageFile();
  CreatePies();
  // 18. The status socket, trusting the certificate of this installation's
  // server unless the deployment names another.
  IPCWebSocketClinet* client = PushClientManager()->client();
  if (ShellLocalLinkSettings().serverCertFile.isEmpty())
    client->setTrustedCertificateFile(appFolder + QStringLiteral(LOCAL_LINK_CERT_SUBPATH));
  statusSocketWidget = new WebSocketConnectWidget(client, this);
  connect(statusSocketWidget, &WebSocketConnectWidget::signalShowCEF, this, &CustoviaSystem::slotShowCEF);
  connect(statusSocketWidget, &WebSocketConnectWidget::signalOpenFolder, this, &CustoviaSystem::slotOpenFolder);
  connect(statusSocketWidget, &WebSocketConnectWidget::signalOpenSetting, this, &CustoviaSystem::slotShowSettingPage);
  connect(statusSocketWidget, &WebSocketConnectWidget::signalShowClient, this, &CustoviaSystem::slotShowClient);
  // 21-22. The loading page.
  stackedWidget->setCurrentIndex(1);
  SetSplashProgress(80);
  tray->setVisible(true);
  labelWelcome->setText(IPCStringConstant::tr("INITIALIZING"));
  labelValue->setText(QStringLiteral("0%"));
  connect(&progressTimer, &QTimer::timeout, this, &CustoviaSystem::slotLoadingServerTimer);
  progressTimer.start(timings.progressTickMs);
  loadingPercentValue = 0;
  // 23-24.
  btnSet->setEnabled(false);
  CreateDropDowns();
  exitWidget = new ExitWidget(this);
  settingWidget = new SettingOptionWidget(this);
  // 25. The local server's request object at the server's port.
  if (context != nullptr && context->GetVMSComm() != nullptr)
    context->GetVMSComm()->SetServer("127.0.0.1", ShellGlobalsRecord()->serverPort(), "");
  // 26-27.
  PublishDownloadPath();
  dateText = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  connect(&dateTimer, &QTimer::timeout, this, &CustoviaSystem::slotUpdateDateTimer);
  dateTimer.start(timings.dateTickMs);
  // 28-29. Only the loading page shows until the host is up.
  for (QWidget* w : {static_cast<QWidget*>(btnHelp), static_cast<QWidget*>(btnFileOpen), static_cast<QWidget*>(btnSet),
                     static_cast<QWidget*>(btnMin), static_cast<QWidget*>(btnMax), static_cast<QWidget*>(btnClose),
                     verticalWidget11_3})
    w->hide();
  CreateSnapshotLabel();
  // 30-31.
  downloadSuccess.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  connect(&downloadSuccess, &EvidenceDownloadSuccessDialog::signalHideWidget, this, &CustoviaSystem::slotDialogHide);
  installEventFilter(this);
  // 32-33.
  if (QScreen* primary = QGuiApplication::primaryScreen())
    connect(primary, &QScreen::logicalDotsPerInchChanged, this, &CustoviaSystem::slotDpiChanged);
  // 34.
  int migrated = MigrateDeviceFile(appFolder);
  if (migrated < 0) QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "CustoviaSystem:: device file migration: %d\n", migrated);
  // A quit that does not come through close() (SIGTERM, SIGINT) still stops
  // both outside processes when the event loop ends.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &CustoviaSystem::StopOutsideProcesses);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: main window constructed\n");
}

CustoviaSystem::~CustoviaSystem() {
  // Neither process is stopped here unless close() or the event loop's end
  // did not run: a window destroyed without either still leaves nothing.
  StopOutsideProcesses();
  embedTimer.stop();
  reembedTimer.stop();
  progressTimer.stop();
  dateTimer.stop();
  delete welcomePage;
  welcomePage = nullptr;
  delete shadeWidget;
  shadeWidget = nullptr;
  delete webContainerWidget.data();
  if (QZToastDialog::anchorWidget() == this) QZToastDialog::setAnchorWidget(nullptr);
}
