// CustoviaSystem: the tool's one main window, frameless, with its own title
// bar over a page stack (0 the embedded web page, 1 the loading page).
//
// It runs the tool's two outside programs from the installation folder: the
// local web server (server/start.sh with the port) and the browser host
// (H5/webframehost, a child whose handle it keeps), finds the host's
// top-level window on the X server and embeds it, and keeps both alive:
// the page link (MyWebSocketServer) and the host's own end make it restart
// the host, the page's "restartServer" restarts both. The local server's
// status socket (WebSocketConnectWidget) shows the window once the web
// interface has started. close() quits: "close" to the page, the host and
// the server stopped, then the event loop ends.
//
// Around the page it offers the tray icon and menu, the settings and help
// drop-downs, the exit, settings and network scope dialogs (each announced
// to the local server with window mode 1 before and 0 after), the interface
// language, the page address and the save folder, and it hosts the software
// update flow (CustoviaUpdateFlow) through CustoviaUpdateHost.
//
// The native frame handling of the original platform has X equivalents
// only in part: moves and resizes go to the window manager
// (QWindow::startSystemMove/startSystemResize), maximising is the window
// manager's; the non-client size messages have no X counterpart.
//
// GUI thread only. The periods and bounds come from ShellMainWindowTimings.
#pragma once
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include "shell/window/custovia_system_timings.h"
// Before the flow's header, whose inline members need the dialog class.
#include "shell/widgets/qz_title_style_dialog.h"
#include "shell/update/custovia_update_flow.h"
#include "shell/dialogs/evidence_download_success_dialog.h"
#include "shell/widgets/qz_abstract_base_impl.h"

class AccountWelcomePageWidget;
class DrawPie;
class ExitWidget;
class LoginServiceChangeWidget;
class MyWebSocketServer;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class QZBadgeButton;
class QZSplashScreen;
class SettingOptionWidget;
class CustoviaOutsideStart;
class WebHostProcess;
class WebSocketConnectWidget;

// Which probed port was busy at start.
enum PortStatus { kPortsFree = 0, kPort7568Busy = 1, kPort8100Busy = 2, kPort8101Busy = 3 };

class CustoviaSystem : public QMainWindow, public QZAbstractBaseImpl, public CustoviaUpdateHost {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 1418;
  static constexpr int kMinimumHeight = 844;

  // With started, the window takes over the outside programs it started
  // ahead of the window (see outside_start.h) instead of starting them.
  explicit CustoviaSystem(QZSplashScreen* splash, QWidget* parent = nullptr, CustoviaOutsideStart* started = nullptr);
  ~CustoviaSystem() override;

  // Brings the window to the front (restored when minimised).
  void RaiseMainWindow();
  // The band of a point in screen coordinates (FrameRegion).
  int HitTestFrame(const QPoint& globalPos) const;
  void UpdateFrameCursor(const QPoint& globalPos);
  void ShowSnapshotShade();
  void HideToTray();
  void ShowSystemSettings();
  void SetWebWindowMode(int mode);
  void RetranslateShellTexts();
  void PublishDownloadPath();
  // The page address the page is told to load, for the locale in force.
  QString CurrentPageAddress();
  // The locale of a LANGID ("" for one the table lacks).
  QString LocaleOfLangId(int langId) const;
  // The dated download folder of today.
  QString TodayDownloadFolder() const;
  // Stops the host and the local server once (close() and the end of the
  // event loop both come here).
  void StopOutsideProcesses();

  int trayOnClose() const { return trayOnCloseValue; }
  int loadingPercent() const { return loadingPercentValue; }
  QWidget* webContainer() const { return webContainerWidget; }
  WebHostProcess* webHost() const { return hostProcess; }
  MyWebSocketServer* pageLink() const { return pageLinkServer; }
  WebSocketConnectWidget* statusSocket() const { return statusSocketWidget; }
  ExitWidget* exitDialog() const { return exitWidget; }
  SettingOptionWidget* settingsDialog() const { return settingWidget; }
  QMenu* trayMenu() const { return trayMenuWidget; }
  QAction* systemSettingsAction() const { return actionSettings; }
  QAction* quitAction() const { return actionQuit; }
  QWidget* shade() const { return shadeWidget; }
  QLabel* snapshotLabel() const { return snapshot; }
  const QString& applicationFolder() const { return appFolder; }
  double displayScale() const { return scale; }
  LoginServiceChangeWidget* settingsDropDown() const { return serviceChangeWidget; }

  // CustoviaUpdateHost.
  QWidget* UpdateDialogParent() override { return this; }
  void UpdateCloseTool() override { close(); }
  void UpdateSetWebWindowMode(int mode) override { SetWebWindowMode(mode); }
  void UpdateOpenHelpDropDown() override { slotHelpButtonClick(); }
  QPushButton* UpdateHelpButton() override { return btnHelp; }
  LoginServiceChangeWidget* UpdateHelpDropDown() override { return helpChangeWidget; }
  QMenu* UpdateTrayMenu() override { return trayMenuWidget; }
  QAction* UpdateTrayDownloadEntry() override { return actionDownload; }
  QAction* UpdateTrayNetworkAction() override { return actionNetwork; }
  QLabel* UpdateSnapshotLabel() override { return snapshot; }

  // The form's widgets, by their object names.
  QWidget* centralArea = nullptr;  // "centralWidget"
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* topWidget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* stLogo = nullptr;
  QWidget* horizontalWidget_2 = nullptr;
  QWidget* horizontalWidget_3 = nullptr;
  QHBoxLayout* horizontalLayoutCPUCircle = nullptr;
  QVBoxLayout* verticalLayoutCPUName = nullptr;
  QHBoxLayout* horizontalLayoutMemoryCircle = nullptr;
  QVBoxLayout* verticalLayoutMemoryName = nullptr;
  QZBadgeButton* btnFileOpen = nullptr;
  QPushButton* btnHelp = nullptr;
  QPushButton* btnSet = nullptr;
  QWidget* verticalWidget11_3 = nullptr;
  QPushButton* btnMin = nullptr;
  QPushButton* btnMax = nullptr;
  QPushButton* btnRestore = nullptr;
  QPushButton* btnClose = nullptr;
  QWidget* vertiWidget = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QWidget* page = nullptr;
  QVBoxLayout* localSettingLayout = nullptr;
  QWidget* page_2 = nullptr;
  QLabel* label = nullptr;
  QLabel* label_2 = nullptr;
  QLabel* labelValue = nullptr;
  QProgressBar* progressBar = nullptr;
  QLabel* labelWelcome = nullptr;
  // Made by the constructor.
  DrawPie* cpuPie = nullptr;
  DrawPie* memoryPie = nullptr;
  QLabel* cpuValueLabel = nullptr;
  QLabel* cpuNameLabel = nullptr;
  QLabel* memoryValueLabel = nullptr;
  QLabel* memoryNameLabel = nullptr;

 signals:
  void signalLoginAccepted();
  void LanguageChanged();

 public slots:
  // Quits the tool.
  bool close();
  void slotLoadingWebTimer();
  void slotLoadingServerTimer();
  void slotShowCEF(int index);
  void slotShowClient();
  void slotRestartCEF();
  void slotRestartServer();
  void slotStartServerFailed();
  void slotHostExited();
  void slotReembedTimer();
  // Frame.
  void slotMaxButtonClick();
  void slotRestoreButtonClick();
  void slotShowShade();
  void slotHideShade();
  void slotDpiChanged(qreal dpi);
  void slotUpdateCPUValue(int myValue);
  void slotUpdateMemoryValue(int myValue);
  // Page and server requests.
  void slotReLoadWeb();
  void slotUpdateDateTimer();
  void slotWebDownloadSuccess();
  void slotOpenFileButtonClick();
  void slotOpenFolder(QString folder);
  // Tray, menus and closing.
  void slotActivatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
  void slotCloseButtonClick();
  void slotSetButtonClick();
  void slotHelpButtonClick();
  void slotServiceChangeChecked(int index);
  void slotHelpServiceChangeChecked(int index);
  void slotShowSystemSettings();
  void slotShowSettingPage();
  void slotShowNetrorkSettings();
  void slotDialogHide();
  void slotShowWelcomePageTimer();
  void ReloadWebPage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Form (custovia_system_form.cpp).
  void setupUi();
  void retranslateUi();
  // Frame (custovia_system_frame.cpp).
  void SetupFrameless();
  void CreateShade();
  void CreatePies();
  void CreateSnapshotLabel();
  void FirstPlacement();
  void ShowTitleButtons(bool withMaximise);
  void PlaceDialog(QWidget* dialog);
  // Outside processes (custovia_system_processes.cpp).
  void StopStaleServer();
  void ProbePorts();
  void StartLocalServer();
  void StartWebHost();
  bool FindHostWindow(uint32_t* window) const;
  void EmbedHostWindow(uint32_t window, bool sized);
  void EmbeddingGaveUp();
  void ShowLoggedToast(const QString& text, int durationMs);
  void SendCloseToPage();
  void RestartWebHost();
  void RemoveWebContainer();
  void SetSplashProgress(int percent);
  // Tray, menus, language (custovia_system_tray.cpp).
  void SetupTray();
  void SeedLanguageFile();
  void ReloadLanguage();
  void ApplyLanguage(int langId, bool englishWhenUnknown);
  void CreateDropDowns();
  QString LanguageIniPath() const;
  QString LanguageSetupIniPath() const;

  QZSplashScreen* splashScreen;  // not owned
  QWidget* shadeWidget = nullptr;
  AccountWelcomePageWidget* welcomePage = nullptr;
  QSystemTrayIcon* tray = nullptr;
  QAction* actionDownload = nullptr;
  QAction* actionSettings = nullptr;
  QAction* actionNetwork = nullptr;
  QAction* actionQuit = nullptr;
  QMenu* trayMenuWidget = nullptr;
  QTimer welcomeTimer;
  uint32_t messageForwardId = 0;
  uint32_t downloadPathId = 0;
  WebSocketConnectWidget* statusSocketWidget = nullptr;
  MyWebSocketServer* pageLinkServer = nullptr;
  WebHostProcess* hostProcess = nullptr;
  QMap<int, QString> langIdLocales;
  int trayOnCloseValue = 0;
  QTimer progressTimer;
  int loadingPercentValue = 0;
  QTimer embedTimer;
  int embedTryCount = 0;
  int minimumWidthValue = kMinimumWidth;
  int minimumHeightValue = kMinimumHeight;
  LoginServiceChangeWidget* serviceChangeWidget = nullptr;
  QString dateText;
  QTimer dateTimer;
  QLabel* snapshot = nullptr;
  EvidenceDownloadSuccessDialog downloadSuccess;
  int portState = kPortsFree;
  QString appFolder;
  QPointer<QWidget> webContainerWidget;
  bool firstPlacementDone = false;
  // Maximised by the window itself, where no window manager does it (a
  // bare X server), with the geometry the restore puts back.
  bool selfMaximised = false;
  QRect normalRect;
  bool shownOnce = false;
  double scale = 1.0;
  LoginServiceChangeWidget* helpChangeWidget = nullptr;
  ExitWidget* exitWidget = nullptr;
  SettingOptionWidget* settingWidget = nullptr;
  CustoviaUpdateFlow* flow = nullptr;
  // A restart of the host is under way: its window is being looked for.
  QTimer reembedTimer;
  int reembedTryCount = 0;
  bool restartingHost = false;
  bool quitting = false;
  bool processesStopped = false;
  const MainWindowTimings& timings;
};
