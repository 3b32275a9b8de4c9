// The application object of the dialog tests: widgets on the offscreen
// platform unless a test asks for another (QT_QPA_PLATFORM set before),
// with the watchdog over modal dialogs nobody answers.
#pragma once
#include <stdlib.h>

#include <QApplication>

#include "tests/kit/modal_watchdog.h"

// The leak checker of the sanitizer tree is told of the caches the system's
// font and desktop-bus libraries keep for the life of the process (they are
// not ours and are never freed by design). Weak: one per program.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}

namespace kit {

inline QApplication* QtApp() {
  static int argc = 1;
  static char name[] = "uninstall-tests";
  static char* argv[] = {name, nullptr};
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    ModalWatchdog::Install();
    return a;
  }();
  return app;
}

}  // namespace kit
