/*
 * Arranges items in wrapping rows with a single routine, doLayout(), that serves both measuring
 * and placing. heightForWidth() runs it without moving anything and setGeometry() runs it for
 * real, so the height promised and the rows produced follow the same rules. Gaps are looked up
 * during the pass: the layout's own, then the parent's, then the item's style.
 */
#include "shell/widgets/qz_flow_layout.h"

#include <QWidget>

QZFlowLayout::QZFlowLayout(QWidget* parent, int margin, int horizontalGap, int verticalGap)
    : QLayout(parent), hGap(horizontalGap), vGap(verticalGap) {
  setContentsMargins(margin, margin, margin, margin);
}

QZFlowLayout::QZFlowLayout(int margin, int horizontalGap, int verticalGap) : hGap(horizontalGap), vGap(verticalGap) {
  setContentsMargins(margin, margin, margin, margin);
}

QZFlowLayout::~QZFlowLayout() {
  // Items are taken out before deletion, so the list never holds a dangling pointer.
  QLayoutItem* item;
  while ((item = takeAt(0)) != nullptr) delete item;
}

void QZFlowLayout::addItem(QLayoutItem* item) { items.append(item); }

int QZFlowLayout::horizontalGap() const {
  return hGap >= 0 ? hGap : spacingFromParent(QStyle::PM_LayoutHorizontalSpacing);
}

int QZFlowLayout::verticalGap() const { return vGap >= 0 ? vGap : spacingFromParent(QStyle::PM_LayoutVerticalSpacing); }

Qt::Orientations QZFlowLayout::expandingDirections() const { return {}; }

bool QZFlowLayout::hasHeightForWidth() const { return true; }

// Only the width affects wrapping, so the height of the trial rectangle can be 0.
int QZFlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

int QZFlowLayout::count() const { return items.size(); }

// A null result past the end is what tells callers walking the items to stop.
QLayoutItem* QZFlowLayout::itemAt(int index) const { return index >= 0 && index < items.size() ? items[index] : nullptr; }

QLayoutItem* QZFlowLayout::takeAt(int index) {
  return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

// Takes the largest minimum width and height among the items, not their sum, since each item can
// have a row to itself.
QSize QZFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(2 * m.left(), 2 * m.top());
}

void QZFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
}

QSize QZFlowLayout::sizeHint() const { return minimumSize(); }

int QZFlowLayout::doLayout(const QRect& rect, bool placing) const {
  int left, top, right, bottom;
  getContentsMargins(&left, &top, &right, &bottom);
  const QRect effective = rect.adjusted(left, top, -right, -bottom);
  int x = effective.x();
  int y = effective.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items) {
    const QWidget* w = item->widget();
    int spaceX = horizontalGap();
    if (spaceX == -1 && w != nullptr)
      spaceX = w->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    int spaceY = verticalGap();
    if (spaceY == -1 && w != nullptr)
      spaceY = w->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
    const QSize hint = item->sizeHint();
    int nextX = x + hint.width() + spaceX;
    // The trailing gap does not count towards the fit. With width 100, items 40 wide and gaps of
    // 10, the second ends at 90 and stays, while the third would end at 140 and wraps. The
    // rowHeight test keeps a too-wide first item from leaving an empty row above it.
    if (nextX - spaceX > effective.right() && rowHeight > 0) {
      x = effective.x();
      y = y + rowHeight + spaceY;
      nextX = x + hint.width() + spaceX;
      rowHeight = 0;
    }
    if (placing) item->setGeometry(QRect(QPoint(x, y), hint));
    x = nextX;
    rowHeight = qMax(rowHeight, hint.height());
  }
  // The top margin is already in y: with margins of 5 and one row 20 high this gives 5 + 20 + 5 =
  // 30.
  return y + rowHeight - rect.y() + bottom;
}

// A layout's parent is either a widget or an enclosing layout, which the second cast relies on; -1
// means there is no parent to ask.
int QZFlowLayout::spacingFromParent(QStyle::PixelMetric metric) const {
  QObject* owner = parent();
  if (owner == nullptr) return -1;
  if (owner->isWidgetType()) {
    QWidget* w = static_cast<QWidget*>(owner);
    return w->style()->pixelMetric(metric, nullptr, w);
  }
  return static_cast<QLayout*>(owner)->spacing();
}
