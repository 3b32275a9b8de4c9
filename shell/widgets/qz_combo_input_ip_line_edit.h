// QZComboInputIpLineEdit: one numbered row of an IPv4 range list, a start
// and an end entry with an error label under each and an optional delete
// button. validate() puts its verdict under the entry concerned; the texts
// go 3000 ms after the last error. GUI thread only.
#pragma once
#include <stdint.h>

#include <QTimer>
#include <QWidget>

#include "shell/widgets/qz_input_ip_line_edit.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class QZComboInputIpLineEdit : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kErrorShowMs = 3000;

  QZComboInputIpLineEdit(QWidget* parent, int rowNumber, bool showDelete);

  int64_t startAddressValue() const { return startIpLineEdit->addressValue(); }
  int64_t endAddressValue() const { return endIpLineEdit->addressValue(); }
  int rowNumber() const { return number; }
  void setRowNumber(int n);
  bool isEmpty() const;
  // True for a complete range (start not above end) and for an empty row.
  bool validate();
  void setAddressRange(int64_t start, int64_t end);
  void showStartError(const QString& text);
  const QTimer& errorTimer() const { return timer; }

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* horizontalWidget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* labelIpRangeNum = nullptr;
  QZInputIpLineEdit* startIpLineEdit = nullptr;
  QLabel* labelContact = nullptr;
  QZInputIpLineEdit* endIpLineEdit = nullptr;
  QPushButton* btnClose = nullptr;
  QWidget* horizontalWidget_2 = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QLabel* startErrorLabel = nullptr;
  QLabel* endErrorLabel = nullptr;

 signals:
  void signalDelete();

 public slots:
  void slotCloseButtonClicked();
  void slotHideErrorLabel();

 private:
  void setupUi();
  void retranslateUi();
  void showNumber();
  bool fail(QLabel* label, const char* key);

  QTimer timer;
  int number = 0;
};
