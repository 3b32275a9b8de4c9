/*
 * Draws a widget's picture with a soft shadow beneath it. draw() takes the source as a pixmap,
 * makes a slightly larger shape from it, blurs that shape's alpha, tints it and paints shadow and
 * source at the same offset.
 */
#include "shell/widgets/qz_shadow_effect.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

// Qt's blur, exported by QtWidgets for its own effects (no public header).
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality,
                                bool alphaOnly, int transposed);

QZShadowEffect::QZShadowEffect(QObject* parent) : QGraphicsEffect(parent) {}

QRectF QZShadowEffect::boundingRectFor(const QRectF& rect) const {
  return QGraphicsEffect::boundingRectFor(rect);
}

void QZShadowEffect::draw(QPainter* painter) {
  if (shadowDistance + shadowBlurRadius <= 0) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
  // Returns before the painter is changed, so nothing needs restoring.
  if (source.isNull()) return;

  QTransform saved = painter->worldTransform();
  // The offset is already in device coordinates; with the old transform still set it would be
  // applied twice.
  painter->setWorldTransform(QTransform());

  // With distance 2 a 200 x 100 source gives a 204 x 104 image. The picture is stretched to that
  // size and drawn at (-2, -2), so it ends at 202 x 102 and shows 2 pixels past the source's right
  // and bottom edges.
  QSize size(static_cast<int>(source.width() + 2 * shadowDistance),
             static_cast<int>(source.height() + 2 * shadowDistance));
  QImage shape(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it is cleared to transparent first.
  shape.fill(0);
  {
    QPainter p(&shape);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(QPointF(-shadowDistance, -shadowDistance),
                 source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  }
  QImage blurred(size, QImage::Format_ARGB32_Premultiplied);
  blurred.fill(0);
  {
    // Each painter lives in its own block, because an image can have only one active painter at a
    // time.
    QPainter p(&blurred);
    qt_blurImage(&p, shape, shadowBlurRadius, false, true, 0);
  }
  {
    // The shadow keeps the blurred alpha and takes the colour.
    QPainter p(&blurred);
    // The alphas multiply: at the default colour's alpha of 40, a fully covered pixel ends at 40
    // and a half covered one at about 20.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(blurred.rect(), shadowColor);
  }
  // The shadow goes first so that the source covers it.
  painter->drawImage(offset, blurred);
  painter->drawPixmap(offset, source);
  painter->setWorldTransform(saved);
}
