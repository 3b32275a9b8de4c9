// AccountWelcomePageWidget: the frameless 460 x 409 welcome dialog that
// offers to log in with a cloud account. "Log In" reports signalLoginNow
// and ends the dialog with 1; "Not Now" and the close button end it with
// 0. The window is dragged by its 30 px title strip. GUI thread only.
#pragma once
#include <QPoint>
#include <QRect>

#include "shell/widgets/qz_base_widgets.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class AccountWelcomePageWidget : public QZBaseDialog {
  Q_OBJECT

 public:
  explicit AccountWelcomePageWidget(QWidget* parent = nullptr);

  void updateDragArea();
  QRect dragArea() const { return dragRect; }
  bool isDragging() const { return dragging; }

  QVBoxLayout* verticalLayout = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QWidget* pageLogin = nullptr;
  QVBoxLayout* verticalLayout_12 = nullptr;
  QWidget* widget_4 = nullptr;
  QVBoxLayout* verticalLayout_9 = nullptr;
  QWidget* titleWidget = nullptr;
  QPushButton* btnExit = nullptr;
  QFrame* frame = nullptr;
  QLabel* label_5 = nullptr;
  QLabel* label_6 = nullptr;
  QPushButton* btnWelcome = nullptr;
  QPushButton* btnCancle = nullptr;

 signals:
  void signalLoginNow();

 public slots:
  void slotBtnExit();
  void slotLoginNow();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();

  bool dragging = false;
  QPoint pressPos;
  QPoint windowPos;
  QRect dragRect;
};
