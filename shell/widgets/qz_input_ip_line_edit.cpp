/*
 * Holds an IPv4 address as the texts of four child line edits; no other copy of it is kept. Reads
 * go through joined(), whose dotted text is then checked or turned into a number, and
 * whole-address writes go through setOctets(). Key presses reach eventFilter() before the octet
 * sees them, and keyPressed() moves the focus on or back with focusOctet(). Text changes, typed or
 * set by code, end in IpTextChanged(), which emits the signal and leaves a full octet.
 */
#include "shell/widgets/qz_input_ip_line_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStringList>

namespace {

// Admits 0 to 255 without leading zeros, so "07" cannot be typed. The whole-address expression
// below is looser: its [01]? part admits "010".
const char kOctetExpression[] = "([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])";
const char kAddressExpression[] =
    "\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\b";

const QRegExp& AddressExpression() {
  // Built once and shared. QRegExp records its last match even in const calls, so this object
  // relies on the GUI-thread rule.
  static const QRegExp expression(QString::fromLatin1(kAddressExpression), Qt::CaseSensitive, QRegExp::RegExp);
  return expression;
}

}  // namespace

// The first rule frames the outer edit, the second reaches the octets inside it. The focused style
// differs in the border colour alone.
const char QZInputIpLineEdit::kIdleStyle[] =
    "QZInputIpLineEdit{border:1px solid #626870;border-radius:3px;} QLineEdit{color:#FFFFFF;}";
const char QZInputIpLineEdit::kFocusedStyle[] =
    "QZInputIpLineEdit{border:1px solid #00778C;border-radius:3px;} QLineEdit{color:#FFFFFF;}";

QZInputIpLineEdit::QZInputIpLineEdit(QWidget* parent) : QLineEdit(parent) {
  QRegExp octetExpression(QString::fromLatin1(kOctetExpression), Qt::CaseSensitive, QRegExp::RegExp);
  for (int i = 0; i < 4; ++i) {
    QLineEdit* field = new QLineEdit(this);
    field->setFrame(false);
    field->setMaxLength(3);
    field->setAlignment(Qt::AlignCenter);
    field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    field->setStyleSheet(QStringLiteral("QLineEdit{padding:0px}"));
    field->setValidator(new QRegExpValidator(octetExpression, this));
    field->installEventFilter(this);
    octets[i] = field;
  }
  for (int i = 0; i < 3; ++i) dots[i] = new QLabel(tr("."), this);
  layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(2, 2, 2, 2);
  for (int i = 0; i < 4; ++i) {
    layout->addWidget(octets[i]);
    if (i < 3) layout->addWidget(dots[i]);
  }
  // Affects the outer edit only; the octets are separate widgets and stay editable.
  setReadOnly(true);
  for (QLineEdit* field : octets) connect(field, &QLineEdit::textChanged, this, &QZInputIpLineEdit::IpTextChanged);
  setStyleSheet(QString::fromLatin1(kIdleStyle));
}

bool QZInputIpLineEdit::isValidAddressText(const QString& text) { return AddressExpression().exactMatch(text); }

int64_t QZInputIpLineEdit::addressValueOf(const QString& text) {
  if (!isValidAddressText(text)) return -1;
  // Decimal octets: a converter that reads "010" as octal would give a
  // different address from the one the entry shows.
  int64_t value = 0;
  for (const QString& part : text.split(QLatin1Char('.'))) value = (value << 8) | part.toInt(nullptr, 10);
  return value;
}

QString QZInputIpLineEdit::joined() const {
  QStringList parts;
  for (QLineEdit* field : octets) parts << field->text();
  return parts.join(QLatin1Char('.'));
}

bool QZInputIpLineEdit::isEmpty() const {
  for (QLineEdit* field : octets)
    if (!field->text().isEmpty()) return false;
  return true;
}

// An empty entry passes here although addressValue() gives -1 for it, so a caller that needs a
// number must check the value too.
bool QZInputIpLineEdit::isValid() const { return isValidAddressText(joined()) || isEmpty(); }

int64_t QZInputIpLineEdit::addressValue() const { return addressValueOf(joined()); }

// Only the low 32 bits are used: 3232235777 is C0A80101 in hex and shows as 192.168.1.1.
void QZInputIpLineEdit::setAddressValue(int64_t v) {
  setOctets(QStringLiteral("%1.%2.%3.%4")
                .arg((v >> 24) & 255)
                .arg((v >> 16) & 255)
                .arg((v >> 8) & 255)
                .arg(v & 255));
}

// An empty text is refused like any other incomplete one; clearOctets() is the way to empty the
// entry. The warning box is modal, so the call returns only after it is closed.
void QZInputIpLineEdit::setAddressText(const QString& text) {
  if (isValidAddressText(text)) {
    setOctets(text);
    return;
  }
  QMessageBox::warning(this, QStringLiteral("Attention"), QStringLiteral("Your IP Address is Invalid!"),
                       QMessageBox::Ok);
}

// The octets change one after another, and each real change emits the signal, so a listener can
// read a mix of old and new octets until the last one is set. A three-digit part also moves the
// focus on through IpTextChanged().
void QZInputIpLineEdit::setOctets(const QString& address) {
  QStringList parts = address.split(QLatin1Char('.'));
  for (int i = 0; i < 4 && i < parts.size(); ++i) octets[i]->setText(parts[i]);
}

QString QZInputIpLineEdit::addressText() const {
  QString text = joined();
  // Four empty octets join to three bare dots. A partly filled entry is returned as it stands, for
  // example "10...".
  return text == QLatin1String("...") ? QString() : text;
}

void QZInputIpLineEdit::clearOctets() {
  for (QLineEdit* field : octets) field->setText(QString());
}

int QZInputIpLineEdit::octetIndex(QObject* widget) const {
  for (int i = 0; i < 4; ++i)
    if (octets[i] == widget) return i;
  return -1;
}

void QZInputIpLineEdit::IpTextChanged(const QString& text) {
  emit lineEidtTextChanged();
  // sender() names the octet only while its signal is being delivered. In a direct call the index
  // is -1 and the focus stays put.
  int index = octetIndex(sender());
  if (text.size() >= 3 && index >= 0 && index < 3) octets[index + 1]->setFocus(Qt::OtherFocusReason);
}

// A negative cursor means the end of the text; selectAll makes the cursor argument irrelevant.
void QZInputIpLineEdit::focusOctet(int index, int cursor, bool selectAll) {
  QLineEdit* field = octets[index];
  field->setFocus(Qt::OtherFocusReason);
  if (selectAll) field->selectAll();
  else field->setCursorPosition(cursor < 0 ? field->text().size() : cursor);
}

// Runs before the octet handles the key. Apart from the whole-address paste it returns false, so
// the octet that had the focus still gets the key, even when the focus has just moved.
bool QZInputIpLineEdit::keyPressed(int i, QKeyEvent* key) {
  QLineEdit* field = octets[i];
  const QString text = field->text();
  const int cursor = field->cursorPosition();
  const int k = key->key();
  if (k == Qt::Key_Period) {
    if (cursor == text.size() && !text.isEmpty() && i < 3) focusOctet(i + 1, 0, false);
  } else if (k >= Qt::Key_0 && k <= Qt::Key_9) {
    // The digit will replace the selection, so the checks for a full octet do not apply.
    if (field->hasSelectedText()) return false;
    const int value = text.toInt();
    // No further digit fits after three digits or after 26 and up: 26 * 10 = 260 is over 255.
    // After 25 the focus stays, since 250 to 255 are possible.
    if (text.size() >= 3 || value * 10 > 255) {
      if (i < 3) focusOctet(i + 1, 0, true);
    } else if (text.size() == 2 && value * 10 < 255 && k == Qt::Key_0 && value != 0) {
      // Here the zero is inserted by code: "25" becomes "250", and setText() triggers
      // IpTextChanged(), which moves the focus. The key itself then finds the octet at its
      // three-character limit and adds nothing.
      QString longer = text;
      longer.insert(cursor, QLatin1Char('0'));
      field->setText(longer);
    }
  } else if (k == Qt::Key_Backspace) {
    // The old octet has nothing before its cursor to delete, so this press only moves; the next
    // one deletes at the end of the previous octet.
    if ((text.isEmpty() || cursor == 0) && i > 0) focusOctet(i - 1, -1, false);
  } else if (k == Qt::Key_Left) {
    if (cursor == 0 && i > 0) focusOctet(i - 1, -1, false);
  } else if (k == Qt::Key_Right) {
    if (cursor == text.size() && i < 3) focusOctet(i + 1, 0, false);
  } else if (k == Qt::Key_V && key->modifiers() == Qt::ControlModifier) {
    QString pasted = QApplication::clipboard()->text();
    // Any other clipboard text falls through to the octet's own paste.
    if (isValidAddressText(pasted)) {
      setOctets(pasted);
      // Taken whole: the octet's own paste would append the address's
      // first digits to the octet just written (10.0.0.1 would become
      // 101.0.0.1).
      return true;
    }
  }
  return false;
}

bool QZInputIpLineEdit::eventFilter(QObject* watched, QEvent* event) {
  int i = octetIndex(watched);
  if (i < 0) return QLineEdit::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (keyPressed(i, static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::InputMethod: {
      QLineEdit* field = octets[i];
      // Text committed by an input method comes without a key press, so the period has to be
      // handled here as well as in keyPressed().
      if (static_cast<QInputMethodEvent*>(event)->commitString() == QLatin1String(".") &&
          field->cursorPosition() == field->text().size() && !field->text().isEmpty() && i < 3)
        focusOctet(i + 1, 0, false);
      break;
    }
    case QEvent::FocusIn:
      setStyleSheet(QString::fromLatin1(kFocusedStyle));
      break;
    // When the focus passes between octets, the old one's FocusOut comes before the new one's
    // FocusIn, so the frame ends up in the focused style.
    case QEvent::FocusOut:
      setStyleSheet(QString::fromLatin1(kIdleStyle));
      break;
    default:
      break;
  }
  // Not consumed (but for a whole pasted address): the key still reaches its
  // octet, whose length limit and validator decide whether it is taken.
  return false;
}

void QZInputIpLineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.setBrush(Qt::NoBrush);
}
