/*
 * Builds a small frameless box with one wrapped message above a confirm button. The constructor
 * lays out the widgets, then copies the message area's geometry into dragRect, which the mouse
 * handlers use to decide whether a press starts a window drag. A message arrives as plain text, or
 * as a result code that errorCodeText looks up in kCodeTexts. The window itself is translucent, so
 * paintEvent supplies the visible rounded background. A language change translates the window
 * title and the button again but leaves the message as it was set.
 */
#include "shell/dialogs/qz_message_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "shell/startup/ipc_string_constant.h"
#include "shell/widgets/qz_widget_utils.h"

namespace {

// Holds a translation key rather than a finished text, so the language is chosen at lookup time.
struct CodeText {
  int32_t code;
  const char* key;
};

const CodeText kCodeTexts[] = {
    {-82400, "PARAM_INVALID"},          {-55001, "CONNECTION_TIME_OUT"},
    {-55000, "QESC_INTERNAL_ERROR"},    {-5803, "EVIDENCE_NAME_DUPLICATED"},
    {-5802, "EVIDENCE_REACHED_LIMIT"},  {-5801, "FILE_DELETE_FAILED"},
    {-5404, "VIEW_NAME_DUPLICATED"},    {-5403, "VIEW_REACHED_LIMIT"},
    {-5400, "VIEW_NOT_EXIST"},          {-1, "GENERAL_ERROR"},
};

}  // namespace

QZMessageDialog::QZMessageDialog(QWidget* parent) : QZBaseDialog(parent) {
  setupUi();
  setFrameless();
  setAttribute(Qt::WA_TranslucentBackground);
  // A copy in dialog coordinates, valid here because setupUi has already activated the layout. It
  // does not follow later layout changes; updateDragArea takes it afresh.
  dragRect = errorTitleWidget->geometry();
  connect(btnOK, &QPushButton::clicked, this, &QZMessageDialog::slotOKButtonClicked);
  labelErrorTips->setWordWrap(true);
}

void QZMessageDialog::setupUi() {
  setObjectName(QStringLiteral("QZMessageDialog"));
  resize(441, 160);
  setStyleSheet(QStringLiteral(
      "QLabel\n{\n     font-family: Manrope;\n     font-size: 15px;\n}QWidget\n{\n\tfont-family: Manrope;\n}\n"));
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  errorTitleWidget = new QWidget(this);
  errorTitleWidget->setObjectName(QStringLiteral("errorTitleWidget"));
  errorTitleWidget->setFixedSize(400, 80);
  horizontalLayout = new QHBoxLayout(errorTitleWidget);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  labelErrorTips = new QLabel(errorTitleWidget);
  labelErrorTips->setObjectName(QStringLiteral("labelErrorTips"));
  labelErrorTips->setAlignment(Qt::AlignCenter);
  labelErrorTips->setWordWrap(true);
  labelErrorTips->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
  horizontalLayout->addWidget(labelErrorTips);
  verticalLayout->addWidget(errorTitleWidget);

  horizontalWidget_3 = new QWidget(this);
  horizontalWidget_3->setObjectName(QStringLiteral("horizontalWidget_3"));
  horizontalLayout_4 = new QHBoxLayout(horizontalWidget_3);
  horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
  horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
  horizontalLayout_4->addItem(new QSpacerItem(9, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  btnOK = new QPushButton(horizontalWidget_3);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setFixedSize(97, 32);
  btnOK->setCursor(Qt::PointingHandCursor);
  btnOK->setStyleSheet(QStringLiteral(
      "QPushButton{border:none;border-radius:3px;color:#FFFFFF;background-color:#00a870;font:13px;}"
      "QPushButton:hover{background-color:#14d188;}"));
  horizontalLayout_4->addWidget(btnOK);
  horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(horizontalWidget_3);
  retranslateUi();
  // Computes the child geometry now instead of at the first show, so the constructor can read a
  // real rectangle for dragRect.
  layout()->activate();
}

void QZMessageDialog::retranslateUi() {
  setWindowTitle(QZWindowTitle(QString()));
  btnOK->setText(QCoreApplication::translate("QZMessageDialog", "Confirm"));
}

void QZMessageDialog::setMessage(const QString& text) { labelErrorTips->setText(text); }

// Linear search, so the table's order does not matter. Code -5404 gives the text for
// VIEW_NAME_DUPLICATED; a code with no row, such as 7, falls through to the general text, with the
// number passed in through arg.
QString QZMessageDialog::errorCodeText(int32_t code) {
  for (const CodeText& row : kCodeTexts) {
    if (row.code == code) return IPCStringConstant::tr(row.key);
  }
  return IPCStringConstant::tr("IPCAPP_PLAY_SEARCH_FAIL_REASON_UNKONWN").arg(code);
}

void QZMessageDialog::setErrorCode(int32_t code) { labelErrorTips->setText(errorCodeText(code)); }

void QZMessageDialog::slotOKButtonClicked() { close(); }

void QZMessageDialog::slotCancelButtonClicked() { close(); }

void QZMessageDialog::updateDragArea() { dragRect = errorTitleWidget->geometry(); }

void QZMessageDialog::mousePressEvent(QMouseEvent* e) {
  // dragRect and e->pos() are both relative to the dialog, so they compare directly.
  if (e->button() == Qt::LeftButton && dragRect.contains(e->pos())) {
    dragging = true;
    pressPos = e->globalPos();
    windowPos = frameGeometry().topLeft();
  }
}

void QZMessageDialog::mouseMoveEvent(QMouseEvent* e) {
  // Works from the positions saved at the press, so rounding or skipped events do not add up.
  // Window at (100,100), press at (150,120), pointer now at (170,125): the window goes to
  // (120,105).
  if (dragging) move(windowPos + e->globalPos() - pressPos);
}

void QZMessageDialog::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging = false;
}

void QZMessageDialog::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor("#3d454e"));
  painter.setPen(Qt::transparent);
  painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 15, 15);
  // Ended before the base class paints, since a widget can have only one active painter at a time.
  painter.end();
  QZBaseDialog::paintEvent(e);
}

void QZMessageDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QZBaseDialog::changeEvent(e);
}
