/*
 * Draws a button in one of four states and tracks the mouse to choose among them. Events and
 * setters change flags and ask for a repaint; paintEvent then gets the state from State() and uses
 * it as an index for the fill, text colour, picture and frame bit. AttachStyled belongs before
 * MoveWithRegion, because the region takes its corner radius from the style and a later style does
 * not rebuild it.
 */
#include "uninstall/ui/qz_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "uninstall/ui/qz_draw.h"

namespace {

// The frame-mask bit of each state.
const int kMaskBit[4] = {8, 1, 4, 2};

// Used until AttachStyled is called: no pictures, square corners and no frame in any state, since
// frameMask is 0.
ButtonStyle DefaultStyle() {
  ButtonStyle s;
  const uint32_t text[4] = {QZHex(0x9C9EA0), QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF)};
  for (int i = 0; i < 4; ++i) {
    s.text[i] = text[i];
    s.fill[i] = text[i];
    s.picture[i] = 0;
  }
  s.frame = QZHex(0xFFFFFF);
  s.outer = QZHex(0xFFFFFF);
  s.fontSize = 12;
  s.face = kQZFace;
  s.radius = 0;
  s.frameMask = 0;
  return s;
}

}  // namespace

CQZButton::CQZButton(int id, QWidget* parent, const QString& text)
    : QAbstractButton(parent), id_(id), style_(DefaultStyle()) {
  setObjectName(QString::number(id));
  setText(text);
  // Without tracking, Qt sends move events only while a mouse button is held.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover, true);
}

void CQZButton::AttachStyled(const ButtonStyle& style, int dpi) {
  style_ = style;
  // The normal picture alone decides the mode: without it the button draws its text, even if other
  // states name a picture.
  pictureMode_ = style.picture[QZ_STATE_NORMAL] != 0;
  if (pictureMode_)
    for (int i = 0; i < 4; ++i) LoadPngResource(&pictures_[i], style.picture[i]);
  setFont(QZFont(QZScale(style.fontSize, dpi), 400, false, false, false, style.face));
  update();
}

void CQZButton::MoveWithRegion(int x, int y, int width, int height) {
  setGeometry(x, y, width, height);
  // The item rectangle is the client rectangle grown by two pixels; the
  // region is that round rectangle, one pixel larger.
  item_ = QRect(-2, -2, width + 4, height + 4);
  // For a 100 by 30 button item_ is 104 by 34 from (-2, -2), and the region 105 by 35. It reaches
  // past every edge, so with radius 0 the mask cuts nothing off.
  QRegion region(item_.adjusted(0, 0, 1, 1));
  if (style_.radius > 0) {
    QPainterPath path;
    path.addRoundedRect(QRectF(item_.adjusted(0, 0, 1, 1)), style_.radius, style_.radius);
    region = QRegion(path.toFillPolygon().toPolygon());
  }
  setMask(region);
}

void CQZButton::SetTooltip(const QString& text) { setToolTip(text); }

void CQZButton::SetCheckedFlag(bool on) {
  // Kept apart from QAbstractButton's own checked state; it makes State() report pressed for as
  // long as it is set.
  checked_ = on;
  update();
}

void CQZButton::SetCursorMode(int mode) {
  cursorMode_ = mode;
  setCursor(mode == 2 ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CQZButton::SetFillColours(uint32_t disabled, uint32_t normal, uint32_t pressed, uint32_t hover) {
  style_.fill[QZ_STATE_DISABLED] = disabled;
  style_.fill[QZ_STATE_NORMAL] = normal;
  style_.fill[QZ_STATE_PRESSED] = pressed;
  style_.fill[QZ_STATE_HOVER] = hover;
  update();
}

QZButtonState CQZButton::State() const {
  // The order is the priority: disabled hides everything else, and a checked button looks pressed
  // even under the mouse.
  if (!isEnabled()) return QZ_STATE_DISABLED;
  // A press counts only while the mouse is over the button.
  if (checked_ || (isDown() && hover_)) return QZ_STATE_PRESSED;
  if (hover_) return QZ_STATE_HOVER;
  return QZ_STATE_NORMAL;
}

void CQZButton::paintEvent(QPaintEvent*) {
  const QZButtonState s = State();
  const QRect r = rect();
  // Everything is composed in this pixmap and copied to the widget in one step, so no half-painted
  // state shows.
  QPixmap mem(r.size());
  mem.fill(QZColor(style_.outer));
  QPainter p(&mem);
  // The source rectangle is the button's geometry in its parent, so the canvas has to be laid out
  // in the parent's coordinates for the background to line up.
  if (canvas_ && !canvas_->isNull()) p.drawPixmap(QPoint(0, 0), *canvas_, geometry());
  if (fill_) FillRoundRect(&p, r.left() + 2, r.top() + 2, r.width() - 3, r.height() - 3, style_.radius, style_.fill[s]);
  if (pictureMode_) {
    // A state whose picture is missing falls back to the normal one.
    const QImage& img = pictures_[s].isNull() ? pictures_[QZ_STATE_NORMAL] : pictures_[s];
    if (!img.isNull())
      p.drawImage(QPoint(r.left() + (r.width() - img.width()) / 2, r.top() + (r.height() - img.height()) / 2), img);
  } else {
    p.setFont(font());
    p.setPen(QZColor(style_.text[s]));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
  }
  // Each state has its own bit: a mask of 3 frames the states with bits 1 and 2 and leaves the
  // other two without a frame.
  if (style_.frameMask & kMaskBit[s])
    FrameRoundRect(&p, r.left() + 2, r.top() + 2, r.width() - 2, r.height() - 2, style_.radius, style_.frame);
  p.end();
  QPainter out(this);
  out.drawPixmap(0, 0, mem);
}

void CQZButton::enterEvent(QEvent* e) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void CQZButton::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void CQZButton::mouseMoveEvent(QMouseEvent* e) {
  // While a mouse button is held Qt keeps sending moves here even outside the widget, so the
  // position is tested rather than relying on enter and leave. Dragging off the button thus ends
  // the pressed look, and dragging back restores it.
  bool inside = rect().contains(e->pos());
  if (inside != hover_) {
    hover_ = inside;
    update();
  }
  QAbstractButton::mouseMoveEvent(e);
}

// Enter and Space never press a button: only the mouse does.
void CQZButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Accepting the event also keeps it from going on to the parent, where Enter could trigger a
    // dialog's default button.
    e->accept();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}

void CQZButton::keyReleaseEvent(QKeyEvent* e) {
  // The release is swallowed too, since the base class treats a Space release as a click when the
  // button is down, as it is while the mouse holds it.
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    return;
  }
  QAbstractButton::keyReleaseEvent(e);
}
