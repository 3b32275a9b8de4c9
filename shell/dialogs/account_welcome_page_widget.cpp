/*
 * Builds a fixed-width welcome dialog in code and turns its three buttons into two outcomes. The
 * constructor runs setupUi, which creates the widgets, fills in their texts through retranslateUi
 * and settles the layout; it then wires the buttons and stores the title strip's size in dragRect.
 * The mouse handlers share dragging, pressPos and windowPos: a left press inside dragRect records
 * the start, moves shift the window, and a left release ends the drag. A language change runs
 * retranslateUi again on the existing widgets.
 */
#include "shell/dialogs/account_welcome_page_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/widgets/qz_widget_utils.h"
#include "shell/startup/shell_resources.h"

namespace {

// The pressed rule has to stay after the hover rule: a button held down under the pointer matches
// both, and between rules of equal weight the later one wins.
const char kExitStyle[] =
    "QPushButton{border-image:url(:/CustoviaSystem/Resources/statusbar_close_normal.png);"
    "background:transparent;border:none;}"
    "QPushButton:hover{border-image:url(:/CustoviaSystem/Resources/statusbar_close_hover.png);}"
    "QPushButton:pressed{border-image:url(:/CustoviaSystem/Resources/statusbar_close_press.png);}";
// The disabled fill is the normal one at 40 percent opacity: #30B6CE is 48, 182, 206 in decimal.
// Change the two together.
const char kLoginStyle[] =
    "QPushButton{border:none;border-radius:3px;color:#FFFFFF;font:bold 14px;font-family:Manrope;"
    "background-color:#30B6CE;}"
    "QPushButton:hover{background-color:#43D8E5;}"
    "QPushButton:disabled{background-color:rgba(48,182,206,0.4);}";
// The hover border 67, 216, 229 is #43D8E5, the hover fill of kLoginStyle, so both buttons light
// up in the same tint.
const char kNotNowStyle[] =
    "QPushButton{background-color:#3e3f40;border:1px solid #4ACBD6;border-radius:3px;"
    "font:bold 14px;font-family:Manrope;color:#4ACBD6;text-align:center;}"
    "QPushButton:hover{border:1px solid rgba(67,216,229,1);background-color:rgba(64,189,199,0.10);}";

// With Fixed the height is exact; with Expanding it is a hint, and the gap grows or shrinks with
// the space left. The spacer belongs to nobody until a layout takes it.
QSpacerItem* Gap(int height, QSizePolicy::Policy policy) {
  return new QSpacerItem(20, height, QSizePolicy::Minimum, policy);
}

// A row holding one widget centred between two expanding spacers.
QHBoxLayout* Centred(QWidget* widget) {
  // The row has no parent until the caller hands it to addLayout. Both spacers share the spare
  // width equally: a 240 px button in a 460 px row gets 110 px on each side.
  QHBoxLayout* row = new QHBoxLayout();
  row->setSpacing(0);
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  row->addWidget(widget);
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  return row;
}

}  // namespace

AccountWelcomePageWidget::AccountWelcomePageWidget(QWidget* parent) : QZBaseDialog(parent) {
  // Comes before setupUi, whose style sheets name their images by resource path.
  ShellInitResources();
  setupUi();
  setFrameless();
  connect(btnExit, &QPushButton::clicked, this, &AccountWelcomePageWidget::slotBtnExit);
  connect(btnCancle, &QPushButton::clicked, this, &AccountWelcomePageWidget::slotBtnExit);
  connect(btnWelcome, &QPushButton::clicked, this, &AccountWelcomePageWidget::slotLoginNow);
  dragRect = QRect(0, 0, titleWidget->width(), titleWidget->height());
}

void AccountWelcomePageWidget::setupUi() {
  setObjectName(QStringLiteral("AccountWelcomePageWidget"));
  resize(460, 409);
  setMinimumSize(460, 400);
  setMaximumSize(460, 409);
  setStyleSheet(QStringLiteral("\nQWidget\n{\n\tfont-family: Manrope;\n}\n"));
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  stackedWidget = new QStackedWidget(this);
  stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  // Created without a parent; stackedWidget takes ownership when the page is added to it near the
  // end.
  pageLogin = new QWidget();
  pageLogin->setObjectName(QStringLiteral("pageLogin"));
  // Having no selector, this rule reaches the page's child widgets too. A child whose own sheet
  // sets a background, such as btnWelcome, overrides it.
  pageLogin->setStyleSheet(QStringLiteral("background: #3e3f40;"));
  verticalLayout_12 = new QVBoxLayout(pageLogin);
  verticalLayout_12->setObjectName(QStringLiteral("verticalLayout_12"));
  verticalLayout_12->setSpacing(0);
  verticalLayout_12->setContentsMargins(0, 0, 0, 0);

  widget_4 = new QWidget(pageLogin);
  widget_4->setObjectName(QStringLiteral("widget_4"));
  // Of the 400 px, 172 go to rigid parts: 30 for the title strip, gaps of 10 and 20, 38 for the
  // frame, and 74 for the two buttons with the gap between them. The other 228 are shared by the
  // texts and the expanding gaps, so a longer translation eats into the gaps first.
  widget_4->setFixedSize(460, 400);
  widget_4->setStyleSheet(QStringLiteral(
      "QWidget#widget{\nborder-image: url(:/CustoviaSystem/Resources/welcome_page_bg.png);\n"
      "background-color : #FFFFFF;\n}"));
  verticalLayout_9 = new QVBoxLayout(widget_4);
  verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
  verticalLayout_9->setSpacing(0);
  verticalLayout_9->setContentsMargins(0, 0, 0, 0);

  titleWidget = new QWidget(widget_4);
  titleWidget->setObjectName(QStringLiteral("titleWidget"));
  titleWidget->setMinimumSize(460, 30);
  QHBoxLayout* titleRow = new QHBoxLayout(titleWidget);
  titleRow->setSpacing(0);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnExit = new QPushButton(titleWidget);
  btnExit->setObjectName(QStringLiteral("btnExit"));
  btnExit->setFixedSize(28, 20);
  btnExit->setFlat(true);
  btnExit->setStyleSheet(QString::fromLatin1(kExitStyle));
  titleRow->addWidget(btnExit);
  verticalLayout_9->addWidget(titleWidget);
  verticalLayout_9->addItem(Gap(10, QSizePolicy::Fixed));

  frame = new QFrame(widget_4);
  frame->setObjectName(QStringLiteral("frame"));
  frame->setFixedSize(200, 38);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Raised);
  frame->setStyleSheet(QStringLiteral("border-image: url(:/CustoviaSystem/Resources/Orvex_VMS/OrvexVMSLog.svg);"));
  verticalLayout_9->addLayout(Centred(frame));
  verticalLayout_9->addItem(Gap(20, QSizePolicy::Fixed));

  label_5 = new QLabel(widget_4);
  label_5->setObjectName(QStringLiteral("label_5"));
  label_5->setFixedWidth(380);
  label_5->setAlignment(Qt::AlignCenter);
  label_5->setStyleSheet(QStringLiteral("font: bold 20px;\nfont-family: Manrope;\ncolor: #FFFFFF;\n"));
  label_6 = new QLabel(widget_4);
  label_6->setObjectName(QStringLiteral("label_6"));
  label_6->setFixedWidth(380);
  label_6->setAlignment(Qt::AlignCenter);
  // The width is fixed at 380, so wrapping makes the label's height follow the length of the text.
  label_6->setWordWrap(true);
  label_6->setStyleSheet(QStringLiteral(
      "font-size: 13px;\nfont-family: Manrope;\ncolor: rgba(255, 255, 255, 0.8);\nletter-spacing: 0;"));
  QVBoxLayout* texts = new QVBoxLayout();
  texts->setSpacing(0);
  texts->addWidget(label_5, 0, Qt::AlignHCenter);
  texts->addItem(Gap(40, QSizePolicy::Expanding));
  texts->addWidget(label_6, 0, Qt::AlignHCenter);
  verticalLayout_9->addLayout(texts);
  verticalLayout_9->addItem(Gap(22, QSizePolicy::Expanding));

  btnWelcome = new QPushButton(widget_4);
  btnWelcome->setObjectName(QStringLiteral("btnWelcome"));
  btnWelcome->setFixedSize(240, 32);
  btnWelcome->setStyleSheet(QString::fromLatin1(kLoginStyle));
  btnCancle = new QPushButton(widget_4);
  btnCancle->setObjectName(QStringLiteral("btnCancle"));
  btnCancle->setFixedSize(240, 32);
  btnCancle->setFlat(true);
  btnCancle->setStyleSheet(QString::fromLatin1(kNotNowStyle));
  QVBoxLayout* buttons = new QVBoxLayout();
  buttons->setSpacing(0);
  buttons->addLayout(Centred(btnWelcome));
  buttons->addItem(Gap(10, QSizePolicy::Fixed));
  buttons->addLayout(Centred(btnCancle));
  verticalLayout_9->addLayout(buttons);
  verticalLayout_9->addItem(Gap(21, QSizePolicy::Expanding));

  verticalLayout_12->addWidget(widget_4);
  stackedWidget->addWidget(pageLogin);
  verticalLayout->addWidget(stackedWidget);
  // Runs after the widgets exist, because retranslateUi uses their pointers unchecked, and before
  // the layout is activated, so that sizes are worked out from the real texts.
  retranslateUi();
  stackedWidget->setCurrentIndex(0);
  // The strip's size before the first show, for the drag area.
  layout()->activate();
}

// The English strings are both the lookup keys and the fallback when no translation is found, so
// editing one here detaches it from its existing translations.
void AccountWelcomePageWidget::retranslateUi() {
  const char* ctx = "AccountWelcomePageWidget";
  setWindowTitle(QZWindowTitle(QCoreApplication::translate(ctx, "Log In")));
  btnExit->setText(QString());
  label_5->setText(QCoreApplication::translate(ctx, "Welcome to Orvex VMS"));
  label_6->setText(QCoreApplication::translate(
      ctx,
      "Orvex VMS PC Client helps you to view live video, play recordings, and manage devices.\n\n"
      "Log in with your Korvat ID (Email) to remotely control and manage your devices."));
  btnWelcome->setText(QCoreApplication::translate(ctx, "Log In"));
  btnCancle->setText(QCoreApplication::translate(ctx, "Not Now"));
}

// Takes only the strip's size and anchors it at the dialog's origin. The result is a snapshot: it
// follows a later change of the strip only when this is called again.
void AccountWelcomePageWidget::updateDragArea() {
  dragRect = QRect(0, 0, titleWidget->width(), titleWidget->height());
}

void AccountWelcomePageWidget::slotBtnExit() { done(0); }

// The signal goes out before done, so directly connected receivers run while the dialog has not
// yet ended.
void AccountWelcomePageWidget::slotLoginNow() {
  emit signalLoginNow();
  done(1);
}

// The strip is a plain widget that ignores presses, so they reach the dialog with the position
// already in dialog coordinates, the ones dragRect uses.
void AccountWelcomePageWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && dragRect.contains(e->pos())) {
    dragging = true;
    pressPos = e->globalPos();
    // The frame's corner is stored because move() on a window also counts from the frame; mixing
    // in geometry() could make a framed window jump.
    windowPos = frameGeometry().topLeft();
  }
}

void AccountWelcomePageWidget::mouseMoveEvent(QMouseEvent* e) {
  // Works from the press point, not the last move, so rounding cannot pile up. With the window at
  // (400, 290) and a press at (500, 300), a pointer at (520, 310) puts the window at (420, 300).
  // Global positions are needed because local ones shift as the window moves.
  if (dragging) move(windowPos + e->globalPos() - pressPos);
}

void AccountWelcomePageWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging = false;
}

void AccountWelcomePageWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QZBaseDialog::changeEvent(e);
}
