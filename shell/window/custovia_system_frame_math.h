// The arithmetic of the main window's own frame, kept apart from the
// window so it can be checked case by case: which border band a point is
// in, the cursor and resize edges of a band, where the window goes on its
// screen, how large the embedded web page is, where a dialog opens and the
// point the cursor test uses under a scale factor.
#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

// The border bands of the frameless window.
enum FrameRegion {
  kFrameInside = 0,
  kFrameTop = 1,
  kFrameBottom = 2,
  kFrameLeft = 3,
  kFrameRight = 4,
  kFrameTopLeft = 5,
  kFrameTopRight = 6,
  kFrameBottomLeft = 7,
  kFrameBottomRight = 8,
};

#define FRAME_BAND_PX 8
#define FRAME_WIDE_WIDTH 1424
#define FRAME_WIDE_HEIGHT 861
#define WEB_PAGE_WIDTH 1424
#define WEB_PAGE_HEIGHT 840
// The window's width and height less the web page's: the page's side and
// bottom margins and the title bar.
#define WEB_PAGE_WIDTH_MARGIN 16
#define WEB_PAGE_HEIGHT_MARGIN 60

// The band of point (screen coordinates) in a window of that geometry.
// Bands are 8 px wide and exclusive at both ends, so the outermost pixel
// row and column count as inside; corners are tested first.
int HitTestFrameRect(const QRect& geometry, const QPoint& point);
// The cursor shown over a band.
Qt::CursorShape FrameCursorShape(int region);
// The edges a resize from a band moves; none for the inside (a move).
Qt::Edges FrameRegionEdges(int region);

// The first placement on a screen's available area: at most 1424 x 861,
// centred as if it were that large; on screen 0 a negative x or y is
// raised to 0 (a screen left of or above the first keeps it).
QRect FirstPlacementRect(const QRect& available, int screenIndex);
// The size a display-scale change fixes the window at.
QSize DpiFixedSize(const QRect& available);
// The embedded page's size: 1424 x 840, or the window less its margins when
// the window's screen is known, each capped at 1424 x 840.
QSize WebContainerSize(const QSize& window, bool screenKnown);
// A dialog's top-left: centred on the window (global geometry), then moved
// up to end at the available bottom of the cursor's screen when it would
// reach below it.
QPoint DialogPlacement(const QRect& window, const QSize& dialog, const QRect& cursorScreenAvailable);
// Logical DPI times device pixel ratio, over 96.
double DisplayScaleOf(double logicalDpi, double devicePixelRatio);
// The point the cursor band test takes: the native position divided by
// QT_SCALE_FACTOR's number, or by the window's device pixel ratio when that
// text is missing or not a positive number.
QPoint ScaledCursorPoint(const QPoint& nativePos, const QString& scaleFactorText, int devicePixelRatio);
