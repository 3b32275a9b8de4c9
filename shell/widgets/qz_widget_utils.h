// Small utilities of the widget library: centring a dialog over its parent
// inside the screen, copying a text file through a codec, sharing a tree
// view's width among its columns, and the union sign.
#pragma once
#include <QMap>
#include <QString>

class QTreeView;
class QWidget;

// Moves w to the middle of its parent widget, kept inside the available
// area of the parent's screen (a dialog larger than that area goes to its
// top-left corner). Nothing when w has no parent widget.
void centerOnParent(QWidget* w);

// Copies a text file through the named codec (for example "UTF-8"),
// replacing the target. 0, or -1 when either file cannot be opened (the
// target is not opened when the source fails) or the codec is unknown.
int CopyTextFile(const QString& source, const QString& target, const QString& codec);

// Columns named in widths (0 <= key < count) get their width, which is
// taken from total; every other column below count shares what is left
// equally. Always 0.
int distributeColumnWidths(QTreeView* view, int count, int total, const QMap<int, int>& widths);

// The one-character text U+222A.
QString unionSymbol();

// A window's title in the task bar: its caption and the product's name
// ("System Settings - Orvex Config Tool"), the name alone for an empty
// caption or one that is the name. The frameless dialogs draw their own caption; this is what the
// desktop shows of them.
QString QZWindowTitle(const QString& caption);
