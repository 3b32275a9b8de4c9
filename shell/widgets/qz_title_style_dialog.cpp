/*
 * Builds the frame's bars in code and passes user input to the current page as numbers. A button
 * or key calls a virtual slot, the slot emits signalSimulateClick, the page answers with
 * signalSimulateDone, and slotSimulateDone closes the dialog; with no page set, these codes leave
 * the dialog open. setupUi has to run before other methods touch the widgets, whose pointers start
 * null. Texts pass through retranslateUi at construction and again at a language change, and
 * resizeEvent places the title bar's children by hand.
 */
#include "shell/widgets/qz_title_style_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWindow>

#include "shell/widgets/qz_widget_utils.h"
#include "shell/dialogs/qz_progress_dialog.h"
#include "shell/widgets/qz_title_abstract_widget.h"
#include "shell/startup/shell_resources.h"

namespace {

const char* const kReturnStyle =
    "QPushButton{\n\tcolor: #8C8E90;\n\tbackground: transparent;\n\tfont: 15px;\n"
    "\timage: url(:/CustoviaSystem/Resources/return.png);\n\timage-position:left;\n"
    "\tpadding-left: 5px;\n\ttext-align:center;\n\tborder: 0;\n}\n"
    "QPushButton:hover{\n\tcolor: #1C1E20;\n"
    "\timage: url(:/CustoviaSystem/Resources/return_press.png);}";

// The title bar's grip reaches this far past its own width, so a press
// anywhere on a wide title strip moves the window.
constexpr int kTitleGripExtra = 1280;

// The caller must hand the item to a layout, which then owns and deletes it.
QSpacerItem* Spacer(int w, int h, QSizePolicy::Policy hp, QSizePolicy::Policy vp) {
  return new QSpacerItem(w, h, hp, vp);
}

QPushButton* ActionButton(QWidget* parent, const char* name) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumSize(97, 32);
  b->setMaximumSize(97, 32);
  b->setCursor(QCursor(Qt::PointingHandCursor));
  b->setStyleSheet(QString());
  // Enter and Return belong to the dialog (they mean OK); a focused button
  // must not take them as its own click.
  b->setAutoDefault(false);
  return b;
}

// Applies the frame's fresh text unless the caller has put its own there
// (the text then differs from the one the frame applied last).
template <typename W>
void ApplyOwnText(W* w, const QString& fresh, QString* last) {
  // On the first call both sides are empty, so the text is applied. Later, a button the caller
  // renamed no longer equals *last and keeps its name, while an untouched one gets the new
  // translation.
  if (w->text() == *last) w->setText(fresh);
  *last = fresh;
}

}  // namespace

QZTitleStyleDialog::QZTitleStyleDialog(QWidget* parent) : QZBaseDialog(parent) {
  ShellInitResources();
  setupUi();
  setFrameless();
  enableShadow();
  prepareLoading(QString::fromLatin1(QZProgressDialog::kDefaultMovie));
  // These parts are optional. A widget hidden by its own call stays hidden when the dialog is
  // shown, until its show method is used.
  btnReturn->hide();
  skipWidget->hide();
  btnSkip->hide();
  connect(btnOK, &QPushButton::clicked, this, &QZTitleStyleDialog::slotButtonOKClick);
  connect(btnClose, &QPushButton::clicked, this, &QZTitleStyleDialog::slotButtonExitClick);
  connect(btnCancel, &QPushButton::clicked, this, &QZTitleStyleDialog::slotButtonCancelClick);
  // The return button shares Cancel's slot, so the page receives code 0 from either and cannot
  // tell them apart.
  connect(btnReturn, &QPushButton::clicked, this, &QZTitleStyleDialog::slotButtonCancelClick);
}

void QZTitleStyleDialog::setupUi() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("QZTitleStyleDialog"));
  resize(356, 219);
  setStyleSheet(QStringLiteral("\nQWidget\n{\n\tfont-family: Manrope;\n}\n"));

  dialogLayout = new QVBoxLayout(this);
  dialogLayout->setObjectName(QStringLiteral("dialogLayout"));
  dialogLayout->setSpacing(0);
  dialogLayout->setContentsMargins(0, 0, 0, 0);
  dialogLayout->addItem(Spacer(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));

  titleWidget = new QWidget(this);
  titleWidget->setObjectName(QStringLiteral("titleWidget"));
  titleWidget->setMinimumSize(0, 50);
  titleWidget->setMaximumSize(16777215, 1000);
  titleWidget->setStyleSheet(QString());
  // titleWidget has no layout: its children's geometry here is only a start, and resizeEvent moves
  // them whenever the dialog's size changes.
  btnReturn = new QPushButton(titleWidget);
  btnReturn->setObjectName(QStringLiteral("btnReturn"));
  btnReturn->setGeometry(0, 13, 70, 32);
  btnReturn->setMinimumSize(70, 32);
  btnReturn->setMaximumSize(100, 16777215);
  btnReturn->setStyleSheet(QString::fromLatin1(kReturnStyle));
  labelTitle = new QLabel(titleWidget);
  labelTitle->setObjectName(QStringLiteral("labelTitle"));
  labelTitle->setGeometry(0, 0, 160, 51);
  labelTitle->setStyleSheet(QStringLiteral("padding-left:24px;"));
  labelTitle->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
  labelTitle->setMargin(0);
  btnClose = new QPushButton(titleWidget);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(320, 10, 24, 24);
  btnClose->setMinimumSize(24, 24);
  btnClose->setMaximumSize(24, 24);
  btnClose->setStyleSheet(QString());
  // These two buttons are not made by ActionButton, so they need the same setting to leave Enter
  // and Return to keyPressEvent.
  btnClose->setAutoDefault(false);
  btnReturn->setAutoDefault(false);
  dialogLayout->addWidget(titleWidget);
  dialogLayout->addItem(Spacer(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));

  actionWidget = new QWidget(this);
  actionWidget->setObjectName(QStringLiteral("actionWidget"));
  actionWidget->setMinimumSize(0, 80);
  actionWidget->setMaximumSize(16777215, 80);
  actionWidget->setStyleSheet(QString());
  horizontalLayout_2 = new QHBoxLayout(actionWidget);
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  horizontalLayout_2->addItem(Spacer(24, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  btnOK = ActionButton(actionWidget, "btnOK");
  horizontalLayout_2->addWidget(btnOK);
  horizontalLayout_2->addItem(Spacer(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  btnCancel = ActionButton(actionWidget, "btnCancel");
  horizontalLayout_2->addWidget(btnCancel);
  // The stretch after the buttons holds OK and Cancel at the left; in the skip bar it comes first
  // and pushes the button right.
  horizontalLayout_2->addItem(Spacer(123, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  dialogLayout->addWidget(actionWidget);
  dialogLayout->addItem(Spacer(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));

  skipWidget = new QWidget(this);
  skipWidget->setObjectName(QStringLiteral("skipWidget"));
  skipWidget->setMinimumSize(0, 80);
  skipWidget->setMaximumSize(16777215, 80);
  skipWidget->setStyleSheet(QString());
  horizontalLayout = new QHBoxLayout(skipWidget);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  horizontalLayout->addItem(Spacer(126, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnSkip = ActionButton(skipWidget, "btnSkip");
  horizontalLayout->addWidget(btnSkip);
  horizontalLayout->addItem(Spacer(24, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  dialogLayout->addWidget(skipWidget);

  // The stacking order matters within the title bar: resizeEvent stretches the label over the
  // whole bar, so both buttons must lie above it to stay visible and receive clicks.
  labelTitle->raise();
  btnReturn->raise();
  btnClose->raise();
  actionWidget->raise();
  titleWidget->raise();
  skipWidget->raise();
  retranslateUi();
  QMetaObject::connectSlotsByName(this);
}

void QZTitleStyleDialog::retranslateUi() {
  const char* ctx = "QZTitleStyleDialog";
  QString title = QZWindowTitle(QString());
  // An empty caption makes the frame's own window title the bare product name. It replaces the
  // current title only if that is still the one stored last time.
  if (windowTitle() == ownWindowTitle) setWindowTitle(title);
  ownWindowTitle = title;
  ApplyOwnText(btnReturn, QCoreApplication::translate(ctx, "返回"), &ownReturn);
  ApplyOwnText(labelTitle, QCoreApplication::translate(ctx, "System Settings"), &ownTitle);
  ApplyOwnText(btnOK, QCoreApplication::translate(ctx, "确定"), &ownOk);
  ApplyOwnText(btnCancel, QCoreApplication::translate(ctx, "取消"), &ownCancel);
  ApplyOwnText(btnSkip, QCoreApplication::translate(ctx, "跳过"), &ownSkip);
}

void QZTitleStyleDialog::setContentWidget(QZTitleAbstractWidget* page) {
  // The old page is cut off in both directions, so it can neither receive codes nor close the
  // dialog. This also keeps a page that is set twice from being connected twice. A page hidden
  // here stays hidden when it is set again, until showContentWidget.
  if (content) {
    disconnect(content, &QZTitleAbstractWidget::signalSimulateDone, this,
               &QZTitleStyleDialog::slotSimulateDone);
    disconnect(this, &QZTitleStyleDialog::signalSimulateClick, content,
               &QZTitleAbstractWidget::slotSimulateClick);
    dialogLayout->removeWidget(content);
    content->hide();
  }
  content = page;
  if (!page) return;
  page->setTitleDialog(this);
  // Index 3 counts the spacers too: spacer 0, title bar 1, spacer 2, then the page, which pushes
  // the action bar down. Adding or removing an item above it in setupUi changes this number.
  dialogLayout->insertWidget(3, page, 0);
  dialogLayout->setContentsMargins(0, 0, 0, 0);
  // adjustSize asks sizeHint, which answers with the page's current size, so content must already
  // be assigned. A page resized to 600 by 400 beforehand makes that the requested size.
  adjustSize();
  connect(page, &QZTitleAbstractWidget::signalSimulateDone, this,
          &QZTitleStyleDialog::slotSimulateDone);
  connect(this, &QZTitleStyleDialog::signalSimulateClick, page,
          &QZTitleAbstractWidget::slotSimulateClick);
}

QSize QZTitleStyleDialog::sizeHint() const {
  return content ? content->size() : QDialog::sizeHint();
}

// Besides ending exec, done() emits accepted for 1 and rejected for 0; code 2 brings only
// finished.
void QZTitleStyleDialog::slotSimulateDone(int iCode) { done(iCode); }
// With a default page, OK travels as 1 through slotSimulateClick, onSimulateClick and
// signalSimulateDone to done(1). A page that overrides onSimulateClick can hold the code back and
// keep the dialog open.
void QZTitleStyleDialog::slotButtonOKClick() { emit signalSimulateClick(QZTitleAbstractWidget::kOk); }
void QZTitleStyleDialog::slotButtonExitClick() { emit signalSimulateClick(QZTitleAbstractWidget::kExit); }
void QZTitleStyleDialog::slotButtonCancelClick() {
  emit signalSimulateClick(QZTitleAbstractWidget::kCancel);
}

void QZTitleStyleDialog::setTitleText(const QString& text) { labelTitle->setText(text); }

void QZTitleStyleDialog::setButtonsVisible(bool ok, bool cancel) {
  btnOK->setVisible(ok);
  btnCancel->setVisible(cancel);
  // Hiding the bar as well gives its 80 pixels back to the layout. Hiding OK also turns off Enter
  // and Return, since keyPressEvent checks that button's visibility.
  actionWidget->setVisible(ok || cancel);
}

void QZTitleStyleDialog::setCloseButtonVisible(bool visible) { btnClose->setVisible(visible); }
void QZTitleStyleDialog::setReturnButtonVisible(bool visible) { btnReturn->setVisible(visible); }
// The title, close and return buttons vanish with the bar, but Escape still sends the exit code.
void QZTitleStyleDialog::setTitleBarVisible(bool visible) { titleWidget->setVisible(visible); }
void QZTitleStyleDialog::showTitleBar() { titleWidget->show(); }
void QZTitleStyleDialog::hideTitleBar() { titleWidget->hide(); }

void QZTitleStyleDialog::showSkipButton() {
  // The constructor hid the bar and the button separately, and showing a parent does not reveal a
  // child hidden by its own call, so both are shown.
  skipWidget->show();
  btnSkip->show();
}

void QZTitleStyleDialog::hideSkipButton() {
  skipWidget->hide();
  btnSkip->hide();
}

void QZTitleStyleDialog::setButtonTexts(const QString& ok, const QString& cancel) {
  btnOK->setText(ok);
  btnCancel->setText(cancel);
}

void QZTitleStyleDialog::setOkButtonText(const QString& text) { btnOK->setText(text); }
void QZTitleStyleDialog::setReturnButtonText(const QString& text) { btnReturn->setText(text); }
void QZTitleStyleDialog::setSkipButtonText(const QString& text) { btnSkip->setText(text); }

void QZTitleStyleDialog::setButtonStyleSheets(const QString& ok, const QString& cancel) {
  if (!ok.isEmpty()) btnOK->setStyleSheet(ok);
  if (!cancel.isEmpty()) btnCancel->setStyleSheet(cancel);
}

void QZTitleStyleDialog::setCloseButtonStyle(const QString& style, const QSize& size) {
  btnClose->setStyleSheet(style);
  btnClose->setFixedSize(size);
}

void QZTitleStyleDialog::setReturnButtonStyleSheet(const QString& style) {
  btnReturn->setStyleSheet(style);
}

void QZTitleStyleDialog::setTitleStyleSheet(const QString& style) {
  titleWidget->setStyleSheet(style);
  // This replaces the label's 24 pixel left padding from setupUi; a new style must bring its own
  // inset.
  labelTitle->setStyleSheet(style);
}

void QZTitleStyleDialog::showContentWidget() {
  if (content) content->show();
}

bool QZTitleStyleDialog::startTitleMove() {
  QWindow* window = windowHandle();
  // The window handle is null until the native window exists, so a call before that returns false.
  return window && window->startSystemMove();
}

void QZTitleStyleDialog::mousePressEvent(QMouseEvent* e) {
  // The grip is measured from the dialog's corner and relies on the layout keeping the title bar
  // at the top without a margin. With a bar of 356 by 50 it spans 1636 by 50: a left press at y 30
  // starts a move, one at y 60 does not.
  QRect grip(0, 0, titleWidget->width() + kTitleGripExtra, titleWidget->height());
  if (e->button() == Qt::LeftButton && grip.contains(e->pos())) {
    startTitleMove();
    e->ignore();
  }
  QZBaseDialog::mousePressEvent(e);
}

void QZTitleStyleDialog::keyPressEvent(QKeyEvent* e) {
  // No key reaches QDialog's handling: the dialog never accepts or rejects
  // itself by key, the content page decides.
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // isVisibleTo looks at OK and its parents up to the dialog, so a hidden action bar disables
      // the key just as a hidden button does.
      if (btnOK->isVisibleTo(this)) slotButtonOKClick();
      break;
    case Qt::Key_Escape:
      slotButtonExitClick();
      break;
    default:
      break;
  }
}

void QZTitleStyleDialog::resizeEvent(QResizeEvent* e) {
  QZBaseDialog::resizeEvent(e);
  int h = titleWidget->height();
  labelTitle->move(0, 0);
  // The label fills the bar and the buttons are centred in its height. For a bar of 356 by 50, the
  // 32 high return button gets y 9 and the 24 pixel close button lands at 324, 13.
  labelTitle->setFixedSize(titleWidget->size());
  btnReturn->move(8, (h - btnReturn->height()) / 2);
  btnClose->move(titleWidget->width() - btnClose->width() - 8, (h - btnClose->height()) / 2);
}

void QZTitleStyleDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  // The base handling keeps fonts, styles and layouts current (a language
  // change also brings the interface font of the new language).
  QZBaseDialog::changeEvent(e);
}
