// QZIPLineEdit: an IPv4 address input of four plain octet fields side by
// side. Typing three digits moves on to the next field, "." moves on from a
// field that holds something, and Backspace in an empty field goes back and
// takes the last digit of the field before. The fields accept only octets.
//
// The address value keeps the library's one byte order: the first field is
// the most significant byte, so getIPValue and setIPValue round-trip.
// GUI thread only.
#pragma once
#include <stdint.h>

#include <QLineEdit>
#include <QString>
#include <QWidget>

class QZIPLineEdit : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFieldCount = 4;

  QZIPLineEdit();

  // The four fields as one number, first field in the top byte; an empty
  // field counts 0.
  uint32_t getIPValue() const;
  // "first.second.third.fourth", each field's number in decimal.
  QString getIPText() const;
  // No field is empty.
  bool isFilled() const;
  // Takes exactly four "."-separated parts of at most 255 each (a part that
  // is no number counts 0); anything else leaves the fields as they are.
  void setIPText(const QString& text);
  void setIPValue(uint32_t value);
  // An index of 4 or more focuses the first field.
  void setFocusAt(int index);

  QLineEdit* field(int index) { return &fields[index]; }

  static const char kFieldStyle[];
  static const char kOctetExpression[];

 public slots:
  void slotIPTextChange(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int fieldIndex(QObject* object) const;

  QLineEdit fields[kFieldCount];
};
