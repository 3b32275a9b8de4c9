/*
 * Stacks a spacer, a tip row and a password edit, and switches between a normal and an error look.
 * showErrorTip() gives the spacer's room to the icon and message, and resetTip() hides them and
 * gives it back; both also swap the edit's style sheet. The event filter calls resetTip() when the
 * edit gains the focus. Tip heights come from heights(), so they follow the icon size.
 */
#include "shell/widgets/qz_sanity_check_edit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "shell/widgets/qz_password_line_edit.h"

// Normal and error style differ only in the border colour, so the text does not shift when an
// error appears.
const char QZSanityCheckEdit::kNormalStyle[] =
    "QLineEdit{font-family: Microsoft YaHei;color: #333333;padding-left: 5px;font: 13px;border: 1px solid "
    "#C6C8CA;border-radius: 3px;}";
const char QZSanityCheckEdit::kErrorStyle[] =
    "QLineEdit{font-family: Microsoft YaHei;color: #333333;padding-left: 5px;font: 13px;border: 1px solid "
    "red;border-radius: 3px;}";
const char QZSanityCheckEdit::kIconStyle[] = "QLabel{image: url(:/CustoviaSystem/Resources/warning.png);}";
const char QZSanityCheckEdit::kMessageStyle[] = "QLabel{color: #ff3e20;font: 12px;}";

QZSanityCheckEdit::QZSanityCheckEdit(QWidget* parent, const QSize& size)
    : QWidget(parent),
      normalStyle(QString::fromLatin1(kNormalStyle)),
      errorStyle(QString::fromLatin1(kErrorStyle)),
      iconSize(size) {
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The layout owns the spacers; the pointers are kept so that their heights can be changed later.
  spacerTop = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
  outer->addItem(spacerTop);

  QHBoxLayout* tipRow = new QHBoxLayout();
  tipRow->setContentsMargins(0, 0, 0, 0);
  tipRow->setSpacing(0);
  QVBoxLayout* iconColumn = new QVBoxLayout();
  spacerIcon = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
  iconColumn->addItem(spacerIcon);
  tipIcon = new QLabel(this);
  tipIcon->setAlignment(Qt::AlignLeft);
  tipIcon->setFixedSize(iconSize);
  tipIcon->setStyleSheet(QString::fromLatin1(kIconStyle));
  iconColumn->addWidget(tipIcon);
  tipRow->addLayout(iconColumn);
  tipMessage = new QLabel(this);
  tipMessage->setFixedHeight(heights(1.5));
  tipMessage->setStyleSheet(QString::fromLatin1(kMessageStyle));
  tipRow->addWidget(tipMessage);
  outer->addLayout(tipRow);

  edit = new QZPasswordLineEdit(this);
  edit->setObjectName(QStringLiteral("QZPasswordLineEdit"));
  edit->installEventFilter(this);
  outer->addWidget(edit);
  // Comes last because it uses the spacers, both labels and the edit.
  resetTip();
}

// An icon height of 16 gives 24 for factor 1.5; a height of 15 gives 22.5, cut to 22.
int QZSanityCheckEdit::heights(double factor) const { return static_cast<int>(iconSize.height() * factor); }

void QZSanityCheckEdit::setSpacerHeight(QSpacerItem* spacer, int height) {
  spacer->changeSize(0, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A spacer already in a layout takes its new size only after the layout is invalidated.
  if (layout() != nullptr) layout()->invalidate();
}

QString QZSanityCheckEdit::placeholderText() const { return edit->placeholderText(); }

void QZSanityCheckEdit::setPlaceholderText(const QString& text) { edit->setPlaceholderText(text); }

void QZSanityCheckEdit::setEditStyleSheets(const QString& normal, const QString& error) {
  normalStyle = normal;
  errorStyle = error;
  // The normal style takes effect at once, the error style with the next showErrorTip().
  edit->setStyleSheet(normalStyle);
}

void QZSanityCheckEdit::setTipIconStyleSheet(const QString& style) { tipIcon->setStyleSheet(style); }

void QZSanityCheckEdit::setTipIconSize(const QSize& size) { iconSize = size; }

void QZSanityCheckEdit::setTipAreaEnabled(bool on) {
  tipArea = on;
  setSpacerHeight(spacerTop, on ? heights(1.5) : 0);
}

void QZSanityCheckEdit::setMultiLineTip(bool on) {
  multiLineTip = on;
  // Only the message label changes now. The edit's height takes the flag into account at the next
  // resize.
  tipMessage->setFixedHeight(on ? heights(3) : heights(1.5));
}

void QZSanityCheckEdit::showErrorTip(const QString& message) {
  edit->setStyleSheet(errorStyle);
  showingError = true;
  // Without a tip area the red border and the flag are the whole error display.
  if (!tipArea) return;
  // For a one-line tip the edit keeps its place: with a 16-pixel icon the spacer gives up 24
  // pixels, and the message label, or the icon with its 8-pixel spacer, takes up the same 24.
  setSpacerHeight(spacerTop, 0);
  // A message that takes more than one line keeps the icon at the top; a
  // one-line message has the icon moved down to its middle.
  const int wide = QFontMetrics(QApplication::font()).horizontalAdvance(message);
  // In a widget 200 wide, a message of up to 230 pixels counts as one line and moves the icon down
  // by half its height; from 231 on the icon stays at the top. The measure uses the application
  // font, not the label's.
  setSpacerHeight(spacerIcon, wide > width() + 30 ? 0 : heights(0.5));
  tipIcon->show();
  tipMessage->show();
  // Must come before the text is set, since the elision below reads the label's width.
  tipMessage->setGeometry(0, 0, width(), multiLineTip ? heights(3.5) : heights(1.5));
  tipMessage->setWordWrap(true);
  tipMessage->setAlignment(Qt::AlignVCenter);
  // Room for about three lines: a label 200 wide shows up to 600 pixels of text and ends the rest
  // in an ellipsis. The tool tip keeps the full message.
  tipMessage->setText(tipMessage->fontMetrics().elidedText(message, Qt::ElideRight, 3 * tipMessage->width()));
  tipMessage->setToolTip(message);
}

void QZSanityCheckEdit::resetTip() {
  edit->setStyleSheet(normalStyle);
  showingError = false;
  setSpacerHeight(spacerTop, tipArea ? heights(1.5) : 0);
  setSpacerHeight(spacerIcon, 0);
  tipIcon->hide();
  tipMessage->hide();
}

void QZSanityCheckEdit::removeLastCharacter() {
  QString text = edit->text();
  // chop() leaves an empty text empty. setText() then puts the cursor at the end.
  text.chop(1);
  edit->setText(text);
}

void QZSanityCheckEdit::deleteCharacterBeforeCursor() {
  const int cursor = edit->cursorPosition();
  if (cursor <= 0) return;
  QString text = edit->text();
  text.remove(cursor - 1, 1);
  edit->setText(text);
  // setText() moves the cursor to the end, so it is put back: "abcd" with the cursor at 2 becomes
  // "acd" with the cursor at 1.
  edit->setCursorPosition(cursor - 1);
}

bool QZSanityCheckEdit::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed; the edit still receives it and takes the focus as usual.
  if (watched == edit && event->type() == QEvent::FocusIn) resetTip();
  return QWidget::eventFilter(watched, event);
}

void QZSanityCheckEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  edit->setFixedWidth(width());
  // The edit gets what the tip leaves: with a 16-pixel icon and a height of 60 that is 60 - 24 =
  // 36, or 60 - 48 = 12 for a multi-line tip.
  edit->setFixedHeight(height() - (multiLineTip ? heights(3) : heights(1.5)));
}
