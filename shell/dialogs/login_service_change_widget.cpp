/*
 * Builds a frameless drop-down of three push buttons in one column and turns a click on one into a
 * numbered signal followed by close(). The constructor creates the widgets in setupUi() before it
 * connects them, so the setters can rely on the button pointers. The text setters cut a text to
 * the room known at the moment of the call, so the menu width and the first entry's margin have to
 * be set before the texts. showEvent() activates the window, and event() waits for the matching
 * loss of activation to close it and tell the owner.
 */
#include "shell/dialogs/login_service_change_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QShowEvent>
#include <QFontMetrics>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/widgets/qz_widget_utils.h"
#include "shell/startup/shell_resources.h"

namespace {

// Set on mainLayout, but the plain QWidget selector also reaches the buttons inside it; their own
// sheets win where both set a property.
const char kBackgroundStyle[] =
    "QWidget\n{\n    background: #202222;\n    border:none;\n    box-shadow: 0px 12px 14px 0px "
    "rgba(4,29,69,0.54);\n    border-radius: 3px;\n}";

// A single arg() fills both %1 marks, so the normal and hover rules share one image. The text
// starts 178 - 136 = 42 px from the button's left edge. The image is centred in a box widened by
// 136 px to the left: for a 176 px button that is 312 / 2 - 136 = 20 px from the edge, and it
// moves right by half of any extra width.
QString EntryStyle(const char* image) {
  return QStringLiteral(
             "QPushButton{border:none;margin-left:-136px;color:rgba(255,255,255,0.80);"
             "background-image:url(%1);background-position:center;background-repeat:no-repeat;"
             "background-origin:padding;padding-left:178px;text-align:left;font-size:14px;}"
             "QPushButton:hover{background-color:#00a870;background-image:url(%1);"
             "background-position:center;background-repeat:no-repeat;background-origin:padding;"
             "color:#00778c;}")
      .arg(QString::fromLatin1(image));
}

QPushButton* Entry(QWidget* parent, const char* name, int icon) {
  QPushButton* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumSize(178, 36);
  b->setMaximumSize(2000, 400);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(icon, icon));
  return b;
}

}  // namespace

LoginServiceChangeWidget::LoginServiceChangeWidget(QWidget* parent) : QDialog(parent) {
  // Comes before setupUi(), whose style sheets name images by ":/" paths; those resolve only once
  // the resources are registered.
  ShellInitResources();
  setupUi();
  setAttribute(Qt::WA_TranslucentBackground);
  // As a Qt::Window and not a Qt::Popup, the menu is not closed by Qt on a click elsewhere;
  // event() does that on deactivation.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  connect(btnCloudService, &QPushButton::clicked, this, &LoginServiceChangeWidget::slotFirstButtonClicked);
  connect(btnLocalService, &QPushButton::clicked, this, &LoginServiceChangeWidget::slotSecondButtonClicked);
  connect(btnUserGuide, &QPushButton::clicked, this, &LoginServiceChangeWidget::slotThirdButtonClicked);
}

void LoginServiceChangeWidget::setupUi() {
  setObjectName(QStringLiteral("LoginServiceChangeWidget"));
  resize(178, 124);
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout = new QWidget(this);
  mainLayout->setObjectName(QStringLiteral("mainLayout"));
  mainLayout->setMinimumWidth(178);
  mainLayout->setStyleSheet(QString::fromLatin1(kBackgroundStyle));
  verticalLayout_2 = new QVBoxLayout(mainLayout);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(0);
  // Three entries at their 36 px minimum and these margins give 8 + 3 * 36 + 8 = 124, the height
  // set above.
  verticalLayout_2->setContentsMargins(1, 8, 1, 8);
  btnCloudService = Entry(mainLayout, "btnCloudService", 16);
  btnUserGuide = Entry(mainLayout, "btnUserGuide", 16);
  btnLocalService = Entry(mainLayout, "btnLocalService", 18);
  btnLocalService->setFont(QFont());
  const QString cloud = EntryStyle(":/CustoviaSystem/Resources/Orvex_VMS/cloudLogo.svg");
  btnCloudService->setStyleSheet(cloud);
  btnUserGuide->setStyleSheet(cloud);
  btnLocalService->setStyleSheet(EntryStyle(":/CustoviaSystem/Resources/Orvex_VMS/localLogo.svg"));
  verticalLayout_2->addWidget(btnCloudService);
  verticalLayout_2->addWidget(btnUserGuide);
  verticalLayout_2->addWidget(btnLocalService);
  verticalLayout->addWidget(mainLayout);
  retranslateUi();
}

void LoginServiceChangeWidget::retranslateUi() {
  // The entries' texts come from the owner through the setters, so after a language change the
  // owner has to set them again.
  setWindowTitle(QZWindowTitle(QString()));
}

// The cut is made once, with the button's present font; a later change of width or font does not
// redo it.
void LoginServiceChangeWidget::setElidedText(QPushButton* button, const QString& text, int room) {
  button->setText(QFontMetrics(button->font()).elidedText(text, Qt::ElideRight, room));
  button->setToolTip(text);
}

void LoginServiceChangeWidget::setFirstButtonText(const QString& text) {
  // With the default width of 180 and no margin the text gets 180 - 0 - 35 = 145 px; a margin of
  // 20 leaves 125.
  setElidedText(btnCloudService, text, width_ - firstTextMargin - 35);
}
void LoginServiceChangeWidget::setSecondButtonText(const QString& text) {
  setElidedText(btnLocalService, text, width_ - 35);
}
void LoginServiceChangeWidget::setThirdButtonText(const QString& text) {
  setElidedText(btnUserGuide, text, width_ - 35);
}

// These replace the whole sheet from setupUi(), image and hover rule included, so the caller
// passes a complete one.
void LoginServiceChangeWidget::setFirstButtonStyleSheet(const QString& sheet) { btnCloudService->setStyleSheet(sheet); }
void LoginServiceChangeWidget::setSecondButtonStyleSheet(const QString& sheet) { btnLocalService->setStyleSheet(sheet); }
void LoginServiceChangeWidget::setThirdButtonStyleSheet(const QString& sheet) { btnUserGuide->setStyleSheet(sheet); }
void LoginServiceChangeWidget::setBackgroundStyleSheet(const QString& sheet) { mainLayout->setStyleSheet(sheet); }

void LoginServiceChangeWidget::setMenuWidth(int width) {
  setFixedWidth(width);
  // Kept for the text setters, which measure against this value and not against the widget's real
  // width.
  width_ = width;
}

void LoginServiceChangeWidget::setMenuHeight(int height) { setFixedHeight(height); }

void LoginServiceChangeWidget::hideThirdButton() {
  btnUserGuide->hide();
  // Two entries need 8 + 2 * 36 + 8 = 88 px, so 90 leaves 2 to spare. The height stays fixed until
  // another setter changes it.
  setFixedHeight(90);
}

void LoginServiceChangeWidget::showSecondButtonOnly() {
  btnCloudService->hide();
  btnUserGuide->hide();
  // One entry needs 8 + 36 + 8 = 52 px, again with 2 to spare.
  setFixedHeight(54);
}

// The receiver runs while the menu still shows; it closes afterwards.
void LoginServiceChangeWidget::slotFirstButtonClicked() {
  emit signalButtonClicked(0);
  close();
}
void LoginServiceChangeWidget::slotSecondButtonClicked() {
  emit signalButtonClicked(1);
  close();
}
void LoginServiceChangeWidget::slotThirdButtonClicked() {
  emit signalButtonClicked(2);
  close();
}

bool LoginServiceChangeWidget::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) {
    // Closed first, so a receiver of signalHideWidget() finds the menu already hidden. The signal
    // does not depend on whether the menu was still open.
    close();
    emit signalHideWidget();
  }
  return QDialog::event(e);
}

// Opened again after its owner came to the front, the menu would stay below
// it where no window manager stacks a newly shown window on top (a bare X
// server), and without activation it would never close on Escape or on a
// click elsewhere, leaving its button checked: it raises and activates
// itself each time it shows.
void LoginServiceChangeWidget::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  raise();
  activateWindow();
}

void LoginServiceChangeWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QDialog::changeEvent(e);
}
