// CustoviaSystemProxyStyle: the application style, the platform's default
// style without focus rectangles (the shell's own widgets mark focus
// through their style sheets).
#pragma once
#include <QProxyStyle>

class CustoviaSystemProxyStyle : public QProxyStyle {
  Q_OBJECT

 public:
  // No base style: the platform default is wrapped.
  CustoviaSystemProxyStyle() = default;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
