// QZInputIpLineEdit: a one-line IPv4 entry of four octet fields with dots
// between them. The outer line edit is a read-only frame whose border
// follows the focus; typing happens in the octets, which move the focus on
// by themselves (three digits, a period, a digit that cannot fit), back
// with Backspace and the arrows, and take a whole pasted address.
//
// Address values are 64-bit: the unsigned 32-bit IPv4 number, first octet
// most significant; -1 when the octets hold no complete address. GUI
// thread only.
#pragma once
#include <stdint.h>

#include <QLineEdit>
#include <QString>

class QHBoxLayout;
class QLabel;

class QZInputIpLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit QZInputIpLineEdit(QWidget* parent = nullptr);

  // All four octets are empty.
  bool isEmpty() const;
  // A complete address, or no input at all.
  bool isValid() const;
  int64_t addressValue() const;
  void setAddressValue(int64_t value);
  // Sets a complete address; anything else is refused with a warning box.
  void setAddressText(const QString& text);
  // The octets joined by "."; empty when every octet is.
  QString addressText() const;
  void clearOctets();
  // 0 to 3 for an octet field of this entry, -1 for any other widget.
  int octetIndex(QObject* widget) const;
  QLineEdit* octet(int index) const { return octets[index]; }

  // Exact match of the full-address expression (leading zeros allowed).
  static bool isValidAddressText(const QString& text);
  // The value of a complete address text, read decimally; -1 otherwise.
  static int64_t addressValueOf(const QString& text);

  static const char kIdleStyle[];
  static const char kFocusedStyle[];

 signals:
  // Every text change of any octet (the name is the interface's own).
  void lineEidtTextChanged();

 public slots:
  void IpTextChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString joined() const;
  void focusOctet(int index, int cursor, bool selectAll);
  // True when the key was used up here (a whole pasted address).
  bool keyPressed(int index, QKeyEvent* key);
  void setOctets(const QString& address);

  QLineEdit* octets[4] = {};
  QLabel* dots[3] = {};
  QHBoxLayout* layout = nullptr;
};
