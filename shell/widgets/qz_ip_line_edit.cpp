/*
 * Shows an IPv4 address in four line edits that are members of the widget, and converts between
 * their texts and a 32-bit number. setIPValue() goes through setIPText(), so both write the fields
 * the same way. The event filter handles Backspace and the period before a field does, while the
 * move after three digits comes from the textChanged signal.
 */
#include "shell/widgets/qz_ip_line_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStringList>

const char QZIPLineEdit::kFieldStyle[] = "QLineEdit{padding-left: 5px;font: 15px;border: 1px solid #C6C8CA;}";
// The last alternative allows one or two digits without a leading zero. No maximum length is set
// on the fields, so this expression is also what stops a fourth digit.
const char QZIPLineEdit::kOctetExpression[] = "(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])";

QZIPLineEdit::QZIPLineEdit() : QWidget(nullptr) {
  QHBoxLayout* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  QRegExpValidator* validator =
      new QRegExpValidator(QRegExp(QString::fromLatin1(kOctetExpression), Qt::CaseSensitive), this);
  for (QLineEdit& f : fields) {
    // The fields are members, not heap objects. They are destroyed before the QWidget base and
    // take themselves off its child list, so the parent does not delete them again.
    f.setParent(this);
    f.installEventFilter(this);
    f.setStyleSheet(QString::fromLatin1(kFieldStyle));
    // One validator serves all the fields; it belongs to this widget, as setValidator() takes no
    // ownership.
    f.setValidator(validator);
    connect(&f, &QLineEdit::textChanged, this, &QZIPLineEdit::slotIPTextChange);
    row->addWidget(&f);
  }
}

uint32_t QZIPLineEdit::getIPValue() const {
  uint32_t value = 0;
  for (const QLineEdit& f : fields) value = (value << 8) | (f.text().toUInt() & 0xFFu);
  return value;
}

// The numbers are printed afresh, so a part set as "010" reads back as 10.
QString QZIPLineEdit::getIPText() const {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(fields[0].text().toUInt())
      .arg(fields[1].text().toUInt())
      .arg(fields[2].text().toUInt())
      .arg(fields[3].text().toUInt());
}

bool QZIPLineEdit::isFilled() const {
  for (const QLineEdit& f : fields)
    if (f.text().isEmpty()) return false;
  return true;
}

void QZIPLineEdit::setIPText(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != kFieldCount) return;
  // All parts are checked before the first field is written, so a refused text never leaves half
  // an address behind.
  for (const QString& part : parts)
    if (part.toInt() > 255) return;
  for (int i = 0; i < kFieldCount; ++i) fields[i].setText(parts[i]);
}

void QZIPLineEdit::setIPValue(uint32_t value) {
  setIPText(QStringLiteral("%1.%2.%3.%4")
                .arg((value >> 24) & 0xFFu)
                .arg((value >> 16) & 0xFFu)
                .arg((value >> 8) & 0xFFu)
                .arg(value & 0xFFu));
}

void QZIPLineEdit::setFocusAt(int index) {
  // A negative index falls back to the first field too.
  if (index < 0 || index >= kFieldCount) index = 0;
  fields[index].setFocus(Qt::OtherFocusReason);
}

int QZIPLineEdit::fieldIndex(QObject* object) const {
  for (int i = 0; i < kFieldCount; ++i)
    if (object == &fields[i]) return i;
  return -1;
}

void QZIPLineEdit::slotIPTextChange(const QString& text) {
  if (text.size() < 3) return;
  for (int i = 0; i < kFieldCount - 1; ++i) {
    // Goes by which field has the focus, not by which one changed. Setting an address by code
    // therefore leaves the focus alone when none of the fields has it.
    if (fields[i].hasFocus()) {
      fields[i + 1].setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

bool QZIPLineEdit::eventFilter(QObject* watched, QEvent* event) {
  const int index = fieldIndex(watched);
  if (index >= 0 && event->type() == QEvent::KeyPress) {
    QKeyEvent* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace && index > 0 && fields[index].text().isEmpty()) {
      fields[index - 1].setFocus(Qt::OtherFocusReason);
      // The focused field is empty, so the digit is removed from the previous field here; the key
      // itself goes on to the empty one.
      fields[index - 1].backspace();
    } else if (key->key() == Qt::Key_Period && index < kFieldCount - 1 && !fields[index].text().isEmpty()) {
      fields[index + 1].setFocus(Qt::OtherFocusReason);
    }
  }
  // The keys still reach the field: a period is refused there by the
  // validator, and Backspace in an empty field does nothing more.
  return QWidget::eventFilter(watched, event);
}

void QZIPLineEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A line edit does not grow in height by its own size policy, so the fields are pinned to the
  // height of the widget.
  for (QLineEdit& f : fields) f.setFixedHeight(height());
}
