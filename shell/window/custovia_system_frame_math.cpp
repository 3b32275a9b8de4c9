/*
 * Integer geometry for the frame, with no state, so calls are independent and may come in any
 * order. HitTestFrameRect reduces a point to a region number, and that number is what
 * FrameCursorShape and FrameRegionEdges take. The placement and size functions take plain
 * rectangles and sizes, and their halving drops the fraction toward zero.
 */
#include "shell/window/custovia_system_frame_math.h"

#include <algorithm>

int HitTestFrameRect(const QRect& geometry, const QPoint& point) {
  const int l = geometry.left();
  // The last column inside the window, as QRect::right() gives it. With left 0 and width 100 it is
  // 99, so the left band is x 1 to 7 and the right band is x 92 to 98.
  const int r = geometry.left() + geometry.width() - 1;
  const int t = geometry.top();
  const int b = geometry.top() + geometry.height() - 1;
  const int x = point.x();
  const int y = point.y();
  const bool left = l < x && x < l + FRAME_BAND_PX;
  const bool right = r - FRAME_BAND_PX < x && x < r;
  const bool top = t < y && y < t + FRAME_BAND_PX;
  const bool bottom = b - FRAME_BAND_PX < y && y < b;
  // In a window narrower or lower than two bands, opposite flags can both be set, and this order
  // then decides. At width 10, x 5 is both left and right, so near the bottom the answer is bottom
  // right.
  if (right && bottom) return kFrameBottomRight;
  if (left && top) return kFrameTopLeft;
  if (left && bottom) return kFrameBottomLeft;
  if (right && top) return kFrameTopRight;
  if (right) return kFrameRight;
  if (bottom) return kFrameBottom;
  if (top) return kFrameTop;
  if (left) return kFrameLeft;
  return kFrameInside;
}

Qt::CursorShape FrameCursorShape(int region) {
  switch (region) {
    case kFrameLeft:
    case kFrameRight:
      return Qt::SizeHorCursor;
    case kFrameTopLeft:
    case kFrameBottomRight:
      return Qt::SizeFDiagCursor;
    case kFrameTopRight:
    case kFrameBottomLeft:
      return Qt::SizeBDiagCursor;
    case kFrameTop:
    case kFrameBottom:
      return Qt::SizeVerCursor;
    default:
      return Qt::ArrowCursor;
  }
}

Qt::Edges FrameRegionEdges(int region) {
  switch (region) {
    case kFrameTop:
      return Qt::TopEdge;
    case kFrameBottom:
      return Qt::BottomEdge;
    case kFrameLeft:
      return Qt::LeftEdge;
    case kFrameRight:
      return Qt::RightEdge;
    case kFrameTopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
    case kFrameTopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case kFrameBottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case kFrameBottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    default:
      return Qt::Edges();
  }
}

QRect FirstPlacementRect(const QRect& available, int screenIndex) {
  const int w = std::min(available.width(), FRAME_WIDE_WIDTH);
  const int h = std::min(available.height(), FRAME_WIDE_HEIGHT);
  // Uses the full width, not w. On a 1280 x 720 area at 0,0 this gives x -72 and y -70, which
  // screen 0 raises to 0,0 with size 1280 x 720.
  int x = available.x() + (available.width() - FRAME_WIDE_WIDTH) / 2;
  int y = available.y() + (available.height() - FRAME_WIDE_HEIGHT) / 2;
  if (screenIndex == 0) {
    x = std::max(x, 0);
    y = std::max(y, 0);
  }
  return QRect(x, y, w, h);
}

QSize DpiFixedSize(const QRect& available) {
  return QSize(std::min(available.width(), FRAME_WIDE_WIDTH), std::min(available.height(), FRAME_WIDE_HEIGHT));
}

QSize WebContainerSize(const QSize& window, bool screenKnown) {
  if (!screenKnown) return QSize(WEB_PAGE_WIDTH, WEB_PAGE_HEIGHT);
  // A 1424 x 861 window gives 1408 x 801; the cap takes effect from 1440 x 900.
  return QSize(std::min(window.width() - WEB_PAGE_WIDTH_MARGIN, WEB_PAGE_WIDTH),
               std::min(window.height() - WEB_PAGE_HEIGHT_MARGIN, WEB_PAGE_HEIGHT));
}

QPoint DialogPlacement(const QRect& window, const QSize& dialog, const QRect& cursorScreenAvailable) {
  int x = window.x() + (window.width() - dialog.width()) / 2;
  int y = window.y() + (window.height() - dialog.height()) / 2;
  const int availableBottom = cursorScreenAvailable.y() + cursorScreenAvailable.height();
  // Only the bottom is limited. With y 550, dialog height 500 and available bottom 1040, the end
  // would be 1050, so y becomes 540.
  if (y + dialog.height() > availableBottom) y = availableBottom - dialog.height();
  return QPoint(x, y);
}

double DisplayScaleOf(double logicalDpi, double devicePixelRatio) { return logicalDpi * devicePixelRatio / 96.0; }

QPoint ScaledCursorPoint(const QPoint& nativePos, const QString& scaleFactorText, int devicePixelRatio) {
  bool ok = false;
  double ratio = scaleFactorText.trimmed().toDouble(&ok);
  // Written as a negated comparison so that NaN is refused too; the final 1 keeps the divisor
  // above zero.
  if (!ok || !(ratio > 0.0)) ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  return QPoint(static_cast<int>(nativePos.x() / ratio), static_cast<int>(nativePos.y() / ratio));
}
