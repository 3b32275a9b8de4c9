// The local web server that the tool starts beside itself (a stand-in of our
// own for the web application's server). start.sh runs it in the
// background as
//
//   orvex-local-server --home <its folder> --port <port>
//                      [--control-port <port, 0 for any>] [--vms-id <id>]
//                      [--token <the tool's local token>] [--webapp <folder>]
//
// The pages come from --webapp, by default webapp/ beside the program
// (where the build puts them).
//
// Once it listens it writes its process id as the first line of
// <home>/app.pid (and, with a control channel, that channel's port to
// <home>/control.port); on SIGTERM, SIGINT or SIGHUP it stops and removes
// both files. It writes nothing to standard output; its messages go to
// standard error, which start.sh sends to <home>/server.log.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QSslSocket>

#include "standins/server/local_server.h"

namespace {

bool PortOf(const char* text, int lowest, int* out) {
  char* end = nullptr;
  errno = 0;
  long n = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < lowest || n > 65535) return false;
  *out = (int)n;
  return true;
}

bool VmsIdOk(const std::string& id) {
  if (id.empty() || id.size() > 127) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_')) {
      return false;
    }
  }
  return true;
}

bool ParseOptions(int argc, char** argv, localserver::ServerOptions* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--home") {
      o->home = value;
    } else if (name == "--port") {
      if (!PortOf(value, 1, &o->port)) return false;
    } else if (name == "--control-port") {
      if (!PortOf(value, 0, &o->controlPort)) return false;
    } else if (name == "--vms-id") {
      o->vmsId = value;
      if (!VmsIdOk(o->vmsId)) return false;
    } else if (name == "--token") {
      o->token = value;
      if (!VmsIdOk(o->token)) return false;
    } else if (name == "--webapp") {
      o->webappDir = value;
    } else {
      return false;
    }
  }
  struct stat st;
  return argc % 2 == 1 && o->port > 0 && !o->home.empty() && stat(o->home.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteFile(const std::string& path, const std::string& text) {
  QSaveFile file(QString::fromStdString(path));
  return file.open(QIODevice::WriteOnly) && file.write(text.data(), (qint64)text.size()) == (qint64)text.size() &&
         file.commit();
}

// Removes a file this process wrote, unless another instance has written
// it since.
void RemoveOwn(const std::string& path, const std::string& text) {
  QFile file(QString::fromStdString(path));
  if (file.open(QIODevice::ReadOnly) && file.readAll().toStdString() == text) file.remove();
}

}  // namespace

int main(int argc, char** argv) {
  localserver::ServerOptions options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: orvex-local-server --home <folder> --port <1-65535> [--control-port <0-65535>] "
            "[--vms-id <id>] [--token <token>] [--webapp <folder>]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  // The stop signals are taken as a file, never by a handler: blocked here,
  // before any thread exists, so every thread inherits the block, and a
  // signal sent while the server is still starting waits in the file for
  // the event loop instead of being run (or held back) on some thread.
  sigset_t stops;
  sigemptyset(&stops);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
  if (pthread_sigmask(SIG_BLOCK, &stops, nullptr) != 0) return 1;
  const int stopFd = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
  if (stopFd < 0) return 1;
  QCoreApplication app(argc, argv);
  if (options.webappDir.empty()) options.webappDir = (QCoreApplication::applicationDirPath() + "/webapp").toStdString();
  if (!QSslSocket::supportsSsl()) {
    fprintf(stderr, "local server: TLS is not available\n");
    return 1;
  }
  localserver::LocalServer server(options);
  std::string error;
  if (!server.Start(&error)) {
    fprintf(stderr, "local server: %s\n", error.c_str());
    return 1;
  }

  QSocketNotifier notifier(stopFd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&app, stopFd] {
    signalfd_siginfo info;
    while (read(stopFd, &info, sizeof(info)) == (ssize_t)sizeof(info)) {
    }
    app.quit();
  });

  std::string controlPath = options.home + "/control.port";
  std::string controlText = std::to_string(server.ControlPort()) + "\n";
  std::string pidPath = options.home + "/app.pid";
  std::string pidText = std::to_string(getpid()) + "\n";
  // The control port first: a test that sees app.pid can reach it.
  if ((server.ControlPort() >= 0 && !WriteFile(controlPath, controlText)) || !WriteFile(pidPath, pidText)) {
    fprintf(stderr, "local server: cannot write %s\n", pidPath.c_str());
    return 1;
  }
  fprintf(stderr, "local server: listening on 127.0.0.1:%d\n", options.port);
  int r = app.exec();
  RemoveOwn(pidPath, pidText);
  if (server.ControlPort() >= 0) RemoveOwn(controlPath, controlText);
  fprintf(stderr, "local server: stopped\n");
  return r;
}
