/*
 * Turns mouse input into a two-state value and draws that state by hand. A press records where it
 * began, moves feed the drag offset into knobRect, and a release ends the drag and flips the
 * value. paintEvent takes the knob from knobRect, so the drawing and the reported geometry agree.
 */
#include "shell/widgets/qz_switch_control.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

QZSwitchControl::QZSwitchControl(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void QZSwitchControl::setChecked(bool on) {
  checked = on;
  repaint();
}

QRect QZSwitchControl::knobRect() const {
  const int h = height();
  const int w = width();
  const int leftEnd = 3;
  // Leaves 3 pixels to the right of the knob, as leftEnd does on the left: at 48 by 24 the knob is
  // 20 wide and rests at 3 or 25.
  const int rightEnd = w - h + 1;
  int x = checked ? rightEnd : leftEnd;
  if (dragging) {
    x = movePosition.x() - pressPosition.x() + (checked ? rightEnd : 0);
    // Keeps the knob inside the track however far the pointer goes.
    x = qMin(qMax(x, leftEnd), rightEnd);
  }
  return QRect(x, 2, h - 4, h - 4);
}

void QZSwitchControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed = true;
  pressPosition = event->pos();
}

void QZSwitchControl::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking delivers moves with no button down; those must not start a drag.
  if (!pressed) return;
  dragging = true;
  movePosition = event->pos();
  repaint();
}

void QZSwitchControl::mouseReleaseEvent(QMouseEvent*) {
  if (!pressed) return;
  pressed = false;
  dragging = false;
  checked = !checked;
  // The state is settled first, so a receiver that calls isChecked or knobRect sees the result.
  emit signalCheckedChanged(checked);
  repaint();
}

void QZSwitchControl::paintEvent(QPaintEvent*) {
  const int h = height();
  const int w = width();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  QPainterPath track;
  track.moveTo(h / 2.0 + 1, 0);
  track.arcTo(QRectF(1, 0, h, h), 90, 180);
  track.lineTo(w - h / 2.0 - 1, h);
  track.arcTo(QRectF(w - h - 1, 0, h, h), 270, 180);
  track.lineTo(h / 2.0 - 1, 0);
  QPainterPath whole;
  whole.addRect(rect());
  track = track.intersected(whole);
  QLinearGradient trackFill(rect().topLeft(), rect().bottomLeft());
  trackFill.setColorAt(0, checked ? trackOnTop : trackOffTop);
  trackFill.setColorAt(1, checked ? trackOnBottom : trackOffBottom);
  painter.setPen(Qt::NoPen);
  painter.setBrush(trackFill);
  painter.drawPath(track);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(checked ? trackOnTop : trackOffTop);
  painter.drawPath(track);

  QPainterPath knob;
  knob.addEllipse(knobRect());
  knob = knob.intersected(whole);
  QLinearGradient knobFill(rect().topLeft(), rect().bottomLeft());
  knobFill.setColorAt(0, knobTop);
  knobFill.setColorAt(1, knobBottom);
  painter.setPen(Qt::NoPen);
  painter.setBrush(knobFill);
  painter.drawPath(knob);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(knobTop);
  painter.drawPath(knob);
}
