#include "uninstall/ui/qz_draw.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

const char* const kQZFace = "Microsoft YaHei";

// The pictures are compiled into this static library; Qt registers them
// on first use (outside any namespace, as the resource macro needs).
// Dialogs live on the GUI thread only, so a plain flag does.
static void InitResources() {
  static bool done = false;
  if (done) return;
  Q_INIT_RESOURCE(uninstall_images);
  done = true;
}

namespace {

int CutRadius(int height, int radius) {
  if (radius < 0) radius = 0;
  return height < 2 * radius ? height / 2 : radius;
}

}  // namespace

QColor QZColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont QZFont(int pixelHeight, int weight, bool italic, bool underline, bool strikeOut,
             const QString& face) {
  QFont f;
  // The face first; where it is not installed, a Latin face, then the
  // Chinese, Japanese and Korean faces for the glyphs it lacks.
  f.setFamilies(QStringList{face.isEmpty() ? QString(kQZFace) : face, "DejaVu Sans",
                            "Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans CJK JP",
                            "Noto Sans CJK KR"});
  f.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
  f.setItalic(italic);
  f.setUnderline(underline);
  f.setStrikeOut(strikeOut);
  // The height is the character cell (ascent and descent) of the named
  // face, as the dialogs were laid out for; the face standing in for it
  // gets the em that face has in that cell (2048 of its 2703 units), so
  // texts keep the widths the layout expects.
  const int cell = pixelHeight > 0 ? pixelHeight : 1;
  f.setPixelSize(qMax(1, (cell * 2048 + 2703 / 2) / 2703));
  return f;
}

bool LoadPngResource(QImage* image, int id) {
  InitResources();
  QImage img(QString(":/uninstall/png/%1.png").arg(id));
  if (img.isNull()) return false;
  *image = img;
  return true;
}

bool LoadGifResourceBytes(QByteArray* bytes, int id) {
  InitResources();
  QFile f(QString(":/uninstall/gif/%1.gif").arg(id));
  if (!f.open(QIODevice::ReadOnly)) return false;
  *bytes = f.readAll();
  return !bytes->isEmpty();
}

void FillRoundRect(QPainter* p, int x, int y, int w, int h, int radius, uint32_t colour) {
  if (!p || w <= 0 || h <= 0) return;
  int r = CutRadius(h, radius);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setPen(Qt::NoPen);
  p->setBrush(QZColor(colour));
  if (r == 0) {
    p->drawRect(x, y, w, h);
    p->restore();
    return;
  }
  // Three columns and four quarter pies, overlapping by a pixel so no seam
  // shows between them.
  p->drawRect(QRectF(x, y + r - 1, r, h - 2 * r + 2));
  p->drawRect(QRectF(x + r - 1, y, w - 2 * r + 2, h));
  p->drawRect(QRectF(x + w - r, y + r - 1, r, h - 2 * r + 2));
  const int d = 2 * r;
  p->drawPie(QRectF(x, y, d, d), 90 * 16, 90 * 16);
  p->drawPie(QRectF(x + w - d, y, d, d), 0, 90 * 16);
  p->drawPie(QRectF(x + w - d, y + h - d, d, d), 270 * 16, 90 * 16);
  p->drawPie(QRectF(x, y + h - d, d, d), 180 * 16, 90 * 16);
  p->restore();
}

void FrameRoundRect(QPainter* p, int x, int y, int w, int h, int radius, uint32_t colour) {
  if (!p || w <= 0 || h <= 0) return;
  int r = CutRadius(h, radius);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setBrush(Qt::NoBrush);
  p->setPen(QPen(QZColor(colour), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  // Lines through pixel centres, so a one-pixel pen lights whole pixels.
  p->translate(0.5, 0.5);
  const int right = x + w - 1, bottom = y + h - 1;
  if (r == 0) {
    // Square corners: four one-pixel strips, crisp without smoothing.
    p->restore();
    const QColor c = QZColor(colour);
    p->fillRect(x, y, w, 1, c);
    p->fillRect(x, bottom, w, 1, c);
    p->fillRect(x, y, 1, h, c);
    p->fillRect(right, y, 1, h, c);
    return;
  }
  const int d = 2 * r;
  p->drawArc(QRectF(x, y, d, d), 90 * 16, 90 * 16);
  p->drawArc(QRectF(right - d, y, d, d), 0, 90 * 16);
  p->drawArc(QRectF(right - d, bottom - d, d, d), 270 * 16, 90 * 16);
  p->drawArc(QRectF(x, bottom - d, d, d), 180 * 16, 90 * 16);
  p->drawLine(QPointF(x + r, y), QPointF(right - r, y));
  p->drawLine(QPointF(x + r, bottom), QPointF(right - r, bottom));
  p->drawLine(QPointF(x, y + r), QPointF(x, bottom - r));
  p->drawLine(QPointF(right, y + r), QPointF(right, bottom - r));
  p->restore();
}
