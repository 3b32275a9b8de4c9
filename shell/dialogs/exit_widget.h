// ExitWidget: the frameless "exit the program?" confirmation with its
// "Minimize to tray" check box. exec returns 1 for Exit, 0 for Cancel, the
// close button or Escape; the caller reads the check box afterwards. The
// box keeps its state between openings of one instance.
#pragma once
#include <QDialog>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class ExitWidget : public QDialog {
  Q_OBJECT

 public:
  explicit ExitWidget(QWidget* parent = nullptr);

  bool isTrayChecked() const;

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* tiltleWidget = nullptr;
  QHBoxLayout* horizontalLayout_5 = nullptr;
  QLabel* labelExit = nullptr;
  QPushButton* btnClose = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QLabel* labelConfirm = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  QCheckBox* checkBoxTray = nullptr;
  QHBoxLayout* horizontalLayout_4 = nullptr;
  QPushButton* btnExit = nullptr;
  QPushButton* btnCancel = nullptr;

 public slots:
  void slotButtonClicked();

 protected:
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void setupUi();
  // The form's own texts (context "ExitWidget").
  void retranslateUi();
  // The keyed texts over them.
  void retranslate();
};
