// QZShadowEffect: the soft drop shadow of the frameless windows, a
// blurred, translucent black copy of the window's picture drawn under it.
// The effect does not enlarge the window's rectangle; the window's layout
// margin leaves the room (QZAbstractBaseImpl::enableShadow).
#pragma once
#include <QColor>
#include <QGraphicsEffect>

class QZShadowEffect : public QGraphicsEffect {
  Q_OBJECT

 public:
  explicit QZShadowEffect(QObject* parent = nullptr);

  qreal distance() const { return shadowDistance; }
  qreal blurRadius() const { return shadowBlurRadius; }
  QColor color() const { return shadowColor; }

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal shadowDistance = 2.0;
  qreal shadowBlurRadius = 5.0;
  QColor shadowColor{0, 0, 0, 40};
};
