/*
 * Paints combo-box rows entirely by itself, without the base class's drawing, and answers mouse
 * events on a row with a tool tip of its full text.
 */
#include "shell/widgets/qz_combo_list_delegate.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QToolTip>

QZComboListDelegate::QZComboListDelegate(QComboBox*) : QStyledItemDelegate(nullptr) {}

void QZComboListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QStyleOptionViewItem row(option);
  row.state &= ~QStyle::State_HasFocus;
  QRect background = row.rect;
  // Moves only the left edge, so the fill also covers any indent before the row.
  background.setLeft(0);
  painter->fillRect(background, QColor((row.state & QStyle::State_MouseOver) ? "#4c545c" : "#272727"));
  QRect textRect = row.rect;
  textRect.setLeft(13);
  // For a row at x 0 and 200 wide the text runs from 13 to 184, which leaves 172 pixels before it
  // is elided.
  textRect.setRight(row.rect.width() - 16);
  // The view's painter is shared between rows, so the pen and font are put back afterwards.
  painter->save();
  painter->setPen(QColor(0xFFFFFF));
  QFont font;
  font.setFamily(QStringLiteral(" Manrope"));
  font.setPointSize(10);
  font.setItalic(false);
  painter->setFont(font);
  QString text = index.data(Qt::DisplayRole).toString();
  QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
  painter->restore();
}

bool QZComboListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event == nullptr) return QStyledItemDelegate::editorEvent(event, model, option, index);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      QToolTip::showText(QCursor::pos(), index.data(Qt::DisplayRole).toString());
      break;
    default:
      break;
  }
  // False leaves the event unhandled by the delegate, so showing the tip does not claim the click.
  return false;
}
