// The application object of the dialog tests: widgets on the offscreen
// platform unless a test asks for another (QT_QPA_PLATFORM set before).
#pragma once
#include <stdlib.h>

#include <QApplication>

namespace kit {

inline QApplication* QtApp() {
  static int argc = 1;
  static char name[] = "uninstall-tests";
  static char* argv[] = {name, nullptr};
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

}  // namespace kit
