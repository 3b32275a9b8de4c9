/*
 * Each timer tick stores a clamped sample, emits it and schedules the paint that turns it into a
 * slice; the type picks the default sampler, signal and colour.
 */
#include "shell/window/draw_pie.h"

#include <QPainter>
#include <QPainterPath>

#include "vms-libs/util/util_sysinfo.h"

DrawPie::DrawPie(QWidget* parent, int pieType)
    : QWidget(parent), type(pieType), sample(pieType == kDrawPieMemory ? GetMemoryLoadPercent : GetCpuLoadPercent) {
  setStyleSheet(QStringLiteral("background-color:white"));
  connect(&timer, &QTimer::timeout, this, &DrawPie::updataProperties);
  timer.start(kFirstSampleMs);
}

void DrawPie::updataProperties() {
  int32_t v = sample();
  if (v < 0) v = 0;
  if (v > 100) v = 100;
  value = v;
  if (type == kDrawPieMemory) {
    emit updateMemoryValue(value);
  } else {
    emit updateCPUValue(value);
  }
  // Replaces the short first interval with the regular one.
  timer.start(kSampleMs);
  update();
}

void DrawPie::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::transparent, 4));
  QPainterPath ring;
  ring.addEllipse(QRectF(0, 0, 20, 20));
  // The path's default odd-even fill leaves this inner circle empty.
  ring.addEllipse(QRectF(3, 3, 14, 14));
  painter.fillPath(ring, QColor(QStringLiteral("#979797")));
  // Qt counts angles in sixteenths of a degree: 50 gives 50 * 3.6 * 16 = 2880, a half turn.
  const int span = (int)(value * 3.6 * 16);
  painter.setBrush(QColor(type == kDrawPieMemory ? QStringLiteral("#4FDBE6") : QStringLiteral("#0091FF")));
  painter.drawPie(QRectF(0, 0, 20, 20), 4320, span);
  painter.setBrush(QColor(QStringLiteral("#202630")));
  painter.drawPie(QRectF(3, 3, 14, 14), 4320, span);
}
