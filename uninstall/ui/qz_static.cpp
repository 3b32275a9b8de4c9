/*
 * Shows one text or one picture through a drawing routine shared by two modes. Without a canvas it
 * paints straight onto the widget; with one, the matching part of the canvas goes into a buffer
 * first and the drawing on top. The background fill is part of that drawing, so it has to be off
 * for the canvas to show through.
 */
#include "uninstall/ui/qz_static.h"

#include <QFontMetrics>
#include <QPainter>

#include "uninstall/ui/qz_draw.h"

CQZStatic::CQZStatic(int id, QWidget* parent, const QString& text)
    : QWidget(parent), id_(id), text_(text) {
  setObjectName(QString::number(id));
}

void CQZStatic::AttachStyled(const StaticStyle& s, int dpi) {
  textColour_ = s.text;
  background_ = s.background;
  flags_ = s.flags;
  // Attaching turns the fill on, so SetBackgroundFill(false) has to come after it.
  fillBackground_ = true;
  setFont(QZFont(QZScale(s.fontSize, dpi), (s.flags & QZ_STATIC_BOLD) ? 700 : 400,
                 s.flags & QZ_STATIC_ITALIC, s.flags & QZ_STATIC_UNDERLINE, s.flags & QZ_STATIC_STRIKEOUT,
                 s.face));
  // A picture that fails to load leaves picture_ as it was, so a new static falls back to its
  // text.
  if (s.picture[1] && LoadPngResource(&image_, s.picture[1])) {
    picture_ = true;
    stretch_ = true;
  }
  update();
}

void CQZStatic::SetText(const QString& text) {
  text_ = text;
  if (direct_ && isVisible()) {
    // Hidden and shown again, so the owner repaints behind the old text.
    hide();
    show();
  }
  update();
}

// The pointer is kept and read at each paint, so the pixmap has to outlive its use here.
void CQZStatic::SetOwnerCanvas(const QPixmap* canvas) {
  canvas_ = canvas;
  direct_ = canvas == nullptr;
  update();
}

void CQZStatic::Draw(QPainter* p) {
  const QRect r = rect();
  if (fillBackground_) p->fillRect(r, QZColor(background_));
  if (picture_) {
    if (stretch_) {
      p->drawImage(r, image_);
    } else {
      p->drawImage(QPoint((r.width() - image_.width()) / 2, (r.height() - image_.height()) / 2), image_);
    }
    return;
  }
  // Centre wins when both alignment flags are set.
  int align = (flags_ & QZ_STATIC_CENTER) ? Qt::AlignHCenter
              : (flags_ & QZ_STATIC_RIGHT) ? Qt::AlignRight
                                           : Qt::AlignLeft;
  p->setFont(font());
  p->setPen(QZColor(textColour_));
  p->setRenderHint(QPainter::TextAntialiasing, true);
  if (flags_ & QZ_STATIC_WORDBREAK) {
    p->drawText(r, align | Qt::AlignTop | Qt::TextWordWrap, text_);
  } else {
    // One line, centred vertically, cut with an ellipsis.
    QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideRight, r.width());
    p->drawText(r, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
}

void CQZStatic::paintEvent(QPaintEvent*) {
  if (direct_) {
    QPainter p(this);
    Draw(&p);
    return;
  }
  QPixmap mem(size());
  // A new pixmap has undefined contents; cleared to transparent, it lets the parent show wherever
  // nothing is drawn.
  mem.fill(Qt::transparent);
  QPainter m(&mem);
  if (canvas_ && !canvas_->isNull()) m.drawPixmap(QPoint(0, 0), *canvas_, geometry());
  Draw(&m);
  m.end();
  QPainter p(this);
  p.drawPixmap(0, 0, mem);
}
