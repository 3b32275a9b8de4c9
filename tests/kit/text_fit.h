// Whether the texts of a window fit their widgets: each visible label's and
// button's text measured with the widget's own font (rich text as Qt lays
// it out) against the room the widget gives it, the style's margins,
// padding and indicator taken off. A text that does not fit is shown cut
// off, or touches its button's edges. A text the widget elides must fit as
// elided, measured with the font it is drawn in (an elision measured with
// another font is cut off all the same).
#pragma once
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QWidget>

namespace kit {

// The room a push button's text needs at least on each side, so that it
// does not run into the button's border or rounded corners.
constexpr int kButtonTextSideRoom = 6;

// The width text takes in font: rich text by its laid-out document.
inline int TextWidthIn(const QString& text, const QFont& font) {
  if (Qt::mightBeRichText(text)) {
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(text);
    return static_cast<int>(doc.idealWidth() + 0.999);
  }
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = qMax(widest, QFontMetrics(font).horizontalAdvance(line));
  return widest;
}

// The room the widget's style leaves a button's text: for a push button
// its contents rectangle (border and padding off), and never closer than
// kButtonTextSideRoom to either edge; for a radio button or check box its
// width less what the style adds to a text (indicator and spacing); for a
// button that draws itself its width, kButtonTextSideRoom off each side.
inline int ButtonTextRoom(QAbstractButton* b) {
  QStyleOptionButton option;
  option.initFrom(b);
  option.text = QString();
  if (qobject_cast<QPushButton*>(b) != nullptr) {
    const int contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
    return qMin(contents, b->width() - 2 * kButtonTextSideRoom);
  }
  const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
  if (!radio && qobject_cast<QCheckBox*>(b) == nullptr) return b->width() - 2 * kButtonTextSideRoom;  // draws itself
  const QStyle::ContentsType type = radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox;
  return b->width() - b->style()->sizeFromContents(type, &option, QSize(0, 0), b).width();
}

// The texts under root that do not fit, each as "name: text (needs N of M px)".
inline QStringList TextsThatDoNotFit(QWidget* root) {
  QStringList out;
  auto check = [&](QWidget* w, const QString& text, int room) {
    if (text.trimmed().isEmpty()) return;
    const int need = TextWidthIn(text, w->font());
    if (need > room)
      out << QStringLiteral("%1: %2 (needs %3 of %4 px)").arg(w->objectName(), text).arg(need).arg(room);
  };
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (!l->isVisible() || l->wordWrap() || l->text().isEmpty()) continue;
    check(l, l->text(), l->contentsRect().width() - 2 * l->margin() - l->indent() * (l->indent() > 0));
  }
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || b->text().isEmpty()) continue;
    check(b, b->text(), ButtonTextRoom(b));
  }
  return out;
}

}  // namespace kit
