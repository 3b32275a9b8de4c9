// CQZDialogBase: a frameless dialog that draws its own background (a colour
// or a picture, pre-rendered into a canvas its owner-drawn children copy
// behind themselves), is dragged by any point of its body, has a built-in
// vertical scroll bar (id 106) and picture control (id 104), both hidden,
// and ignores the Enter and Escape keys, so only its buttons end it.
//
// Every size and position is given at 96 DPI and scaled by Scale() / 96.
#pragma once
#include <stdint.h>

#include <QDialog>
#include <QImage>
#include <QPixmap>

#include "uninstall/ui/picture_ex.h"
#include "uninstall/ui/qz_scrollbar.h"

enum { QZ_IDOK = 1, QZ_IDCANCEL = 2 };

class CQZDialogBase : public QDialog {
  Q_OBJECT

 public:
  explicit CQZDialogBase(int templateId, QWidget* parent = nullptr);

  int TemplateId() const { return templateId_; }
  void SetScale(int dpi) { scale_ = dpi > 0 ? dpi : 96; }
  int Scale() const { return scale_; }
  int S(int value) const { return value * scale_ / 96; }

  // Builds the children; run once, before the dialog shows.
  virtual bool OnInitDialog();
  // OnInitDialog, then the modal loop; QZ_IDOK, QZ_IDCANCEL or 0.
  int DoModal();
  // Builds the children and shows the dialog without a modal loop.
  void Create();
  void EndDialog(int result) { done(result); }

  void ResizeWindow(int width, int height);
  void ApplyRegion();
  void PrepareBackground();
  void SetBackgroundColour(uint32_t colorref) { background_ = colorref; update(); }
  bool SetBackgroundPicture(int pngId);
  void SetBackgroundPictureOn(bool on) { pictureOn_ = on; }
  const QPixmap* Canvas() const { return &canvas_; }
  CQZScrollBar* ScrollBar() { return scrollBar_; }
  CPictureEx* Picture() { return picture_; }
  int ScrollPosition() const { return scrollPos_; }
  void SetScrollRange(int range) { scrollRange_ = range; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  virtual void Layout();
  // A vertical scroll command (line, page, thumb, bottom) while the bar shows.
  void OnVScroll(int code, int position);

 private:
  void ScrollTo(int position);

  int templateId_;
  int scale_ = 96;
  bool initialised_ = false;
  QPixmap canvas_;
  bool pictureOn_ = false;
  QImage picture_bg_;
  uint32_t background_ = 0xFFFFFF;
  int radius_ = 0;
  CQZScrollBar* scrollBar_ = nullptr;
  CPictureEx* picture_ = nullptr;
  bool dragging_ = false;
  QPoint dragOffset_;
  int scrollPos_ = 0, scrollRange_ = 0;
};

// Scroll command codes of OnVScroll.
enum { QZ_SB_LINEUP = 0, QZ_SB_LINEDOWN = 1, QZ_SB_PAGEUP = 2, QZ_SB_PAGEDOWN = 3,
       QZ_SB_THUMBTRACK = 5, QZ_SB_BOTTOM = 7 };
