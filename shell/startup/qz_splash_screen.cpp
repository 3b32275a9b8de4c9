/*
 * Shows the start picture with a percentage, a bar, a logo and a line of text as child widgets,
 * and frees the picture after closing. setProgress moves label and bar together, and the bar's
 * change signal repaints the window at once. A hide made by the program queues releaseWhenHidden,
 * which runs later from the event loop.
 */
#include "shell/startup/qz_splash_screen.h"

#include <QEvent>
#include <QHideEvent>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>

#include "shell/startup/ipc_string_constant.h"

QZSplashScreen::QZSplashScreen(const QPixmap& picture) : QSplashScreen(picture) {
  setFixedSize(picture.width(), picture.height());
  // The children share the centre x = 410 of the picture: 160 + 500 / 2 here, 336 + 148 / 2 for
  // the logo.
  percentLabel = new QLabel(this);
  percentLabel->setGeometry(160, 260, 500, 27);
  percentLabel->setStyleSheet(QStringLiteral("font-family: Manrope;color:#FFFFFF;font:20px;"));
  percentLabel->setAlignment(Qt::AlignCenter);
  percentLabel->setText(QStringLiteral("0%"));
  percentLabel->raise();

  progressBar = new QProgressBar(this);
  progressBar->setGeometry(160, 300, 500, 6);
  progressBar->setTextVisible(false);
  progressBar->setStyleSheet(
      QStringLiteral("QProgressBar{ background-color: #cccccc;border-radius:3px;}         "
                     "QProgressBar::chunk {background-color: #00a870;border-radius:3px;}"));
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  progressBar->raise();

  logoLabel = new QLabel(this);
  logoLabel->setGeometry(336, 90, 148, 99);
  logoLabel->setStyleSheet(QStringLiteral("image: url(:/CustoviaSystem/Resources/Orvex_VMS/OrvexConfigTool.png);"));
  logoLabel->raise();

  textLabel = new QLabel(this);
  textLabel->setGeometry(160, 320, 500, 16);
  textLabel->setStyleSheet(QStringLiteral("font-family: Manrope;color:#FFFFFF; font:12px;"));
  textLabel->setAlignment(Qt::AlignCenter);
  textLabel->setText(IPCStringConstant::tr("INITIALIZING"));
  textLabel->raise();

  // Connected last, so that the first range and value above do not repaint a half-built window.
  connect(progressBar, &QProgressBar::valueChanged, this, &QZSplashScreen::progressChanged);
}

void QZSplashScreen::setProgress(int value) {
  // Outside 0..100 the bar would keep its value while the label moved.
  if (value > 100 || value < 0) return;
  // The label goes first: setValue emits valueChanged, and the repaint it causes then shows both
  // new values. An unchanged value emits nothing.
  percentLabel->setText(QString::number(value) + QLatin1Char('%'));
  progressBar->setValue(value);
}

int QZSplashScreen::progress() const { return progressBar->value(); }

void QZSplashScreen::progressChanged(int) { repaint(); }

void QZSplashScreen::mousePressEvent(QMouseEvent*) {
  // The base class hides on a click; the start picture stays.
  show();
}

void QZSplashScreen::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) textLabel->setText(IPCStringConstant::tr("INITIALIZING"));
  QSplashScreen::changeEvent(e);
}

// A spontaneous hide comes from the window system, as on minimising, and keeps the picture.
void QZSplashScreen::hideEvent(QHideEvent* e) {
  QSplashScreen::hideEvent(e);
  // Not inside the hiding itself: the window is still being taken down.
  if (!e->spontaneous()) QTimer::singleShot(0, this, &QZSplashScreen::releaseWhenHidden);
}

void QZSplashScreen::releaseWhenHidden() {
  // The window may have been shown again before the queued call ran.
  if (isVisible()) return;
  setPixmap(QPixmap());
  destroy();
}
