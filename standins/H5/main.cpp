// The browser host that the tool starts beside itself and embeds (a
// stand-in of our own on Qt WebEngine). Started without arguments, it
// opens one top-level window, class "WEBFRAMEHOST" and title
// "webframehost", showing its start page. The start page connects to the
// tool's page link (ws://127.0.0.1:7568) and keeps that connection for the
// host's life; when the tool sends "loadUrl" it shows the local web
// application (https on loopback, under the local server's own
// certificate) in a frame that fills the window. host_options.h lists what
// tests can change through the environment.
//
// It stops cleanly on SIGTERM, SIGINT or SIGHUP. Messages go to standard
// error.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "standins/H5/gl_drivers.h"
#include "standins/H5/host_control.h"
#include "standins/H5/host_options.h"
#include "standins/H5/host_page.h"
#include "standins/H5/start_scheme.h"
#include "standins/H5/url_policy.h"

// The leak checker of the sanitizer trees is told of what the browser
// engine and the system's font, device and desktop-bus libraries keep for
// the life of the process (not ours, never freed by design). The system's
// Qt libraries have no frame pointers, so the stack of an object that the
// engine's kept ones hold (screens, connections, the offscreen surface
// plugin's records) stops at its first Qt frame: those are named by library.
// The OpenGL driver is kept loaded to the end so that its name is known
// (gl_drivers.h).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libQt5WebEngineCore.so\n"
         "leak:libQt5Core.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libqoffscreen.so\n"
         "leak:libfontconfig.so\n"
         "leak:libudev.so\n"
         "leak:libdbus-1.so\n"
         "leak:_dri.so\n";
}

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  char c = 1;
  ssize_t ignored = write(g_signalPipe[1], &c, 1);
  (void)ignored;
}

// The size the tool gives the embedded window by default.
const int kWidth = 1424;
const int kHeight = 840;

}  // namespace

int main(int argc, char** argv) {
  if (!webframehost::EndWithParent()) return 0;
  webframehost::HostOptions options;
  QString error;
  if (!webframehost::ReadHostOptions(webframehost::ProgramDir(argv[0]), &options, &error)) {
    fprintf(stderr, "webframehost: %s\n", qPrintable(error));
    return 2;
  }
  // With no session bus address the bus library would launch a bus of its
  // own (forking without exec, which hangs under the sanitizers, and
  // leaving a bus daemon behind): the user's standard bus socket is named
  // instead, whether it exists or not.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    QByteArray run = qgetenv("XDG_RUNTIME_DIR");
    if (run.isEmpty()) run = "/run/user/" + QByteArray::number(getuid());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + run + "/bus");
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          webframehost::ChromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), geteuid() == 0));
  // The page is drawn without OpenGL, like Chromium's side (--disable-gpu).
  qputenv("QT_QUICK_BACKEND", "software");
  webframehost::RegisterStartScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // The window class under X11 (WM_CLASS) is the application name.
  QCoreApplication::setApplicationName(QStringLiteral("WEBFRAMEHOST"));

  // Off the record: nothing of the pages is kept on disk.
  QWebEngineProfile profile;
  profile.setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  webframehost::StartSchemeHandler startPages(&profile);
  profile.installUrlSchemeHandler(webframehost::kStartScheme, &startPages);
  webframehost::RequestGuard guard(options.linkPort, &profile);
  profile.setUrlRequestInterceptor(&guard);

  webframehost::HostPage page(&profile, options.serverCertPath, nullptr);
  QWebEngineView view;
  view.setPage(&page);
  view.setWindowTitle(QStringLiteral("webframehost"));
  view.setWindowFlag(Qt::FramelessWindowHint);
  view.resize(kWidth, kHeight);
  QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, [](QWebEnginePage::RenderProcessTerminationStatus status,
                                                                      int code) {
    fprintf(stderr, "webframehost: the page's process ended (%d, %d)\n", (int)status, code);
  });

  webframehost::HostControl control(&page, &view, nullptr);
  if (!options.controlPath.isEmpty() && !control.Listen(options.controlPath, &error)) {
    fprintf(stderr, "webframehost: no control channel: %s\n", qPrintable(error));
    return 1;
  }

  // Chromium sets the signal handlers back to their defaults when it starts
  // (with the first profile), so ours come after it.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return 1;
  QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);

  QUrl start;
  start.setScheme(webframehost::kStartScheme);
  start.setHost(webframehost::kStartHost);
  start.setPath(QStringLiteral("/index.html"));
  start.setQuery(QStringLiteral("link=%1").arg(options.linkPort));
  page.load(start);
  view.show();
  fprintf(stderr, "webframehost: started, page link on 127.0.0.1:%d\n", options.linkPort);
  int r = app.exec();
  // Before the application closes the display, which unloads the driver.
  webframehost::KeepGlDriversLoaded();
  fprintf(stderr, "webframehost: stopped\n");
  return r;
}
