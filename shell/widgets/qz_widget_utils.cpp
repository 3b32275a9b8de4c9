/*
 * Independent helpers that keep no state between calls. The dialog placement and column functions
 * change the widget they are given, the copy reports failure by its return value, and the
 * remaining two only build strings.
 */
#include "shell/widgets/qz_widget_utils.h"

#include <QFile>
#include <QScreen>
#include <QStyle>
#include <QTextCodec>
#include <QTextStream>
#include <QTreeView>
#include <QWidget>

#include "platform/plat_install_names.h"

void centerOnParent(QWidget* w) {
  if (!w) return;
  QWidget* parent = w->parentWidget();
  if (!parent) return;
  QRect r(parent->mapToGlobal(QPoint(0, 0)), parent->size());
  QPoint p = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, w->size(), r).topLeft();
  QScreen* screen = parent->screen();
  QRect a = screen ? screen->availableGeometry() : r;
  // The outer qMax lets the left edge win when the dialog is too wide. On a screen spanning 0 to
  // 1919, a 300 wide dialog wanted at 1750 is pulled back to 1619.
  int x = qMax(a.left(), qMin(p.x(), a.right() - w->width()));
  int y = qMax(a.top(), qMin(p.y(), a.bottom() - w->height()));
  w->move(x, y);
}

int CopyTextFile(const QString& source, const QString& target, const QString& codec) {
  QTextCodec* textCodec = QTextCodec::codecForName(codec.toUtf8());
  // An unknown codec would fall back to the locale's and change the text.
  if (!textCodec) return -1;
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return -1;
  // The whole source is read before the target is truncated, so a copy of
  // a file onto itself keeps its text.
  QTextStream reader(&in);
  reader.setCodec(textCodec);
  QString text = reader.readAll();
  in.close();
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return -1;
  QTextStream writer(&out);
  writer.setCodec(textCodec);
  writer << text;
  // The stream buffers its text; without the flush a write error could appear only after the check
  // below.
  writer.flush();
  // A short write (a full disk) is a failure, not a copy.
  bool written = writer.status() == QTextStream::Ok && out.error() == QFileDevice::NoError;
  out.close();
  // Closing can still fail on the last buffered bytes, so the error is asked again and the earlier
  // result kept.
  written = written && out.error() == QFileDevice::NoError;
  return written ? 0 : -1;
}

int distributeColumnWidths(QTreeView* view, int count, int total, const QMap<int, int>& widths) {
  if (!view) return 0;
  int set = 0;
  for (auto it = widths.constBegin(); it != widths.constEnd(); ++it) {
    if (it.key() < 0 || it.key() >= count) continue;
    view->setColumnWidth(it.key(), it.value());
    total -= it.value();
    ++set;
  }
  // Skips the division when no column is left over. With 4 columns, a total of 400 and widths of
  // 100 and 60, the other two get 240 / 2 = 120.
  if (set < count) {
    int share = total / (count - set);
    for (int column = 0; column < count; ++column) {
      if (!widths.contains(column)) view->setColumnWidth(column, share);
    }
  }
  return 0;
}

QString unionSymbol() { return QString(QChar(0x222A)); }

QString QZWindowTitle(const QString& caption) {
  const QString product = QStringLiteral(PLAT_INSTALL_PRODUCT_NAME);
  // Surrounding and repeated spaces are dropped first, so a blank caption counts as empty.
  const QString plain = caption.simplified();
  return plain.isEmpty() || plain == product ? product : plain + QStringLiteral(" - ") + product;
}
