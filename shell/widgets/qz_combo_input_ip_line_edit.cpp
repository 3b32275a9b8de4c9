/*
 * Builds and runs one row of an address range list, with the entries and delete button on an upper
 * line and the error labels on a lower one. Addresses come in by typing or through
 * setAddressRange(); validate() then clears old errors, checks both entries in a fixed order and
 * writes the first failure under one of them. One timer serves both labels, so a new error
 * restarts the wait for any text still shown. The row never removes itself: the delete button only
 * emits signalDelete().
 */
#include "shell/widgets/qz_combo_input_ip_line_edit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "shell/startup/ipc_string_constant.h"
#include "shell/startup/shell_resources.h"

namespace {

const char kErrorStyle[] = "color:red;\nborder:none;\nfont:13px;\n\tfont-family: Manrope;";
const char kDeleteStyle[] =
    "QPushButton{border-image:url(:/CustoviaSystem/Resources/Orvex_VMS/deleteDownload20Normal.svg);}"
    "QPushButton:hover{border-image:url(:/CustoviaSystem/Resources/Orvex_VMS/deleteDownload20Normal.svg);}"
    "QPushButton:pressed{border-image:url(:/CustoviaSystem/Resources/Orvex_VMS/deleteDownload20Normal.svg);}";

// The height is fixed at 20 and the labels are emptied rather than hidden, so a row keeps its
// height when an error comes or goes.
QLabel* ErrorLabel(QWidget* parent, const char* name, int minWidth) {
  QLabel* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setMinimumSize(minWidth, 20);
  label->setMaximumSize(1750, 20);
  QFont font;
  font.setFamily(QStringLiteral("Manrope"));
  font.setWeight(50);
  font.setItalic(false);
  label->setFont(font);
  label->setStyleSheet(QString::fromLatin1(kErrorStyle));
  return label;
}

}  // namespace

QZComboInputIpLineEdit::QZComboInputIpLineEdit(QWidget* parent, int rowNumber, bool showDelete)
    : QWidget(parent), timer(this) {
  // Runs ahead of setupUi(), whose style sheet for the delete button names its icon by resource
  // path.
  ShellInitResources();
  setupUi();
  // The button is always built, so btnClose is valid either way. The layout gives a hidden button
  // no room, but the entries stay put because everything before it has a fixed width.
  if (!showDelete) btnClose->hide();
  connect(btnClose, &QPushButton::clicked, this, &QZComboInputIpLineEdit::slotCloseButtonClicked);
  connect(&timer, &QTimer::timeout, this, &QZComboInputIpLineEdit::slotHideErrorLabel);
  // Must be set before showNumber(), which reads it for the label.
  number = rowNumber;
  showNumber();
}

void QZComboInputIpLineEdit::setupUi() {
  setObjectName(QStringLiteral("QZComboInputIpLineEdit"));
  resize(572, 52);
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  horizontalWidget = new QWidget(this);
  horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
  horizontalWidget->setMinimumHeight(32);
  horizontalLayout = new QHBoxLayout(horizontalWidget);
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  labelIpRangeNum = new QLabel(horizontalWidget);
  labelIpRangeNum->setObjectName(QStringLiteral("labelIpRangeNum"));
  labelIpRangeNum->setFixedWidth(130);
  labelIpRangeNum->setStyleSheet(QStringLiteral("font-size:13px;"));
  horizontalLayout->addWidget(labelIpRangeNum);
  horizontalLayout->addItem(new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  startIpLineEdit = new QZInputIpLineEdit(horizontalWidget);
  startIpLineEdit->setObjectName(QStringLiteral("startIpLineEdit"));
  startIpLineEdit->setFixedSize(175, 28);
  horizontalLayout->addWidget(startIpLineEdit);
  horizontalLayout->addItem(new QSpacerItem(4, 4, QSizePolicy::Fixed, QSizePolicy::Minimum));
  labelContact = new QLabel(horizontalWidget);
  labelContact->setObjectName(QStringLiteral("labelContact"));
  labelContact->setFixedSize(24, 24);
  QFont contactFont;
  contactFont.setWeight(50);
  labelContact->setFont(contactFont);
  labelContact->setStyleSheet(QStringLiteral("color: #FFFFFF;\nfont-weight: 400;"));
  labelContact->setAlignment(Qt::AlignCenter);
  horizontalLayout->addWidget(labelContact);
  horizontalLayout->addItem(new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  endIpLineEdit = new QZInputIpLineEdit(horizontalWidget);
  endIpLineEdit->setObjectName(QStringLiteral("endIpLineEdit"));
  endIpLineEdit->setFixedSize(175, 28);
  horizontalLayout->addWidget(endIpLineEdit);
  horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  btnClose = new QPushButton(horizontalWidget);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setFixedSize(20, 20);
  btnClose->setCursor(Qt::PointingHandCursor);
  btnClose->setFocusPolicy(Qt::NoFocus);
  btnClose->setStyleSheet(QString::fromLatin1(kDeleteStyle));
  horizontalLayout->addWidget(btnClose);
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(horizontalWidget);

  horizontalWidget_2 = new QWidget(this);
  horizontalWidget_2->setObjectName(QStringLiteral("horizontalWidget_2"));
  horizontalLayout_2 = new QHBoxLayout(horizontalWidget_2);
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  // 142 is the 130 of the number label plus the 12 of the spacer after it, which puts the start
  // error under the start entry. Change these widths together.
  horizontalLayout_2->addItem(new QSpacerItem(142, 16, QSizePolicy::Fixed, QSizePolicy::Minimum));
  // The minimum of 175 equals the width of the start entry, so the end error does not slide left
  // while this label is empty.
  startErrorLabel = ErrorLabel(horizontalWidget_2, "startErrorLabel", 175);
  horizontalLayout_2->addWidget(startErrorLabel);
  horizontalLayout_2->addItem(new QSpacerItem(27, 16, QSizePolicy::Fixed, QSizePolicy::Minimum));
  endErrorLabel = ErrorLabel(horizontalWidget_2, "endErrorLabel", 1);
  horizontalLayout_2->addWidget(endErrorLabel);
  horizontalLayout_2->addItem(new QSpacerItem(34, 16, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(horizontalWidget_2);
  retranslateUi();
}

void QZComboInputIpLineEdit::retranslateUi() {
  setWindowTitle(QCoreApplication::translate("QZComboInputIpLineEdit", "Form"));
}

// The translated text needs a place marker such as %1, which arg() replaces with the row number.
void QZComboInputIpLineEdit::showNumber() {
  labelIpRangeNum->setText(IPCStringConstant::tr("IPCAPP_SETTING_NET_SET_IPRANGENUM").arg(number));
}

void QZComboInputIpLineEdit::setRowNumber(int n) {
  number = n;
  showNumber();
}

// A half-filled row is not empty; validate() relies on this to tell a row left blank from one with
// an address missing.
bool QZComboInputIpLineEdit::isEmpty() const { return startIpLineEdit->isEmpty() && endIpLineEdit->isEmpty(); }

// Does not compare the two values; a reversed pair comes to light only in validate().
void QZComboInputIpLineEdit::setAddressRange(int64_t start, int64_t end) {
  startIpLineEdit->setAddressValue(start);
  endIpLineEdit->setAddressValue(end);
}

// Lets a caller report a problem found outside the row's own checks. It leaves the end label
// alone, and starting a running timer restarts its full 3000 ms.
void QZComboInputIpLineEdit::showStartError(const QString& text) {
  startErrorLabel->setText(text);
  timer.start(kErrorShowMs);
}

// Always returns false, so that validate() can show an error and leave in one statement.
bool QZComboInputIpLineEdit::fail(QLabel* label, const char* key) {
  label->setText(IPCStringConstant::tr(key));
  timer.start(kErrorShowMs);
  return false;
}

// The order matters. Old errors go first, so a message from an earlier run cannot remain under the
// other entry. Format comes next, so isValid() has to accept an empty entry for a blank row to
// reach the isEmpty() test and pass. After that test at most one entry can be empty, and the range
// is compared only when both are filled.
bool QZComboInputIpLineEdit::validate() {
  slotHideErrorLabel();
  if (!startIpLineEdit->isValid()) return fail(startErrorLabel, "IPCAPP_SETTING_NET_SET_IPERROR");
  if (!endIpLineEdit->isValid()) return fail(endErrorLabel, "IPCAPP_SETTING_NET_SET_IPERROR");
  if (isEmpty()) return true;
  if (startIpLineEdit->isEmpty()) return fail(startErrorLabel, "IPCAPP_SETTING_NET_SET_IPEMPTYERROR");
  if (endIpLineEdit->isEmpty()) return fail(endErrorLabel, "IPCAPP_SETTING_NET_SET_IPEMPTYERROR");
  // Equal values pass, as a range of one address: 10 to 10 is accepted, while 20 to 10 puts the
  // error under the start entry.
  if (startAddressValue() > endAddressValue()) return fail(startErrorLabel, "IPCAPP_SETTING_NET_SET_IPSTARTERROR");
  return true;
}

void QZComboInputIpLineEdit::slotCloseButtonClicked() { emit signalDelete(); }

// Serves both as the timer's slot and as the first step of validate(). The timer is not made
// single-shot, so without stop() it would fire again every 3000 ms.
void QZComboInputIpLineEdit::slotHideErrorLabel() {
  timer.stop();
  startErrorLabel->setText(QString());
  endErrorLabel->setText(QString());
}
