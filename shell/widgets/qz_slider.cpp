/*
 * Turns a press on a slider into a direct jump with two notices, a signal and then an event to the
 * parent, and separately paints a radio button with the style's push button drawing.
 */
#include "shell/widgets/qz_slider.h"

#include <math.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

QZSlider::QZSlider(QWidget* parent) : QSlider(parent) {}

int QZSlider::valueAt(int x) const {
  if (width() <= 0) return minimum();
  const double value =
      minimum() + static_cast<double>(x) / width() * (static_cast<double>(maximum()) - minimum());
  // With a range of 0 to 100 and a width of 200, x = 51 gives 25.5 and so 26. floor() keeps
  // negative ranges right: -2.7 becomes -3, where a plain cast would give -2.
  return static_cast<int>(floor(value + 0.5));
}

void QZSlider::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, as it may move the slider by a step of its own; setValue() then has
  // the last word.
  QSlider::mousePressEvent(event);
  const int value = valueAt(event->pos().x());
  setValue(value);
  emit signalQZSliderPress(value);
  // A slider without a parent widget has nobody to tell.
  if (parentWidget() != nullptr) {
    QEvent pressed(kPressEventType);
    // sendEvent() returns only after the event is handled, so an event on the stack is enough.
    QCoreApplication::sendEvent(parentWidget(), &pressed);
  }
}

QZRadioButton::QZRadioButton(QWidget* parent) : QRadioButton(parent) {}

void QZRadioButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  // Carries over the radio button's text, icon and checked state, so the push button drawing still
  // shows which one is chosen.
  initStyleOption(&option);
  style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}
