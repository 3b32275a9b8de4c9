/*
 * Builds one form for both outcomes of a download and switches its look and the meaning of its
 * buttons by a stored result code. setResult() keeps the code, restyles icon and buttons and shows
 * the caller's text; the click slots later read the same code to decide what a click does.
 * Installing and retrying are only signalled, so the work is left to whoever connected to the
 * page. A language change sets the form's own texts again but keeps the text of the outcome.
 */
#include "shell/update/setting_newest_version_download_finished_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "shell/startup/ipc_string_constant.h"

namespace {

// The context under which translate() looks up the form's own texts. If it does not match the
// translation files, the English source texts are shown.
const char kFinishedContext[] = "SettingNewestVersionDownloadFinishedWidget";
const char kErrorIcon[] = ":/CustoviaSystem/Resources/error_max.png";

// Marks the main action: Install after a success, Retry after a failure. The outlined style goes
// to Cancel.
const char kFilledStyle[] =
    "QPushButton{     border: none;     color: #ffffff;     letter-spacing: 0;    background-color: #00a870;     "
    "font: 13px;     text-align: center;    border-radius: 3px; }     QPushButton:hover{     background-color: "
    "#14d188; }";
const char kOutlinedStyle[] =
    "QPushButton{     border-radius: 3px;     border: 1px solid #00a870;     min-width:110px;    max-width:110px;    "
    "color:#00a870;    background-color: #272727;     font: 13px; }     QPushButton:hover,QPushButton:pressed{     "
    "background-color: #272727;    color: #14d188}";
// Draws the icon through the style sheet, while the error icon is a pixmap. Both can be set on one
// label, so setResult() clears one when it sets the other.
const char kSuccessIconStyle[] = "QLabel{    image:url(:/CustoviaSystem/Resources/versioncheck_success.png); }";

}  // namespace

// setupUi() must come first, since the other steps use the widgets it creates. The buttons are
// connected once; their slots look at the result at each click, so setResult() need not reconnect
// anything.
SettingNewestVersionDownloadFinishedWidget::SettingNewestVersionDownloadFinishedWidget() {
  setupUi();
  retranslateUi();
  connect(btnDownloadResultLeftButton, &QPushButton::clicked, this,
          &SettingNewestVersionDownloadFinishedWidget::slotDownloadLeftButtonClicked);
  connect(btnDownloadResultRightButton, &QPushButton::clicked, this,
          &SettingNewestVersionDownloadFinishedWidget::slotDownloadRightButtonClicked);
}

void SettingNewestVersionDownloadFinishedWidget::setupUi() {
  setObjectName(QStringLiteral("SettingNewestVersionDownloadFinishedWidget"));
  setFixedSize(460, 156);
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(30, 30, 30, 30);
  QHBoxLayout* row = new QHBoxLayout();
  row->setSpacing(5);
  pDownloadResultHintIcon = new QLabel(this);
  pDownloadResultHintIcon->setObjectName(QStringLiteral("pDownloadResultHintIcon"));
  pDownloadResultHintIcon->setFixedSize(20, 20);
  pDownloadResultHintIcon->setScaledContents(true);
  pDownloadResultHintIcon->setPixmap(QPixmap(QString::fromLatin1(kErrorIcon)));
  row->addWidget(pDownloadResultHintIcon);
  pDownloadResultHintLabel = new QLabel(this);
  pDownloadResultHintLabel->setObjectName(QStringLiteral("pDownloadResultHintLabel"));
  pDownloadResultHintLabel->setStyleSheet(QStringLiteral("font-size:14px;"));
  pDownloadResultHintLabel->setWordWrap(false);
  // The engine's failure text may quote what a server sent: plain text.
  pDownloadResultHintLabel->setTextFormat(Qt::PlainText);
  row->addWidget(pDownloadResultHintLabel);
  row->addStretch(1);
  verticalLayout->addLayout(row);
  // Takes up the spare height and so keeps the buttons at the bottom.
  verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
  // The first row already belongs to verticalLayout, so the variable can be reused for the second.
  row = new QHBoxLayout();
  row->setSpacing(10);
  btnDownloadResultRightButton = new QPushButton(this);
  btnDownloadResultRightButton->setObjectName(QStringLiteral("btnDownloadResultRightButton"));
  btnDownloadResultRightButton->setMinimumSize(100, 32);
  // Added before the "left" button, so in a left-to-right layout the "right" button stands on the
  // left.
  row->addWidget(btnDownloadResultRightButton);
  btnDownloadResultLeftButton = new QPushButton(this);
  btnDownloadResultLeftButton->setObjectName(QStringLiteral("btnDownloadResultLeftButton"));
  btnDownloadResultLeftButton->setMinimumSize(100, 32);
  btnDownloadResultLeftButton->setMaximumSize(300, 32);
  row->addWidget(btnDownloadResultLeftButton);
  row->addStretch(1);
  verticalLayout->addLayout(row);
}

// Sets the general texts first and lets applyButtonTexts() replace them once a result is known.
// The hint label is overwritten too, which is why changeEvent() saves its text.
void SettingNewestVersionDownloadFinishedWidget::retranslateUi() {
  pDownloadResultHintLabel->setText(QCoreApplication::translate(kFinishedContext, "New version software downloaded."));
  btnDownloadResultRightButton->setText(QCoreApplication::translate(kFinishedContext, "Install"));
  btnDownloadResultLeftButton->setText(QCoreApplication::translate(kFinishedContext, "Retry"));
  if (resultSet) applyButtonTexts();
}

void SettingNewestVersionDownloadFinishedWidget::applyButtonTexts() {
  // The left button is hidden after a success, so only the right one needs a text.
  if (result == 0) {
    btnDownloadResultRightButton->setText(IPCStringConstant::tr("IPCAPP_VERSION_ACTION_INSTALL"));
  } else {
    btnDownloadResultLeftButton->setText(IPCStringConstant::tr("IPCAPP_VERSION_ACTION_RETRY"));
    btnDownloadResultRightButton->setText(IPCStringConstant::tr("IPCAPP_VERSION_ACTION_CANCLE"));
  }
}

// May be called again with another outcome: each branch sets icon, visibility and styles in full.
// Code 0 leaves a single filled Install button; code 7, like any other nonzero value, shows a
// filled Retry and an outlined Cancel.
void SettingNewestVersionDownloadFinishedWidget::setResult(int code, const QString& text) {
  result = code;
  resultSet = true;
  if (code == 0) {
    pDownloadResultHintIcon->setPixmap(QPixmap());
    pDownloadResultHintIcon->setStyleSheet(QString::fromLatin1(kSuccessIconStyle));
    btnDownloadResultLeftButton->hide();
    btnDownloadResultRightButton->show();
    btnDownloadResultRightButton->setStyleSheet(QString::fromLatin1(kFilledStyle));
  } else {
    pDownloadResultHintIcon->setStyleSheet(QString());
    pDownloadResultHintIcon->setPixmap(QPixmap(QString::fromLatin1(kErrorIcon)));
    btnDownloadResultLeftButton->show();
    btnDownloadResultLeftButton->setStyleSheet(QString::fromLatin1(kFilledStyle));
    btnDownloadResultRightButton->show();
    btnDownloadResultRightButton->setStyleSheet(QString::fromLatin1(kOutlinedStyle));
  }
  // Needs result and resultSet as stored above, since it picks the texts by them.
  applyButtonTexts();
  pDownloadResultHintLabel->setText(text);
}

void SettingNewestVersionDownloadFinishedWidget::slotDownloadLeftButtonClicked() {
  // The slot is public and can be called while the button is hidden; after a success it does
  // nothing.
  if (result != 0) emit signalDownloadNewestVersion();
}

void SettingNewestVersionDownloadFinishedWidget::slotDownloadRightButtonClicked() {
  if (result == 0) {
    emit signalNewestVersionInstall();
  } else {
    // Cancel ends the page with kExit, which ShowDownloadFinishedWidget() turns into closing the
    // tool when the update is forced.
    onSimulateClick(kExit);
  }
}

void SettingNewestVersionDownloadFinishedWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    // Taken before retranslateUi() puts the general success text into the label; without it a
    // failure message would be lost.
    QString text = pDownloadResultHintLabel->text();
    retranslateUi();
    // The outcome's text is the caller's; only the form's own text changes.
    if (resultSet) pDownloadResultHintLabel->setText(text);
  }
  QZTitleAbstractWidget::changeEvent(e);
}
