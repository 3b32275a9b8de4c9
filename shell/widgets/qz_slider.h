// QZSlider: a slider that jumps straight to the pressed position, reports
// the new value by signal and tells its parent widget by a user event
// (kPressEventType). QZRadioButton: a radio button drawn as a push button,
// without its round indicator. GUI thread only.
#pragma once
#include <QEvent>
#include <QRadioButton>
#include <QSlider>

class QZSlider : public QSlider {
  Q_OBJECT

 public:
  static constexpr QEvent::Type kPressEventType = static_cast<QEvent::Type>(QEvent::User + 1);

  explicit QZSlider(QWidget* parent = nullptr);

  // minimum + x / width of the range, halves rounded up; the minimum for a
  // slider of no width.
  int valueAt(int x) const;

 signals:
  void signalQZSliderPress(int iValue);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class QZRadioButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit QZRadioButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
