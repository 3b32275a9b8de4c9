// The main window's two outside programs: the stale server's stop, the
// port probe, the local server's start, the browser host's start, the
// search for its window and the embedding, the restarts and the quit.
//
// Every wait here is bounded: the stale server's end (staleStopWaitMs), the
// old host's end at a restart (hostRestartWaitMs) and at quit
// (hostQuitWaitMs), the server's at quit (inside LocalServerStopAtQuit). The
// search for the host's window never blocks: it polls on a timer.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLayoutItem>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/plat_x11_window.h"
#include "shell/window/custovia_system.h"
#include "shell/window/custovia_system_frame_math.h"
#include "shell/window/local_server_process.h"
#include "shell/window/outside_start.h"
#include "shell/links/my_web_socket_server.h"
#include "shell/startup/qz_splash_screen.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/window/web_host_process.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char kHostWindowClass[] = "WEBFRAMEHOST";
const char kHostWindowTitle[] = "webframehost";
// How long "close" may take to reach the page before the host is stopped.
const int kCloseFlushMs = 500;

}  // namespace

void CustoviaSystem::StopStaleServer() { OutsideStopStaleServer(appFolder, timings.staleStopWaitMs); }

void CustoviaSystem::ProbePorts() { portState = OutsideProbePorts(timings.pageLinkPort); }

void CustoviaSystem::StartLocalServer() { OutsideStartLocalServer(appFolder); }

void CustoviaSystem::slotRestartServer() {
  // A server still running is stopped first: the new one could not take
  // its port, and its app.pid would name the old process.
  LocalServerStopAtQuit(appFolder, ShellGlobalsRecord()->serverPort());
  StartLocalServer();
}

void CustoviaSystem::StartWebHost() { OutsideStartWebHost(hostProcess, appFolder); }

bool CustoviaSystem::FindHostWindow(uint32_t* window) const {
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint32_t found = 0;
    // At a restart the old host has ended before this search (its window
    // went with it); the X server may give the new window the same id.
    if (PlatX11FindWindow(nullptr, kHostWindowClass, kHostWindowTitle, &found) == 0 && found != 0) {
      *window = found;
      return true;
    }
  }
  return false;
}

void CustoviaSystem::slotLoadingWebTimer() {
  if (!isMaximized() && !firstPlacementDone) FirstPlacement();
  uint32_t window = 0;
  if (!FindHostWindow(&window)) {
    ++embedTryCount;
    if (embedTryCount <= timings.embedMaxTries) return;
    EmbeddingGaveUp();
    return;
  }
  embedTimer.stop();
  const int tick = embedTryCount + 1;
  embedTryCount = 0;
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "strat CEF Web successfull\n");
  EmbedHostWindow(window, true);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: host window embedded at tick %d, %dx%d\n", tick,
         webContainerWidget->width(), webContainerWidget->height());
}

void CustoviaSystem::EmbeddingGaveUp() {
  embedTimer.stop();
  reembedTimer.stop();
  restartingHost = false;
  ShowLoggedToast(QStringLiteral("Start failed, please close and restart again"), -1);
  // The menus and the close button stay reachable, so the user can quit.
  ShowTitleButtons(true);
  btnClose->show();
}

void CustoviaSystem::EmbedHostWindow(uint32_t window, bool sized) {
  QWindow* foreign = QWindow::fromWinId(static_cast<WId>(window));
  QWidget* container = QWidget::createWindowContainer(foreign, nullptr);
  container->setObjectName(QStringLiteral("webContainer"));
  if (sized) {
    // Not shown yet, the window has no screen of its own: it is placed on
    // the primary one.
    QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) scale = DisplayScaleOf(screen->logicalDotsPerInch(), screen->devicePixelRatio());
    const QSize size = WebContainerSize(this->size(), screen != nullptr);
    container->resize(size);
  }
  localSettingLayout->addWidget(container);
  webContainerWidget = container;
}

void CustoviaSystem::slotLoadingServerTimer() {
  labelValue->setText(QStringLiteral("%1%").arg(loadingPercentValue));
  progressBar->setValue(loadingPercentValue);
  if (loadingPercentValue < 99) {
    ++loadingPercentValue;
    return;
  }
  // The page stays at 99 until the application shows: the count is done,
  // and a tick after the window showed must not take its splash back from
  // 100.
  progressTimer.stop();
  if (!shownOnce) SetSplashProgress(99);
  btnClose->show();
}

void CustoviaSystem::slotShowCEF(int index) {
  stackedWidget->setCurrentIndex(index);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: page %d shown\n", index);
  if (index == 1) {
    loadingPercentValue = 0;
    progressTimer.start(timings.progressTickMs);
    return;
  }
  ShowTitleButtons(!btnRestore->isVisible());
}

void CustoviaSystem::SetSplashProgress(int percent) {
  if (splashScreen == nullptr || splashScreen->progress() == percent) return;
  splashScreen->setProgress(percent);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: splash %d\n", percent);
}

void CustoviaSystem::slotShowClient() {
  if (shownOnce) return;
  shownOnce = true;
  SetSplashProgress(100);
  if (splashScreen != nullptr) splashScreen->close();
  show();
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: main window shown\n");
}

void CustoviaSystem::slotRestartCEF() {
  // One restart at a time: the page link's lost page and the host's own end
  // can both report the same loss. The work runs from the event loop, not
  // inside the page link's signal (whose socket the restart closes).
  if (restartingHost || quitting) return;
  restartingHost = true;
  QTimer::singleShot(0, this, &CustoviaSystem::RestartWebHost);
}

void CustoviaSystem::RestartWebHost() {
  if (quitting) return;
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: restarting the browser host\n");
  SendCloseToPage();
  // The old window leaves the container before its program ends, so the
  // window is never left holding a destroyed foreign window.
  RemoveWebContainer();
  if (!hostProcess->Terminate(timings.hostRestartWaitMs))
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: the old browser host did not end, pid %lld\n",
           static_cast<long long>(hostProcess->Pid()));
  StartWebHost();
  reembedTryCount = 0;
  reembedTimer.start();
}

void CustoviaSystem::RemoveWebContainer() {
  while (QLayoutItem* item = localSettingLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      if (w == webContainerWidget.data()) webContainerWidget = nullptr;
      delete w;
    }
    delete item;
  }
  delete webContainerWidget.data();
}

void CustoviaSystem::slotHostExited() {
  if (quitting || restartingHost) return;
  stackedWidget->setCurrentIndex(1);
  slotShowCEF(1);
  slotRestartCEF();
}

void CustoviaSystem::slotReembedTimer() {
  uint32_t window = 0;
  if (!FindHostWindow(&window)) {
    if (++reembedTryCount <= timings.embedMaxTries) return;
    EmbeddingGaveUp();
    return;
  }
  reembedTimer.stop();
  RemoveWebContainer();
  EmbedHostWindow(window, false);
  restartingHost = false;
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: host window embedded again\n");
}

void CustoviaSystem::SendCloseToPage() {
  if (pageLinkServer == nullptr) return;
  pageLinkServer->SendToWebPage(QStringLiteral("close"), QString());
  // The text leaves only from the event loop; the page ends the link once
  // it has it. A short bounded wait lets it out before the host is stopped.
  QElapsedTimer waited;
  waited.start();
  while (pageLinkServer->pageCount() > 0 && waited.elapsed() < kCloseFlushMs)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void CustoviaSystem::slotStartServerFailed() {
  ShowLoggedToast(QStringLiteral("Start Failed! Please close and restart later."), 10000);
}

void CustoviaSystem::ShowLoggedToast(const QString& text, int durationMs) {
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: toast: %s\n", text.toUtf8().constData());
  if (durationMs < 0) showToast(text);
  else showToast(text, durationMs);
}

bool CustoviaSystem::close() {
  quitting = true;
  QWidget::close();
  QCoreApplication::quit();
  StopOutsideProcesses();
  return true;
}

void CustoviaSystem::StopOutsideProcesses() {
  if (processesStopped) return;
  processesStopped = true;
  quitting = true;
  embedTimer.stop();
  reembedTimer.stop();
  SendCloseToPage();
  if (localSettingLayout != nullptr) RemoveWebContainer();
  const bool hostEnded = hostProcess->Terminate(timings.hostQuitWaitMs);
  const int serverStopped = LocalServerStopAtQuit(appFolder, ShellGlobalsRecord()->serverPort());
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: host ended %d, server stop %d\n", hostEnded ? 1 : 0,
         serverStopped);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: outside processes stopped\n");
}
