/*
 * Turns a range and a page size into a thumb, and a drag of that thumb back into a position.
 * Changes of range, position or size pass through one layout step that recomputes the thumb and
 * repaints. The owner's callback runs on drags, not on positions set from outside. Set the range
 * first, as positions are clamped to a maximum that starts at 0.
 */
#include "uninstall/ui/qz_scrollbar.h"

#include <QMouseEvent>
#include <QPainter>

#include "uninstall/ui/qz_draw.h"

CQZScrollBar::CQZScrollBar(int id, QWidget* parent)
    : QWidget(parent), id_(id), background_(QZHex(0xFFFFFF)), thumb_(QZHex(0xEAEBEB)), frame_(QZHex(0xEAEBEB)) {
  setObjectName(QString::number(id));
}

void CQZScrollBar::SetRange(int range, int page) {
  range_ = range > 0 ? range : 0;
  page_ = page > 0 ? page : 0;
  maximum_ = range_;
  hasRange_ = range_ > 0;
  if (position_ > maximum_) position_ = maximum_;
  Layout();
}

void CQZScrollBar::SetPosition(int position) {
  position_ = position < 0 ? 0 : position > maximum_ ? maximum_ : position;
  Layout();
}

void CQZScrollBar::Layout() {
  if (hasRange_) {
    // With a track of 400, range 600 and page 200 the thumb is 100 long; position 600 starts it at
    // 300, so it ends exactly at the track's end.
    const int total = range_ + page_;
    thumbStart_ = (int)((double)position_ / total * TrackLength());
    thumbLength_ = (int)((double)page_ / total * TrackLength());
  }
  update();
}

QRect CQZScrollBar::ThumbRect() const {
  if (!hasRange_) return QRect();
  return vertical_ ? QRect(0, thumbStart_, width(), thumbLength_) : QRect(thumbStart_, 0, thumbLength_, height());
}

void CQZScrollBar::resizeEvent(QResizeEvent*) { Layout(); }

void CQZScrollBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QZColor(background_));
  if (!hasRange_) return;
  QRect t = ThumbRect();
  FillRoundRect(&p, t.x(), t.y(), t.width(), t.height(), radius_, thumb_);
  if (frameOn_) FrameRoundRect(&p, t.x(), t.y(), t.width(), t.height(), radius_, frame_);
}

void CQZScrollBar::mousePressEvent(QMouseEvent* e) {
  // Without a range ThumbRect is null and contains no point, so no drag begins.
  if (!ThumbRect().contains(e->pos())) return;
  dragging_ = true;
  dragPosition_ = position_;
  dragPoint_ = e->pos();
  grabMouse();
}

void CQZScrollBar::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  int moved = vertical_ ? e->pos().y() - dragPoint_.y() : e->pos().x() - dragPoint_.x();
  int free = TrackLength() - thumbLength_;
  if (free <= 0) return;
  // Measured from the press, not from the last move, so rounding does not build up. With 300
  // pixels free and a maximum of 600, a move of 75 adds 150.
  SetPosition(dragPosition_ + (int)((double)moved / free * maximum_));
  if (onScroll_) onScroll_(position_);
}

void CQZScrollBar::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  releaseMouse();
}
