// Drawing routines of the uninstaller's owner-drawn controls, on QPainter
// in place of GDI+: anti-aliased round rectangles built from rectangles and
// quarter pies, pictures from the program's resources, the scale rule and
// the colour and font conversions.
#pragma once
#include <stdint.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

class QPainter;

// Colours as the dialogs give them: 0x00BBGGRR.
#define QZ_RGB(r, g, b) ((uint32_t)(r) | ((uint32_t)(g) << 8) | ((uint32_t)(b) << 16))
// From #RRGGBB.
constexpr uint32_t QZHex(uint32_t rrggbb) {
  return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}
// The opaque colour of a COLORREF.
QColor QZColor(uint32_t colorref);

// A size or position given at 96 DPI on a screen of dpi (integer).
inline int QZScale(int value, int dpi) { return value * dpi / 96; }

// The face every text asks for, and the installed faces that stand in for
// it (Latin and Chinese).
extern const char* const kQZFace;
// A font whose character cell is pixelHeight high, with weight (400
// normal, 700 bold).
QFont QZFont(int pixelHeight, int weight, bool italic, bool underline, bool strikeOut,
             const QString& face = QString());

// The PNG resource id (100, 101, 103, 149, 11100, 11104) as an image;
// false when the program has no such picture.
bool LoadPngResource(QImage* image, int id);
// The GIF resource id (105) as bytes; false when missing.
bool LoadGifResourceBytes(QByteArray* bytes, int id);

// Filled round rectangle; the radius is cut to height / 2 when the height
// is less than twice the radius. Nothing for an empty size.
void FillRoundRect(QPainter* p, int x, int y, int width, int height, int radius, uint32_t colour);
// Its outline, one pixel wide, right edge x + width - 1, bottom edge
// y + height - 1.
void FrameRoundRect(QPainter* p, int x, int y, int width, int height, int radius, uint32_t colour);
