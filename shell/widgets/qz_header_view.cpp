/*
 * Adds a check box to one header section and a pair of sort arrows to another, and turns clicks on
 * those sections into signals. Neither is a live control: the check box is drawn by the style and
 * the arrows are rendered from hidden buttons, so the header's own mouse handler takes the clicks.
 * Painting reads the state that the clicks change, namely the checked flag and the style sheets of
 * the two buttons.
 */
#include "shell/widgets/qz_header_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

const char QZHeaderView::kUpPlainStyle[] =
    "QPushButton{border:none;background-color:#1B1B1B;image: "
    "url(:/CustoviaSystem/Resources/Orvex_VMS/SortUpNormal.svg);}";
const char QZHeaderView::kUpHighlightedStyle[] =
    "QPushButton{border:none;background-color:#1B1B1B;image: "
    "url(:/CustoviaSystem/Resources/Orvex_VMS/SortUpHover.svg);}";
const char QZHeaderView::kDownPlainStyle[] =
    "QPushButton{border:none;background-color:#1B1B1B;image: "
    "url(:/CustoviaSystem/Resources/Orvex_VMS/SortDownNormal.svg);}";
const char QZHeaderView::kDownHighlightedStyle[] =
    "QPushButton{border:none;background-color:#1B1B1B;image: "
    "url(:/CustoviaSystem/Resources/Orvex_VMS/SortDownHover.svg);}";

namespace {

// The button stays hidden and serves as a picture for paintSection(), which also uses its fixed
// height to place the arrows.
QPushButton* SortButton(QWidget* parent, const char* style) {
  QPushButton* button = new QPushButton(parent);
  button->setStyleSheet(QString::fromLatin1(style));
  button->setFixedSize(8, 5);
  button->setToolTip(QStringLiteral("Sort Ascending"));
  button->hide();
  return button;
}

}  // namespace

QZHeaderView::QZHeaderView(int checkCol, Qt::Orientation orientation, QWidget* parent, int timeCol)
    : QHeaderView(orientation, parent), checkColumn(checkCol), timeColumn(timeCol) {
  // As a member it is destroyed before the base class deletes its children, and it leaves the
  // parent's list then, so having a parent does not delete it twice.
  styleCheckBox.setParent(this);
  styleCheckBox.hide();
  btnUp = SortButton(this, kUpPlainStyle);
  btnDown = SortButton(this, kDownHighlightedStyle);
  connect(btnUp, &QPushButton::clicked, this, &QZHeaderView::slotTimeUpButtonClicked);
  connect(btnDown, &QPushButton::clicked, this, &QZHeaderView::slotTimeDownButtonClicked);
}

// Emits nothing, unlike a click, so code that follows signalStateChanged can set the box without
// triggering itself.
void QZHeaderView::setCheckEx(bool bCheck) {
  if (bCheck == checked) return;
  checked = bCheck;
  updateSection(checkColumn);
}

// Exactly one arrow is highlighted after either slot. The signal carries 0 for up and 1 for down.
void QZHeaderView::slotTimeUpButtonClicked() {
  btnUp->setStyleSheet(QString::fromLatin1(kUpHighlightedStyle));
  btnDown->setStyleSheet(QString::fromLatin1(kDownPlainStyle));
  emit signalTimeSort(0);
}

void QZHeaderView::slotTimeDownButtonClicked() {
  btnUp->setStyleSheet(QString::fromLatin1(kUpPlainStyle));
  btnDown->setStyleSheet(QString::fromLatin1(kDownHighlightedStyle));
  emit signalTimeSort(1);
}

void QZHeaderView::mousePressEvent(QMouseEvent* event) {
  const int section = visualIndexAt(orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y());
  if (section == checkColumn) {
    checked = !checked;
    updateSection(checkColumn);
    emit signalStateChanged(checked);
  } else if (section == timeColumn) {
    // A click anywhere in the section counts, not just on an arrow. The flag flips each time, so a
    // click that sent 0 is followed by one that sends 1.
    if (nextAscending)
      slotTimeUpButtonClicked();
    else
      slotTimeDownButtonClicked();
    nextAscending = !nextAscending;
  }
  // The base class still gets the press, which keeps its own handling of sections working.
  QHeaderView::mousePressEvent(event);
}

void QZHeaderView::mouseMoveEvent(QMouseEvent* event) {
  const int section = visualIndexAt(orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y());
  // The cursor is set on the parent, and the header shows it as long as it has none of its own.
  if (parentWidget() != nullptr)
    parentWidget()->setCursor(section == checkColumn || section == timeColumn ? Qt::PointingHandCursor
                                                                             : Qt::ArrowCursor);
  QHeaderView::mouseMoveEvent(event);
}

void QZHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // Shields the additions below from painter changes made by the base class.
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (logicalIndex == checkColumn) {
    QStyleOptionButton option;
    option.initFrom(this);
    // The indicator at the style's own size, its left edge at the offset
    // and centred in height: the style would stretch a box over the whole
    // section otherwise.
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    option.rect = QRect(rect.left() + checkBoxOffset, rect.center().y() - h / 2, w, h);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, &styleCheckBox);
  } else if (logicalIndex == timeColumn) {
    painter->save();
    // The arrows sit around the middle with two pixels between them. With a centre at 14 and
    // buttons 5 high, the up arrow starts at 8 and covers 8 to 12, and the down arrow starts at 8
    // + 7 = 15.
    const QPoint upAt(rect.left() + sortButtonOffset + 24, rect.center().y() - btnUp->height() - 1);
    btnUp->render(painter, upAt, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    btnDown->render(painter, upAt + QPoint(0, btnUp->height() + 2), QRegion(),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
  }
}
