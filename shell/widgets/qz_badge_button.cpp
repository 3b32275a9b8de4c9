/*
 * Keeps a bounded count and paints it over the finished button; the setters clamp and repaint, and
 * paintEvent() draws nothing extra below 1.
 */
#include "shell/widgets/qz_badge_button.h"

#include <QFont>
#include <QPainter>

QZBadgeButton::QZBadgeButton(QWidget* parent) : QPushButton(parent) {}

void QZBadgeButton::setBadge(int n) {
  count = qBound(0, n, kMaxBadge);
  repaint();
}

void QZBadgeButton::addBadge(int n) {
  // In 64 bits, so a large n cannot wrap past the bounds.
  count = static_cast<int>(qBound<qint64>(0, static_cast<qint64>(count) + n, kMaxBadge));
  repaint();
}

void QZBadgeButton::clearBadge() {
  count = 0;
  repaint();
}

void QZBadgeButton::paintEvent(QPaintEvent* e) {
  // The button goes first, so that the badge lies on top of it.
  QPushButton::paintEvent(e);
  if (count < 1) return;
  // The cap of 50 means two digits at most: a badge is 6 + 6 = 12 pixels wide for 7 and 12 + 6 =
  // 18 for 12.
  int digits = count >= 10 ? 2 : 1;
  int w = 6 * digits;
  QPainter painter(this);
  QFont font(QStringLiteral("Arial"), 8, QFont::Bold, false);
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QColor red(255, 71, 71, 255);
  painter.setBrush(red);
  painter.setPen(red);
  painter.drawEllipse(QRect(width() - w - 6, 2, w + 6, 12));
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(QColor(255, 255, 255, 255));
  painter.drawText(QRect(width() - w - 3, 1, w, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(count));
}
