// CQZProgressCtrl: a flat pill-shaped progress bar, double-buffered over
// the owner dialog's background canvas.
#pragma once
#include <stdint.h>

#include <QPixmap>
#include <QWidget>

class CQZProgressCtrl : public QWidget {
  Q_OBJECT

 public:
  CQZProgressCtrl(int id, QWidget* parent);

  int Id() const { return id_; }
  // Colours and outline; the height becomes 8 pixels (the creator may
  // move it afterwards).
  void AttachStyled(uint32_t bar, uint32_t track, uint32_t background, uint32_t outline, bool outlineOn);
  void SetOwnerCanvas(const QPixmap* canvas) { canvas_ = canvas; update(); }
  void SetRange(int lower, int upper);
  void SetPos(int position);
  int Pos() const { return position_; }
  // The bar's width for the current position (negative: no bar).
  int BarWidth() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int id_;
  uint32_t bar_ = 0, track_ = 0;
  uint32_t background_ = 0xFFFFFF, outline_ = 0xFFFFFF;
  bool outlineOn_ = false;
  int lower_ = 0, upper_ = 100, position_ = 0;
  const QPixmap* canvas_ = nullptr;
};
