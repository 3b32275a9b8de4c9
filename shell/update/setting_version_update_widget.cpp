/*
 * Presents a found version and turns the user's choice into signals. The constructor builds the
 * widgets, copies the newest-version record into forced, newVersionName and the notes box, asks
 * once whether an installer is already there, and then has retranslateUi set the texts. applyState
 * derives the button captions from that stored state, so a language change can repeat it without
 * reading the record again. The left button looks for the installer afresh and asks for an install
 * or an upgrade; the right button and a simulated exit both end in signalSimulateDone(kExit).
 */
#include "shell/update/setting_version_update_widget.h"

#include <string.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

#include "engine/context/ipc_app_context.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/update/setting_version_check_widget.h"
#include "shell/startup/shell_globals_qt.h"

namespace {

// The translation context of the fixed texts in retranslateUi; the captions and version lines in
// applyState come from IPCStringConstant instead.
const char kUpdateContext[] = "SettingVersionUpdateWidget";

// Takes the array by reference, so N is the field's real size and a plain pointer does not
// compile. At most N bytes are read, even when the field has no terminator, and the QString holds
// its own copy of them.
template <size_t N>
QString VersionFieldText(const char (&field)[N]) {
  return QString::fromUtf8(field, static_cast<int>(strnlen(field, N)));
}

// The object name is set along with the style, so that style sheets and findChild can address the
// label. The parent owns the label.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& style) {
  QLabel* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setStyleSheet(style);
  return label;
}

}  // namespace

// The order matters: setupUi makes the widgets that the rest fills, and retranslateUi comes last
// because applyState reads forced, downloaded and newVersionName.
SettingVersionUpdateWidget::SettingVersionUpdateWidget() {
  setupUi();
  connect(btnVersionUpdateLeft, &QPushButton::clicked, this,
          &SettingVersionUpdateWidget::slotVersionUpdateLeftButtonClick);
  connect(btnVersionUpdateRight, &QPushButton::clicked, this,
          &SettingVersionUpdateWidget::slotVersionUpdateRightButtonClick);
  // Without a context the page still opens: forced stays false, and the version name and the notes
  // are empty.
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  QString name, notes;
  if (context != nullptr) {
    QZWNewestVersionInfo_s newest{};
    context->GetNewestVersionInfo(&newest);  // a copy: the executor may write the block meanwhile
    const QZWNewestVersionInfo_s* info = &newest;
    forced = info->fwType == QZW_FW_TYPE_FORCED;
    // Both texts are copied out here because the record is a local that ends with this block.
    name = VersionFieldText(info->versionName);
    notes = VersionFieldText(info->releaseLog);
  }
  // The notes come from the cloud: plain text, never markup that could
  // load resources or fake the dialog.
  pVersionInfoTextEdit->setAcceptRichText(false);
  pVersionInfoTextEdit->setPlainText(notes);
  newVersionName = name;
  // The answer is kept for the captions and the downloaded hint. A click on the left button does
  // not rely on it and asks again.
  downloaded = ShellGlobals::findDownloadedInstaller(nullptr);
  btnVersionUpdateLeft->show();
  btnVersionUpdateRight->show();
  pNewestVersionDownloadedIcon->setVisible(downloaded);
  pNewestVersionDownloadedLabel->setVisible(downloaded);
  retranslateUi();
}

void SettingVersionUpdateWidget::setupUi() {
  setObjectName(QStringLiteral("SettingVersionUpdateWidget"));
  resize(460, 353);
  setMinimumSize(460, 310);
  setMaximumSize(460, 414);
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(6);
  // The side margins and the 400 wide strip give the page's width: 30 + 400 + 30 = 460.
  verticalLayout->setContentsMargins(30, 14, 30, 14);
  // From its first activation on, the layout holds the page at its size hint, in place of the
  // sizes set above; the page then follows its content and cannot be resized by hand.
  verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

  QHBoxLayout* row = new QHBoxLayout();
  stNewVersionImage = NewLabel(this, "stNewVersionImage", QString());
  stNewVersionImage->setFixedSize(32, 32);
  stNewVersionImage->setPixmap(QPixmap(QStringLiteral(":/CustoviaSystem/Resources/versioncheck_upgrade.png")));
  row->addWidget(stNewVersionImage);
  pNewVersionHintLabel = NewLabel(this, "pNewVersionHintLabel", QStringLiteral("color: #ffffff; font-size:24px;"));
  row->addWidget(pNewVersionHintLabel);
  row->addStretch(1);
  verticalLayout->addLayout(row);

  row = new QHBoxLayout();
  row->setSpacing(0);
  pCurrentVersionLabel = NewLabel(this, "pCurrentVersionLabel", QStringLiteral("font-size:12px;"));
  row->addWidget(pCurrentVersionLabel);
  row->addItem(new QSpacerItem(13, 16, QSizePolicy::Fixed, QSizePolicy::Minimum));
  pNewVersionGuideImage = NewLabel(this, "pNewVersionGuideImage",
                                   QStringLiteral("image: url(:/CustoviaSystem/Resources/arrow_newversion .png);"));
  pNewVersionGuideImage->setFixedSize(16, 16);
  row->addWidget(pNewVersionGuideImage);
  row->addItem(new QSpacerItem(13, 16, QSizePolicy::Fixed, QSizePolicy::Minimum));
  pNewVersionLabel = NewLabel(this, "pNewVersionLabel", QStringLiteral("font-size:12px;"));
  // The version name is the cloud's text: never read as markup.
  pNewVersionLabel->setTextFormat(Qt::PlainText);
  row->addWidget(pNewVersionLabel);
  row->addStretch(1);
  verticalLayout->addLayout(row);

  pRightsLabel = NewLabel(this, "pRightsLabel", QStringLiteral("font-size:12px; color: rgba(255, 255, 255, 0.8);"));
  verticalLayout->addWidget(pRightsLabel);

  pVersionInfoLabel = NewLabel(this, "pVersionInfoLabel", QStringLiteral("font-size:12px;"));
  pVersionInfoLabel->setMaximumSize(400, 18);
  verticalLayout->addWidget(pVersionInfoLabel);

  pVersionInfoTextEdit = new QTextEdit(this);
  pVersionInfoTextEdit->setObjectName(QStringLiteral("pVersionInfoTextEdit"));
  pVersionInfoTextEdit->setMinimumSize(400, 86);
  pVersionInfoTextEdit->setMaximumSize(400, 240);
  QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  policy.setVerticalStretch(2);
  pVersionInfoTextEdit->setSizePolicy(policy);
  pVersionInfoTextEdit->setReadOnly(true);
  // Must follow setReadOnly, which sets the interaction flags itself and would turn selection by
  // mouse back on. Long notes can still be scrolled.
  pVersionInfoTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
  pVersionInfoTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // With no horizontal bar, the notes rely on the text box's line wrapping to stay readable within
  // the 400 width.
  pVersionInfoTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pVersionInfoTextEdit->setStyleSheet(QStringLiteral(
      "QTextEdit{ background: #272727; font-size:12px; border: 1px solid #6b7178; color: rgba(255, 255, 255, 0.8);}"
      "QScrollBar:vertical{ width: 8px; }"));
  verticalLayout->addWidget(pVersionInfoTextEdit, 2);

  // A widget of fixed size holds the hint and the buttons, so this line keeps its 32 height
  // whether or not the downloaded hint is visible.
  QWidget* strip = new QWidget(this);
  strip->setFixedSize(400, 32);
  row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  pNewestVersionDownloadedIcon = NewLabel(this, "pNewestVersionDownloadedIcon", QString());
  pNewestVersionDownloadedIcon->setFixedSize(24, 24);
  pNewestVersionDownloadedIcon->setPixmap(
      QPixmap(QStringLiteral(":/CustoviaSystem/Resources/versioncheck_success.png")));
  row->addWidget(pNewestVersionDownloadedIcon);
  pNewestVersionDownloadedLabel = NewLabel(this, "pNewestVersionDownloadedLabel", QStringLiteral("font-size:12px;"));
  // Beside the icon, the two buttons and three gaps of 6, the label gets 400 - 24 - 180 - 80 - 18
  // = 98, so a longer text has to wrap.
  pNewestVersionDownloadedLabel->setWordWrap(true);
  row->addWidget(pNewestVersionDownloadedLabel, 1);
  btnVersionUpdateLeft = new QPushButton(strip);
  btnVersionUpdateLeft->setObjectName(QStringLiteral("btnVersionUpdateLeft"));
  btnVersionUpdateLeft->setFixedSize(180, 32);
  btnVersionUpdateLeft->setCursor(Qt::PointingHandCursor);
  row->addWidget(btnVersionUpdateLeft);
  btnVersionUpdateRight = new QPushButton(strip);
  btnVersionUpdateRight->setObjectName(QStringLiteral("btnVersionUpdateRight"));
  btnVersionUpdateRight->setFixedSize(80, 32);
  btnVersionUpdateRight->setCursor(Qt::PointingHandCursor);
  row->addWidget(btnVersionUpdateRight);
  verticalLayout->addWidget(strip);
}

// Ends with applyState, so the texts that depend on state follow the new language too. The release
// notes are left as they came.
void SettingVersionUpdateWidget::retranslateUi() {
  pNewVersionHintLabel->setText(QCoreApplication::translate(kUpdateContext, "发现新版本"));
  pVersionInfoLabel->setText(QCoreApplication::translate(kUpdateContext, "更新详情"));
  pNewestVersionDownloadedLabel->setText(QCoreApplication::translate(kUpdateContext, "新版本软件下载完成"));
  pRightsLabel->setText(VersionPageRightsNotice());
  applyState();
}

// Picks each caption by its own flag. A forced update with the installer present reads install and
// exit; an optional one without it reads update now and next time.
void SettingVersionUpdateWidget::applyState() {
  pCurrentVersionLabel->setText(IPCStringConstant::tr("IPCAPP_CURRENT_VERSION_FMT").arg(VersionPageProgramVersion()));
  pNewVersionLabel->setText(IPCStringConstant::tr("IPCAPP_NEWEST_VERSION_FMT").arg(newVersionName));
  btnVersionUpdateRight->setText(
      IPCStringConstant::tr(forced ? "IPCAPP_VERSION_ACTION_EXIT" : "IPCAPP_VERSION_ACTION_NEXT_TIME"));
  btnVersionUpdateLeft->setText(
      IPCStringConstant::tr(downloaded ? "IPCAPP_VERSION_ACTION_INSTALL" : "IPCAPP_VERSION_ACTION_UPDATE_NOW"));
}

void SettingVersionUpdateWidget::slotVersionUpdateLeftButtonClick() {
  // Asked again: the file may have appeared or gone since the page opened.
  if (ShellGlobals::findDownloadedInstaller(nullptr)) {
    emit signalInstallNewestVersion();
  } else {
    emit signalUpgradeNewestVersion();
  }
}

// The same signal goes out whether the caption says exit or next time. The page does not pass on
// whether the update was forced, so a receiver that treats the two differently must know it from
// elsewhere.
void SettingVersionUpdateWidget::slotVersionUpdateRightButtonClick() { emit signalSimulateDone(kExit); }

void SettingVersionUpdateWidget::slotSimulateClick(int iCode) {
  // An exit code takes the same way out as the right button and does not reach the base class;
  // other codes are left to it.
  if (iCode == kExit) {
    emit signalSimulateDone(kExit);
    return;
  }
  QZTitleAbstractWidget::slotSimulateClick(iCode);
}

void SettingVersionUpdateWidget::changeEvent(QEvent* e) {
  // The stored state is enough to set the texts again, so the record and the installer are not
  // looked up here. The base class still gets the event.
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QZTitleAbstractWidget::changeEvent(e);
}
