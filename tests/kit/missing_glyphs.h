// How many characters of a text no installed font can draw: laid out as
// Qt draws it (the widget's font, then the faces fontconfig falls back
// to), a character without a glyph anywhere is glyph 0, the empty box.
// Rich text counts by its plain text.
#pragma once
#include <QAbstractButton>
#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

namespace kit {

inline int MissingGlyphsOf(const QString& text, const QFont& font) {
  QString plain = text;
  if (Qt::mightBeRichText(text)) {
    QTextDocument doc;
    doc.setHtml(text);
    plain = doc.toPlainText();
  }
  plain.replace('\n', ' ');
  QTextLayout layout(plain, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int missing = 0;
  for (const QGlyphRun& run : layout.glyphRuns())
    for (quint32 index : run.glyphIndexes()) missing += index == 0;
  return missing;
}

// Every visible label's and button's text under root; the texts with a
// missing glyph go to *where.
inline int MissingGlyphsUnder(QWidget* root, QStringList* where) {
  int missing = 0;
  auto check = [&](const QString& text, const QFont& font) {
    int n = text.isEmpty() ? 0 : MissingGlyphsOf(text, font);
    if (n > 0) where->append(text);
    missing += n;
  };
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisible()) check(l->text(), l->font());
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->isVisible()) check(b->text(), b->font());
  return missing;
}

}  // namespace kit
