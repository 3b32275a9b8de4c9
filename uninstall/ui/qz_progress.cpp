/*
 * Draws a progress bar from stored colours, range and position; the setters store their values and
 * ask for a repaint, and the bar's width is worked out anew at each paint.
 */
#include "uninstall/ui/qz_progress.h"

#include <QPainter>

#include "uninstall/ui/qz_draw.h"

CQZProgressCtrl::CQZProgressCtrl(int id, QWidget* parent) : QWidget(parent), id_(id) {
  setObjectName(QString::number(id));
}

void CQZProgressCtrl::AttachStyled(uint32_t bar, uint32_t track, uint32_t background, uint32_t outline,
                                   bool outlineOn) {
  bar_ = bar;
  track_ = track;
  background_ = background;
  outline_ = outline;
  outlineOn_ = outlineOn;
  resize(width(), 8);
  update();
}

void CQZProgressCtrl::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  update();
}

void CQZProgressCtrl::SetPos(int position) {
  position_ = position;
  update();
}

// Width 200, range 0 to 100 and position 50 give 50 * 2.0 - 1 = 99. Position 0 gives -1, for which
// FillRoundRect draws nothing.
int CQZProgressCtrl::BarWidth() const {
  if (upper_ <= lower_) return -1;
  return (int)(position_ * ((double)width() / (upper_ - lower_))) - 1;
}

void CQZProgressCtrl::paintEvent(QPaintEvent*) {
  const int w = width(), h = height();
  QPixmap mem(size());
  mem.fill(QZColor(background_));
  QPainter p(&mem);
  // geometry() is in the parent's coordinates, so the parent has to be the dialog whose canvas
  // this is.
  if (canvas_ && !canvas_->isNull()) p.drawPixmap(QPoint(0, 0), *canvas_, geometry());
  FillRoundRect(&p, 0, 0, w - 1, h - 1, h / 2, track_);
  if (outlineOn_) FrameRoundRect(&p, 0, 0, w + 1, h + 1, h / 2, outline_);
  FillRoundRect(&p, 0, 0, BarWidth(), h - 1, h / 2, bar_);
  p.end();
  QPainter out(this);
  out.drawPixmap(0, 0, mem);
}
