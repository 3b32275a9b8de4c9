// CQZButton: a push button drawn by its owner in four states (disabled,
// normal, pressed, hover), in colours or pictures, with hover tracking, a
// hand cursor and an optional tooltip. It first copies its part of the
// owner dialog's background canvas, so rounded shapes look transparent.
#pragma once
#include <stdint.h>

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QString>

// Style record of a button; arrays are indexed by state.
struct ButtonStyle {
  uint32_t text[4];
  uint32_t fill[4];
  int picture[4];  // the normal one decides: 0 is a text button
  uint32_t frame;
  uint32_t outer;
  int fontSize;
  QString face;
  int radius;
  int frameMask;  // 1 normal, 2 hover, 4 pressed, 8 disabled
};

enum QZButtonState {
  QZ_STATE_DISABLED = 0,
  QZ_STATE_NORMAL = 1,
  QZ_STATE_PRESSED = 2,
  QZ_STATE_HOVER = 3,
};

class CQZButton : public QAbstractButton {
  Q_OBJECT

 public:
  // id names the control as the dialog template does (its object name).
  CQZButton(int id, QWidget* parent, const QString& text = QString());

  int Id() const { return id_; }
  void AttachStyled(const ButtonStyle& style, int dpi);
  // Places the button (client coordinates of the owner) with its region.
  void MoveWithRegion(int x, int y, int width, int height);
  // The owner's background canvas, copied behind the button (not owned).
  void SetOwnerCanvas(const QPixmap* canvas) { canvas_ = canvas; }
  void SetTooltip(const QString& text);
  void SetCheckedFlag(bool on);
  void SetCursorMode(int mode);  // 1 hand, 2 arrow
  // Colours the dialogs change after attaching.
  void SetFillColours(uint32_t disabled, uint32_t normal, uint32_t pressed, uint32_t hover);
  void SetFrameColour(uint32_t colour) { style_.frame = colour; }
  void SetRadius(int radius) { style_.radius = radius; }

  QZButtonState State() const;
  bool Hover() const { return hover_; }
  QRect ItemRect() const { return item_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  int id_;
  ButtonStyle style_;
  bool pictureMode_ = false;
  bool fill_ = true;
  QImage pictures_[4];
  bool checked_ = false;
  bool hover_ = false;
  int cursorMode_ = 1;
  QRect item_;
  const QPixmap* canvas_ = nullptr;
};
