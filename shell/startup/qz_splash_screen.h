// QZSplashScreen: the start picture with a percentage, a progress bar, the
// product logo and "Initializing...Please wait". A click does not hide it;
// the main window closes it once the web interface has started, and then
// the picture and the window's pixels are let go (they would stay resident
// until the program ends).
#pragma once
#include <QSplashScreen>

class QLabel;
class QProgressBar;

class QZSplashScreen : public QSplashScreen {
  Q_OBJECT

 public:
  explicit QZSplashScreen(const QPixmap& picture);

  // 0..100 (other values are ignored): the label shows "<value>%" and
  // the bar the value.
  void setProgress(int value);
  int progress() const;

  QLabel* percentLabel = nullptr;
  QProgressBar* progressBar = nullptr;
  QLabel* logoLabel = nullptr;
  QLabel* textLabel = nullptr;

 private slots:
  // Repaints at once: the main thread may be busy starting the program.
  void progressChanged(int value);
  // Once closed: the picture and the native window with its backing store
  // go; a later show() would build the window again.
  void releaseWhenHidden();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;
};
