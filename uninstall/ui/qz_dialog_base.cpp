/*
 * Shows a frameless dialog in two ways, in a modal loop or without one, and builds its children
 * once before either. The background colour and picture feed two separate drawings, one onto the
 * window and one into a canvas for children to copy, so the canvas has to be prepared again when
 * the size, colour or picture changes. Wheel steps, thumb drags and scroll commands all end in one
 * routine that clamps the position, shifts the contents and moves the thumb.
 */
#include "uninstall/ui/qz_dialog_base.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>

#include "uninstall/ui/qz_draw.h"

namespace {
const int kScrollStep = 40;
}

CQZDialogBase::CQZDialogBase(int templateId, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), templateId_(templateId) {
  setObjectName(QString::number(templateId));
}

// The colour goes back to white here, so a different one has to be set after this has run. A thumb
// drag reaches OnVScroll through the callback and returns to the bar as SetPosition, which does
// not report again, so there is no loop.
bool CQZDialogBase::OnInitDialog() {
  background_ = QZHex(0xFFFFFF);
  scrollBar_ = new CQZScrollBar(106, this);
  scrollBar_->SetOnScroll([this](int pos) { OnVScroll(QZ_SB_THUMBTRACK, pos); });
  scrollBar_->setGeometry(width() - scrollBar_->BarWidth(), 15, scrollBar_->BarWidth(), height() - 30);
  scrollBar_->hide();
  picture_ = new CPictureEx(104, this);
  picture_->setGeometry(50, 50, 50, 50);
  picture_->LoadGifResource();
  picture_->hide();
  Layout();
  return true;
}

int CQZDialogBase::DoModal() {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  return exec();
}

void CQZDialogBase::Create() {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  show();
}

void CQZDialogBase::ResizeWindow(int width, int height) {
  setGeometry(0, 0, width, height);
  setFixedSize(width, height);
  ApplyRegion();
}

void CQZDialogBase::ApplyRegion() {
  radius_ = 0;
  // A rectangle one pixel larger than the window, as the corner radius is 0.
  setMask(QRegion(0, 0, width() + 1, height() + 1));
}

bool CQZDialogBase::SetBackgroundPicture(int pngId) {
  if (!LoadPngResource(&picture_bg_, pngId)) return false;
  pictureOn_ = true;
  return true;
}

// Canvas() hands out the address of the member, so replacing the pixmap here leaves that pointer
// valid. The colour goes in first and shows through transparent parts of the picture.
void CQZDialogBase::PrepareBackground() {
  canvas_ = QPixmap(size());
  canvas_.fill(QZColor(background_));
  if (pictureOn_ && !picture_bg_.isNull()) {
    QPainter p(&canvas_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(QPoint(0, 0), size()), picture_bg_);
  }
}

void CQZDialogBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QZColor(background_));
  if (pictureOn_ && !picture_bg_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(rect(), picture_bg_);
  }
}

void CQZDialogBase::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    e->accept();  // only the buttons end a dialog
    return;
  }
  QDialog::keyPressEvent(e);
}

// The body of the dialog acts as its caption: dragging anywhere moves it.
void CQZDialogBase::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    dragging_ = true;
    // The offset stays fixed during the drag: pressed at (300, 200) with the window at (250, 180)
    // it is (50, 20), so a cursor at (310, 205) puts the window at (260, 185).
    dragOffset_ = e->globalPos() - frameGeometry().topLeft();
    e->accept();
    return;
  }
  QDialog::mousePressEvent(e);
}

void CQZDialogBase::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_ && (e->buttons() & Qt::LeftButton)) {
    move(e->globalPos() - dragOffset_);
    e->accept();
    return;
  }
  QDialog::mouseMoveEvent(e);
}

void CQZDialogBase::mouseReleaseEvent(QMouseEvent* e) {
  dragging_ = false;
  QDialog::mouseReleaseEvent(e);
}

void CQZDialogBase::ScrollTo(int position) {
  int to = position < 0 ? 0 : position > scrollRange_ ? scrollRange_ : position;
  // Going from 0 to 40 gives -40, which moves the contents up. At either end the clamped target
  // equals the old position, and nothing is shifted.
  int by = scrollPos_ - to;
  scrollPos_ = to;
  if (by) scroll(0, by);
  if (scrollBar_) scrollBar_->SetPosition(scrollPos_);
}

void CQZDialogBase::wheelEvent(QWheelEvent* e) {
  if (!scrollBar_ || !scrollBar_->isVisible()) return;
  ScrollTo(scrollPos_ + (e->angleDelta().y() < 0 ? kScrollStep : -kScrollStep));
}

void CQZDialogBase::OnVScroll(int code, int position) {
  if (!scrollBar_ || !scrollBar_->isVisible()) return;
  switch (code) {
    case QZ_SB_LINEUP: ScrollTo(scrollPos_ - kScrollStep); break;
    case QZ_SB_LINEDOWN: ScrollTo(scrollPos_ + kScrollStep); break;
    case QZ_SB_PAGEUP: ScrollTo(scrollPos_ - height()); break;
    case QZ_SB_PAGEDOWN: ScrollTo(scrollPos_ + height()); break;
    case QZ_SB_THUMBTRACK: ScrollTo(position); break;
    case QZ_SB_BOTTOM: ScrollTo(scrollRange_); break;
    default: ScrollTo(0); break;
  }
}

void CQZDialogBase::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  Layout();
}

void CQZDialogBase::Layout() {
  // A resize can arrive before OnInitDialog has made the children, so both pointers are tested.
  if (scrollBar_)
    scrollBar_->setGeometry(width() - scrollBar_->BarWidth(), 0, scrollBar_->BarWidth(), height());
  if (picture_) {
    picture_->move((width() - picture_->width()) / 2, (height() - picture_->height()) / 2);
    picture_->raise();
  }
}
