// QZMessageDialog: a confirmation box with one message and a "Confirm"
// button; the message is a text or an engine result code turned into its
// translated text. Dragged by its message area. GUI thread only.
#pragma once
#include <stdint.h>

#include <QPoint>
#include <QRect>
#include <QString>

#include "shell/widgets/qz_base_widgets.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class QZMessageDialog : public QZBaseDialog {
  Q_OBJECT

 public:
  explicit QZMessageDialog(QWidget* parent = nullptr);

  void setMessage(const QString& text);
  void setErrorCode(int32_t code);
  // The translated text of a result code.
  static QString errorCodeText(int32_t code);
  void updateDragArea();
  QRect dragArea() const { return dragRect; }

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* errorTitleWidget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* labelErrorTips = nullptr;
  QWidget* horizontalWidget_3 = nullptr;
  QHBoxLayout* horizontalLayout_4 = nullptr;
  QPushButton* btnOK = nullptr;

 public slots:
  void slotOKButtonClicked();
  void slotCancelButtonClicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();

  bool dragging = false;
  QPoint pressPos;
  QPoint windowPos;
  QRect dragRect;
};
