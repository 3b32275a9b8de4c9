/*
 * Asks the user to confirm leaving the program and offers a check box for minimising to the tray
 * instead. The answer comes back in two parts: done() gives 1 for Exit and 0 for Cancel or close,
 * and the caller reads the box separately through isTrayChecked. Texts are written in two passes
 * that must keep their order, retranslateUi first and retranslate over it, both at construction
 * and on a language change. The window has no frame, so moving it is handed to the window manager
 * from mousePressEvent.
 */
#include "shell/dialogs/exit_widget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include "shell/widgets/qz_widget_utils.h"
#include "shell/startup/ipc_string_constant.h"

namespace {

// The 23 px padding matches the left margin of the button row, so the texts and the buttons start
// on the same vertical line.
const char kLabelStyle[] = "QLabel{ font: 14px; padding-left: 23px; color:#ededed;}";
const char kCheckStyle[] =
    "QCheckBox{ font: 14px; padding-left: 23px; color:#ededed;}QCheckBox::indicator{ width: 16px; height: 16px; }";
// Once the sheet is applied, its minimum and maximum width replace the fixed width of 100 set
// through DialogButton; the height of 32 stays. To change the width, change it here.
const char kExitButtonStyle[] =
    "QPushButton{     border: none;     min-width:110px;    max-width:110px;    border-radius: 3px;    "
    "color: #ffffff;     background-color: #00a870;     font: 13px; }     QPushButton:hover{     "
    "background-color: #14d188; }     QPushButton:pressed{     color: #ffffff;     background-color: #14d188; }";
const char kCancelButtonStyle[] =
    "QPushButton{     border-radius: 3px;     border: 1px solid #00a870;     min-width:110px;    "
    "max-width:110px;    color:#00a870;    background-color: #272727;     font: 13px; }     "
    "QPushButton:hover,QPushButton:pressed{     background-color: #272727;    color: #14d188}";

// The fixed size holds unless a style sheet applied later sets its own width limits, as those of
// btnExit and btnCancel do.
QPushButton* DialogButton(QWidget* parent, const char* name, int width, int height) {
  QPushButton* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(width, height);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

ExitWidget::ExitWidget(QWidget* parent) : QDialog(parent) {
  setupUi();
  // Replaces the whole set of flags, so Qt::Window must be named for the dialog to stay a separate
  // window when it has a parent. Changing flags hides a visible window, which is no matter before
  // the first show.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  connect(btnExit, &QPushButton::clicked, this, &ExitWidget::slotButtonClicked);
  connect(btnClose, &QPushButton::clicked, this, &ExitWidget::slotButtonClicked);
  connect(btnCancel, &QPushButton::clicked, this, &ExitWidget::slotButtonClicked);
  // Cascades to the child widgets. Their own sheets, set next, are merged with it and win where
  // both set the same property.
  setStyleSheet(QStringLiteral("QWidget{ background: #272727;}"));
  tiltleWidget->setStyleSheet(QStringLiteral("background:#272727;"));
  labelExit->setStyleSheet(QString::fromLatin1(kLabelStyle));
  labelConfirm->setStyleSheet(QString::fromLatin1(kLabelStyle));
  checkBoxTray->setStyleSheet(QString::fromLatin1(kCheckStyle));
  btnExit->setStyleSheet(QString::fromLatin1(kExitButtonStyle));
  btnCancel->setStyleSheet(QString::fromLatin1(kCancelButtonStyle));
  // Overwrites the label, check box and button texts that setupUi has just set through
  // retranslateUi; the window title from that pass remains.
  retranslate();
}

void ExitWidget::setupUi() {
  setObjectName(QStringLiteral("ExitWidget"));
  resize(400, 196);
  // Height may vary between 190 and 196, while no limit is put on the width here.
  setMinimumHeight(190);
  setMaximumHeight(196);
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(6);
  verticalLayout->setContentsMargins(0, 0, 0, 20);

  tiltleWidget = new QWidget(this);
  tiltleWidget->setObjectName(QStringLiteral("tiltleWidget"));
  tiltleWidget->setFixedHeight(40);
  horizontalLayout_5 = new QHBoxLayout(tiltleWidget);
  horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
  horizontalLayout_5->setSpacing(0);
  // The style's usual right margin is fetched by hand to keep the close button off the edge, while
  // the other three margins are set to 0.
  int defaultRight = style()->pixelMetric(QStyle::PM_LayoutRightMargin);
  horizontalLayout_5->setContentsMargins(0, 0, defaultRight, 0);
  labelExit = new QLabel(tiltleWidget);
  labelExit->setObjectName(QStringLiteral("labelExit"));
  labelExit->setMinimumSize(200, 24);
  labelExit->setFixedHeight(24);
  horizontalLayout_5->addWidget(labelExit);
  btnClose = DialogButton(tiltleWidget, "btnClose", 24, 24);
  horizontalLayout_5->addWidget(btnClose);
  verticalLayout->addWidget(tiltleWidget);

  horizontalLayout_2 = new QHBoxLayout();
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(0);
  // A margin of -1 means unset. In a layout nested inside another one, as here, an unset margin
  // counts as 0 rather than the style's default.
  horizontalLayout_2->setContentsMargins(0, -1, -1, -1);
  labelConfirm = new QLabel(this);
  labelConfirm->setObjectName(QStringLiteral("labelConfirm"));
  labelConfirm->setFixedHeight(40);
  horizontalLayout_2->addWidget(labelConfirm);
  verticalLayout->addLayout(horizontalLayout_2);

  horizontalLayout_3 = new QHBoxLayout();
  horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout_3->setSpacing(0);
  horizontalLayout_3->setContentsMargins(0, -1, -1, -1);
  checkBoxTray = new QCheckBox(this);
  checkBoxTray->setObjectName(QStringLiteral("checkBoxTray"));
  checkBoxTray->setFixedHeight(40);
  checkBoxTray->setCursor(Qt::PointingHandCursor);
  horizontalLayout_3->addWidget(checkBoxTray);
  verticalLayout->addLayout(horizontalLayout_3);

  horizontalLayout_4 = new QHBoxLayout();
  horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
  horizontalLayout_4->setContentsMargins(23, -1, -1, -1);
  btnExit = DialogButton(this, "btnExit", 100, 32);
  btnCancel = DialogButton(this, "btnCancel", 100, 32);
  horizontalLayout_4->addWidget(btnExit);
  horizontalLayout_4->addWidget(btnCancel);
  // Takes the spare width, so both buttons stay together at the left.
  horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addLayout(horizontalLayout_4);
  retranslateUi();
}

// Sets the window title, which retranslate does not touch, and clears the text of btnClose.
void ExitWidget::retranslateUi() {
  const char* ctx = "ExitWidget";
  setWindowTitle(QZWindowTitle(QCoreApplication::translate(ctx, "Exit")));
  labelExit->setText(QCoreApplication::translate(ctx, "Exit"));
  labelConfirm->setText(QCoreApplication::translate(ctx, "Are you sure you want to exit the program?"));
  checkBoxTray->setText(QCoreApplication::translate(ctx, "Minimize to tray"));
  btnExit->setText(QCoreApplication::translate(ctx, "Exit"));
  btnCancel->setText(QCoreApplication::translate(ctx, "Cancel"));
  btnClose->setText(QString());
}

// Looks texts up by key instead of by English source text. One key serves both the heading and the
// Exit button, so they change together.
void ExitWidget::retranslate() {
  labelExit->setText(IPCStringConstant::tr("TRAYICON_QUIT"));
  labelConfirm->setText(IPCStringConstant::tr("CLOSE_WIDGET_LABEL"));
  checkBoxTray->setText(IPCStringConstant::tr("CLOSE_WIDGET_CHECKBOX_NAME"));
  btnExit->setText(IPCStringConstant::tr("TRAYICON_QUIT"));
  btnCancel->setText(IPCStringConstant::tr("IPCAPP_SETTING_ADD_SCHEDULE_CANCEL"));
}

// The box is not reset by this class, so a dialog object shown again still has the earlier choice.
// Read it while the object exists.
bool ExitWidget::isTrayChecked() const { return checkBoxTray->isChecked(); }

// One slot serves three buttons, told apart by sender(). That works only when a signal invokes the
// slot; after a direct call sender() is null, no branch matches and the dialog stays open. Escape
// goes through QDialog's reject and also yields 0.
void ExitWidget::slotButtonClicked() {
  QObject* from = sender();
  if (from == btnExit) done(1);
  else if (from == btnCancel || from == btnClose) done(0);
}

void ExitWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    // Same order as at construction; swapped, the source-text pass would replace the keyed texts.
    retranslateUi();
    retranslate();
  }
  QDialog::changeEvent(e);
}

// Presses on the buttons and the check box are consumed there, so they do not start a move, while
// those on the labels and the title strip pass up to here. windowHandle() is null until the native
// window has been created, hence the check.
void ExitWidget::mousePressEvent(QMouseEvent* e) {
  // The whole dialog is its caption: a press anywhere starts the window
  // manager's move.
  if (e->button() == Qt::LeftButton && windowHandle() != nullptr) windowHandle()->startSystemMove();
  QDialog::mousePressEvent(e);
}
