// Where the widget tests leave their pictures, one per state, to look at
// beside the dialogs': $ORVEX_SCREENSHOT_DIR, or shell-screenshots/ in the
// working folder. Under an X server the window's pixels as the server holds
// them; on the offscreen platform the widget as drawn.
#pragma once
#include <stdlib.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

namespace kit {

inline QString WidgetPictureDir() {
  const char* env = getenv("ORVEX_SCREENSHOT_DIR");
  const QString dir = env != nullptr && *env != '\0' ? QString::fromLocal8Bit(env) : QDir::currentPath() + "/shell-screenshots";
  QDir().mkpath(dir);
  return dir;
}

// Saves the shown top-level widget's picture as <name>.png; false when it
// could not be taken or written.
inline bool SaveWidgetPicture(QWidget* top, const QString& name) {
  if (!QTest::qWaitForWindowExposed(top)) return false;
  QCoreApplication::processEvents();
  const bool underX = QGuiApplication::platformName() == QLatin1String("xcb");
  const QPixmap picture = underX ? top->screen()->grabWindow(top->winId()) : top->grab();
  return !picture.isNull() && picture.save(WidgetPictureDir() + "/widget-" + name + ".png");
}

}  // namespace kit
