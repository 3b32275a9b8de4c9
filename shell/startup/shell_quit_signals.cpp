/*
 * Turns SIGTERM and SIGINT into an ordinary quit of the event loop: the handler and the notifier
 * share one process-wide pipe, which carries the request out of signal context.
 */
#include "shell/startup/shell_quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

int g_quitPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  // Async-signal-safe: one byte; a full pipe already holds a quit.
  char byte = 1;
  ssize_t written = write(g_quitPipe[1], &byte, 1);
  (void)written;
}

}  // namespace

int ShellQuitOnSignals(QObject* owner) {
  if (g_quitPipe[0] >= 0) return 0;
  if (pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_quitPipe[0] = g_quitPipe[1] = -1;
    return -1;
  }
  QSocketNotifier* reader = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(reader, &QSocketNotifier::activated, reader, [] {
    char bytes[16];
    // The reads do not block, so this empties the pipe and stops; several signals waiting together
    // become one quit.
    while (read(g_quitPipe[0], bytes, sizeof(bytes)) > 0) {
    }
    QCoreApplication::quit();
  });
  // The handlers go in last: OnQuitSignal writes to g_quitPipe[1], so the pipe has to exist before
  // a signal can reach it.
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  int rc = sigaction(SIGTERM, &action, nullptr);
  rc |= sigaction(SIGINT, &action, nullptr);
  return rc == 0 ? 0 : -1;
}
