/*
 * Drops the focus rectangle primitive and passes the others to the wrapped style with their
 * arguments unchanged.
 */
#include "shell/window/custovia_system_proxy_style.h"

void CustoviaSystemProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                             QPainter* painter, const QWidget* widget) const {
  if (element == QStyle::PE_FrameFocusRect) return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}
