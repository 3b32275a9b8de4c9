// The application object of the shell's widget tests: widgets on the
// offscreen platform unless a test asks for another (QT_QPA_PLATFORM set
// before), with the shell's resources registered and the watchdog over
// modal dialogs nobody answers.
#pragma once
#include <stdlib.h>

#include <QApplication>

#include "shell/dialogs/qz_toast_dialog.h"
#include "shell/startup/shell_resources.h"
#include "tests/kit/modal_watchdog.h"

// The leak checker of the sanitizer tree is told of the caches the system's
// font and desktop-bus libraries keep for the life of the process (they are
// not ours and are never freed by design). Weak: one per program.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}

namespace kit {

inline QApplication* ShellQtApp() {
  static int argc = 1;
  static char name[] = "shell-tests";
  static char* argv[] = {name, nullptr};
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    ShellInitResources();
    ModalWatchdog::Install();
    return a;
  }();
  return app;
}

// The toast window is one for the process: a test must not find an earlier
// test's toast on screen or waiting, behind which its own would queue. Ticks
// the toast's timer until nothing shows or waits (at most 100 ticks).
inline void ClearToasts() {
  QZToastDialog* toast = QZToastDialog::instance();
  for (int i = 0; i < 100 && (toast->isVisible() || toast->toastTimer().isActive()); ++i) toast->slotTimeOut();
}

}  // namespace kit
