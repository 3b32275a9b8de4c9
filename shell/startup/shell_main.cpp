#include "shell/startup/shell_main.h"

#include <stdio.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QOpenGLContext>
#include <QPixmap>
#include <QSocketNotifier>

#include <memory>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "platform/plat_install_names.h"
#include "platform/plat_sysinfo.h"
#include "shell/window/custovia_system.h"
#include "shell/window/custovia_system_proxy_style.h"
#include "shell/window/custovia_system_timings.h"
#include "shell/window/outside_start.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/startup/qz_single_application.h"
#include "shell/startup/qz_splash_screen.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/startup/shell_engine_setup.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/shell_quit_signals.h"
#include "shell/startup/shell_resources.h"
#include "shell/startup/shell_start_resources.h"
#include "shell/startup/shell_version.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

const char kGlIntegrationVariable[] = "QT_XCB_GL_INTEGRATION";

// The tool draws no OpenGL, but Qt's X11 platform loads its GLX integration
// for every window, and with it the system's OpenGL stack (a software
// renderer of some 50 MiB on a machine without a GPU). Asked for none, it
// loads nothing; a value the user set is kept. Returns whether it was set
// here.
bool AskForNoGlIntegration() {
  if (qEnvironmentVariableIsSet(kGlIntegrationVariable)) return false;
  qputenv(kGlIntegrationVariable, "none");
  return true;
}

// Qt reads the variable once, the first time it is asked about OpenGL, and
// keeps the answer: asked now, the programs the tool starts (the browser
// host needs its OpenGL) get the environment the tool was given.
void SettleGlIntegration(bool setHere) {
  if (!setHere) return;
  (void)QOpenGLContext::supportsThreadedOpenGL();
  qunsetenv(kGlIntegrationVariable);
}

void ApplyStyle(QApplication* app) {
  QFile sheet(QStringLiteral(":/VMSStylesheet.qss"));
  QString text;
  if (sheet.open(QIODevice::ReadOnly)) {
    text = QString::fromUtf8(sheet.readAll());
    sheet.close();
  }
  app->setStyleSheet(text);
  app->setFont(QFont(IPCStringConstant::tr("IPCAPP_FONT_NAME"), 10));
  app->setWindowIcon(QIcon(QStringLiteral(":/CustoviaSystem/Resources/IPCApp.ico")));
  app->setStyle(new CustoviaSystemProxyStyle());
}

// The later copy without an argument: tells the user a copy runs (the
// running copy has come to the front) and waits until that is read.
int ShowRunningWarning() {
  QZWarningDialog dialog(nullptr, kWarningIconWarning, false);
  dialog.setAttribute(Qt::WA_QuitOnClose);
  QString title = IPCStringConstant::tr("IPCAPP_NAME_CN");
  QString message = IPCStringConstant::tr("IPCAPP_APP_RUNNING");
  dialog.setTexts(title, message, IPCStringConstant::tr("IPCAPP_APP_RUNNING_NOTICE"));
  // Also on the terminal, for a start from a shell.
  fprintf(stderr, "%s\n", message.toUtf8().constData());
  fflush(stderr);
  dialog.show();
  return QApplication::exec();
}

// A failed engine start: logged, told to the user, then the program ends.
// A device list of a newer version is refused on purpose: the user is told
// which file it is and that it was left as it was, so that nothing looks
// lost and a start of the newer version still finds it.
void ShowStartFailure(int32_t result, IPCAPPCONTEXT* context) {
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: engine start failed: %d\n", result);
  QZWarningDialog dialog(nullptr, 2, false);
  QString message = IPCStringConstant::tr("IPCAPP_ENGINE_START_FAILED");
  if (result == IPC_ERR_STORE_NEWER && context != nullptr) {
    const QString file = QDir::cleanPath(QString::fromLocal8Bit(context->GetDataPath()) + QStringLiteral("/dev.db"));
    message = IPCStringConstant::tr("IPCAPP_DEVICE_STORE_NEWER").arg(QDir::toNativeSeparators(file));
  }
  dialog.setTexts(IPCStringConstant::tr("IPCAPP_NAME_CN"), message, QString());
  fprintf(stderr, "%s (%d)\n", message.toUtf8().constData(), result);
  fflush(stderr);
  dialog.exec();
}

// A set-up step that failed: the engine is not started. Told as a failed
// start, with the step on the terminal (the log may be what failed).
void ShowSetupFailure(const ShellSetupFailure& failure) {
  QZWarningDialog dialog(nullptr, 2, false);
  QString message = IPCStringConstant::tr("IPCAPP_ENGINE_START_FAILED");
  const QString detail = QStringLiteral("%1: %2").arg(QString::fromLatin1(failure.step)).arg(failure.code);
  dialog.setTexts(IPCStringConstant::tr("IPCAPP_NAME_CN"), message, detail);
  fprintf(stderr, "%s (set-up failed: %s)\n", message.toUtf8().constData(), detail.toUtf8().constData());
  fflush(stderr);
  dialog.exec();
}

int RunFirstCopy() {
  ShellGlobals* globals = ShellGlobalsRecord();
  TimerBeginPeriod(1);
  KeepSystemAwake();
  ShellSetupFailure failure;
  const int32_t setup = SetupAppContext(globals, &failure);
  IPCAPPCONTEXT* context = globals->appContext();
  // The outside programs start before the engine, which starts meanwhile:
  // the browser host's start is the longest part of the tool's and needs
  // nothing of the engine. The window takes them over; without a window
  // (a failed start) they are stopped again as this function ends.
  std::unique_ptr<CustoviaOutsideStart> outside;
  if (setup == 0) outside.reset(new CustoviaOutsideStart(ShellMainWindowTimings()));
  uint32_t startId = 0;
  int32_t started = setup == 0 ? context->AppReqStart(&startId, 1, 0) : setup;
  int result = 0;
  // Destroyed after the engine's stop, the window first.
  std::unique_ptr<QPixmap> picture;
  std::unique_ptr<QZSplashScreen> splash;
  std::unique_ptr<CustoviaSystem> window;
  if (setup != 0) {
    ShowSetupFailure(failure);
    result = 1;
  } else if (started != 0) {
    ShowStartFailure(started, context);
    result = 1;
  } else {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: engine started, local server port %d\n",
           globals->serverPort());
    // Decoded apart from the pixmap cache, which would keep the picture's
    // pixels (1.3 MiB) for as long as the program runs.
    picture.reset(
        new QPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/CustoviaSystem/Resources/Orvex_VMS/StartLogo.png")))));
    splash.reset(new QZSplashScreen(*picture));
    // The splash screen holds the pixels (shared); it lets them go when it
    // closes, which this copy would prevent.
    *picture = QPixmap();
    splash->show();
    CopyAddressJson();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    splash->setProgress(10);
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: splash shown\n");
    // The window shows itself once the web interface has started; a second
    // start brings it to the front. SIGTERM and SIGINT end the event loop,
    // and the window stops its outside programs as the loop ends.
    //
    // A quit asked while the window is built would be lost: outside an event
    // loop quit() ends nothing. The quit notifiers wait until the loop runs.
    const QList<QSocketNotifier*> quitNotifiers =
        QCoreApplication::instance()->findChildren<QSocketNotifier*>(QString(), Qt::FindDirectChildrenOnly);
    for (QSocketNotifier* n : quitNotifiers) n->setEnabled(false);
    window.reset(new CustoviaSystem(splash.get(), nullptr, outside.get()));
    static_cast<QZSingleApplication*>(QCoreApplication::instance())->mainWindow = window.get();
    for (QSocketNotifier* n : quitNotifiers) n->setEnabled(true);
    result = QApplication::exec();
  }
  EnableScreenSaver();
  int32_t stopped = 0;
  if (context != nullptr) {
    uint32_t stopId = 0;
    stopped = context->AppReqStop(&stopId, 1);
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: engine stopped: %d\n", stopped);
  }
  if (context == nullptr || stopped == 0) TimerEndPeriod(1);
  if (window != nullptr) static_cast<QZSingleApplication*>(QCoreApplication::instance())->mainWindow = nullptr;
  window.reset();
  splash.reset();
  picture.reset();
  return result;
}

}  // namespace

QString ShellScaleFactorText(double scale) {
  if (!(scale >= 1.0)) scale = 1.0;
  return QString::number(scale, 'g', 6);
}

int ShellMain(int argc, char** argv) {
  PlatSysSetFileVersion(SHELL_FILE_VERSION);
  // The record's Qt members first, on this thread, before the application.
  ShellGlobals* globals = ShellGlobalsRecord();
  globals->eventBus();
  qputenv("QT_SCALE_FACTOR", ShellScaleFactorText(GetDisplayScale()).toUtf8());
  QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

  const bool noGlSetHere = AskForNoGlIntegration();
  QZSingleApplication app(argc, argv);
  SettleGlIntegration(noGlSetHere);
  globals->setApplication(&app);
  ShellQuitOnSignals(&app);
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
  ShellInitResources();
  ShellInitStartResources();
  int result = 0;
  if (app.isRunning()) {
    // A later copy touches neither the engine, the log nor the port.
    LoadTranslation();
    ApplyStyle(&app);
    if (argc <= 1) {
      // Said where a script that started this copy can read it too: on a
      // screen nobody looks at, the message box alone would wait unseen.
      fprintf(stderr, PLAT_INSTALL_TOOL_PROGRAM ": the program is already running\n");
      fflush(stderr);
    }
    result = argc > 1 ? 0 : ShowRunningWarning();
  } else {
    FindFreeServerPort();
    LoadTranslation();
    ApplyStyle(&app);
    result = RunFirstCopy();
  }
  // The translator goes with the application, its Qt parent.
  globals->setTranslator(nullptr);
  globals->setApplication(nullptr);
  return result;
}
