// CQZScrollBar: a thin scroll bar with a round thumb, driven by dragging
// the thumb; it tells its owner the new position as a scroll message.
#pragma once
#include <stdint.h>

#include <functional>

#include <QWidget>

class CQZScrollBar : public QWidget {
  Q_OBJECT

 public:
  CQZScrollBar(int id, QWidget* parent);

  void SetRange(int range, int page);   // range: the content's extra length
  void SetPosition(int position);
  int Position() const { return position_; }
  int Maximum() const { return maximum_; }
  int BarWidth() const { return barWidth_; }
  void SetVertical(bool vertical) { vertical_ = vertical; }
  // Told (position) on each move of a drag: the thumb-track scroll message.
  void SetOnScroll(std::function<void(int)> f) { onScroll_ = std::move(f); }
  QRect ThumbRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  int TrackLength() const { return vertical_ ? height() : width(); }
  void Layout();

  int id_;
  uint32_t background_, thumb_, frame_;
  bool frameOn_ = false, vertical_ = true, dragging_ = false, hasRange_ = false;
  int radius_ = 5, thumbStart_ = 0, thumbLength_ = 0, barWidth_ = 10;
  int position_ = 0, dragPosition_ = 0, range_ = 0, page_ = 0, maximum_ = 0;
  QPoint dragPoint_;
  std::function<void(int)> onScroll_;
};
