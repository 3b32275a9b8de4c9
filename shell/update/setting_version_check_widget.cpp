/*
 * Runs the page that asks whether a newer version exists. A show event or a click on the button
 * enters slotCheckNewestVersion, which swaps the button for the animation and emits
 * singleCheckNewestVersion; the answer returns through slotCheckNewestVersionFinished, which
 * brings the button back and shows the outcome. The checking flag links these two slots with the
 * handler that restarts the movie. Both slots call fitCheckRow once the failure text's visibility
 * is settled, since the row's height follows from it. The two free functions also serve the update
 * page.
 */
#include "shell/update/setting_version_check_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "engine/context/ipc_app_context.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/widgets/qz_title_style_dialog.h"
#include "shell/startup/shell_globals_qt.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

// The translation context of this page's own texts. The keys are looked up under it, so with
// another name the lookups miss and the keys themselves are shown.
const char kCheckContext[] = "SettingVersionCheckWidget";
// The rows of the page and its height with one-row texts.
constexpr int kRowHeight = 32;
constexpr int kPageHeight = 165;
// The failure text's width: the check button (180) and the mark beside it
// leave this much of the row.
constexpr int kFailedTextWidth = 320;

// The newest version's full text as the engine last reported it.
QString NewestFullVersion() {
  // Without an app context the result is empty, just as with an empty version field;
  // slotCheckNewestVersionFinished takes both as no newer version.
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return QString();
  QZWNewestVersionInfo_s info{};
  context->GetNewestVersionInfo(&info);  // a copy: the executor may write the block meanwhile
  // strnlen stops at the end of the field, so a version that fills it without a terminator is not
  // read past.
  return QString::fromUtf8(info.fwVer, static_cast<int>(strnlen(info.fwVer, sizeof(info.fwVer))));
}

}  // namespace

// The update page calls this too; naming the check page's context here lets one translation serve
// both.
QString VersionPageRightsNotice() {
  return QCoreApplication::translate("SettingVersionCheckWidget", "Copyright © Korvat. All rights reserved.");
}

QString VersionPageProgramVersion() {
  // Zeroed first and closed again after the call, so the conversion finds an end within the 64
  // bytes: at most 63 bytes of text, or an empty string when nothing was written.
  char version[64] = {};
  GetFileVersionText(version);
  version[sizeof(version) - 1] = '\0';
  return QString::fromUtf8(version);
}

// setupUi comes first because the lines after it use the widgets it makes. The four hints start
// hidden, which leaves the button alone in its row until the first show event starts a check.
SettingVersionCheckWidget::SettingVersionCheckWidget() {
  setupUi();
  retranslateUi();
  loading.setFileName(QStringLiteral(":/CustoviaSystem/Resources/Check_loading_24.gif"));
  loading.setScaledSize(QSize(32, 32));
  // The animation plays until the answer comes, however long that takes;
  // queued, so a movie that cannot play does not restart itself at once.
  connect(
      &loading, &QMovie::finished, this,
      [this] {
        // A queued finish may arrive after the answer has stopped the movie; testing checking
        // keeps it from running on behind the hidden label.
        if (checking && loading.isValid()) loading.start();
      },
      Qt::QueuedConnection);
  connect(btnCheckVersionUpdate, &QPushButton::clicked, this, &SettingVersionCheckWidget::slotCheckNewestVersion);
  // The page filters its own events, so eventFilter sees its show events and starts the check from
  // there.
  installEventFilter(this);
  pCheckVersionFailedHint->hide();
  pVersionCheckFailedLabel->hide();
  pCheckingNewestVersionHint->hide();
  pNewestVersionHintLabel->hide();
}

// Each row is a widget of fixed size with its own layout, so it keeps its height while its labels
// are hidden and the rows below stay in place.
QHBoxLayout* SettingVersionCheckWidget::addRow(QVBoxLayout* parent) {
  QWidget* strip = new QWidget(this);
  strip->setFixedSize(560, kRowHeight);
  QHBoxLayout* row = new QHBoxLayout(strip);
  row->setSpacing(6);
  row->setContentsMargins(24, 0, 0, 0);
  parent->addWidget(strip);
  return row;
}

void SettingVersionCheckWidget::setupUi() {
  setObjectName(QStringLiteral("SettingVersionCheckWidget"));
  resize(560, kPageHeight);
  setMinimumSize(560, 160);
  setMaximumSize(560, kPageHeight);
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(1);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
  QHBoxLayout* row = addRow(verticalLayout);
  // The page is just the first parent: adding a widget to a row's layout moves it to that row's
  // strip.
  pCurrentVersionHintLabel = new QLabel(this);
  pCurrentVersionHintLabel->setObjectName(QStringLiteral("pCurrentVersionHintLabel"));
  pCurrentVersionHintLabel->setStyleSheet(QStringLiteral("font-size:14px;"));
  row->addWidget(pCurrentVersionHintLabel);

  row = addRow(verticalLayout);
  pRightsLabel = new QLabel(this);
  pRightsLabel->setObjectName(QStringLiteral("pRightsLabel"));
  pRightsLabel->setStyleSheet(QStringLiteral("font-size:12px; color: rgba(255, 255, 255, 0.8);"));
  row->addWidget(pRightsLabel);

  row = addRow(verticalLayout);
  pNewestVersionHintLabel = new QLabel(this);
  pNewestVersionHintLabel->setObjectName(QStringLiteral("pNewestVersionHintLabel"));
  pNewestVersionHintLabel->setStyleSheet(QStringLiteral("font-size:12px;"));
  row->addWidget(pNewestVersionHintLabel);

  verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
  row = addRow(verticalLayout);
  // The strip itself, not its layout, is kept, because fitCheckRow changes its height.
  checkRow = row->parentWidget();
  btnCheckVersionUpdate = new QPushButton(this);
  btnCheckVersionUpdate->setObjectName(QStringLiteral("btnCheckVersionUpdate"));
  btnCheckVersionUpdate->setMinimumSize(180, 32);
  btnCheckVersionUpdate->setMaximumSize(240, 32);
  btnCheckVersionUpdate->setCursor(Qt::PointingHandCursor);
  btnCheckVersionUpdate->setStyleSheet(QStringLiteral("color: #ffffff; font-size:14px; padding: 5px;"));
  row->addWidget(btnCheckVersionUpdate);
  pCheckVersionFailedHint = new QLabel(this);
  pCheckVersionFailedHint->setObjectName(QStringLiteral("pCheckVersionFailedHint"));
  pCheckVersionFailedHint->setFixedSize(16, 16);
  pCheckVersionFailedHint->setPixmap(QPixmap(QStringLiteral(":/CustoviaSystem/Resources/versioncheck_error.png")));
  row->addWidget(pCheckVersionFailedHint);
  pVersionCheckFailedLabel = new QLabel(this);
  pVersionCheckFailedLabel->setObjectName(QStringLiteral("pVersionCheckFailedLabel"));
  // With the button at its minimum the row adds up to 24 + 180 + 6 + 16 + 6 + 320 = 552 of the
  // strip's 560. fitCheckRow measures the wrapped text for this same width.
  pVersionCheckFailedLabel->setFixedWidth(kFailedTextWidth);
  pVersionCheckFailedLabel->setWordWrap(true);
  // The text comes from the cloud's answer: shown as it stands.
  pVersionCheckFailedLabel->setTextFormat(Qt::PlainText);
  pVersionCheckFailedLabel->setStyleSheet(QStringLiteral("font-size:12px; color: #FF3E19;"));
  row->addWidget(pVersionCheckFailedLabel);
  pCheckingNewestVersionHint = new QLabel(this);
  pCheckingNewestVersionHint->setObjectName(QStringLiteral("pCheckingNewestVersionHint"));
  pCheckingNewestVersionHint->setFixedSize(32, 32);
  row->addWidget(pCheckingNewestVersionHint);
  row->addStretch(1);
  verticalLayout->addItem(new QSpacerItem(20, 24, QSizePolicy::Minimum, QSizePolicy::Fixed));
}

// Runs again on a language change, so it sets the texts that can be looked up anew. A failure text
// stays as the answer gave it.
void SettingVersionCheckWidget::retranslateUi() {
  pNewestVersionHintLabel->setText(QCoreApplication::translate(kCheckContext, "当前已是最新版本"));
  btnCheckVersionUpdate->setText(QCoreApplication::translate(kCheckContext, "检查更新"));
  pCurrentVersionHintLabel->setText(IPCStringConstant::tr("VERSION").arg(VersionPageProgramVersion()));
  pRightsLabel->setText(VersionPageRightsNotice());
}

void SettingVersionCheckWidget::slotCheckNewestVersion() {
  pCheckVersionFailedHint->hide();
  pVersionCheckFailedLabel->hide();
  btnCheckVersionUpdate->hide();
  pNewestVersionHintLabel->hide();
  // With the failure text hidden, this takes a heightened row back to 32 before the animation
  // shows.
  fitCheckRow();
  pCheckingNewestVersionHint->show();
  pCheckingNewestVersionHint->setMovie(&loading);
  if (loading.isValid()) loading.start();
  // Set before the signal: a directly connected receiver may answer within the emit, and setting
  // the flag afterwards would leave it true with no check running.
  checking = true;
  emit singleCheckNewestVersion();
}

void SettingVersionCheckWidget::slotCheckNewestVersionFinished(int iErrorCode, QString pErrorString) {
  loading.stop();
  pCheckingNewestVersionHint->hide();
  btnCheckVersionUpdate->show();
  checking = false;
  if (iErrorCode == 0) {
    // Success with a version on record shows no hint, as the main window then switches pages;
    // success without one counts as up to date.
    if (NewestFullVersion().isEmpty()) pNewestVersionHintLabel->show();
  } else if (iErrorCode == kNoNewerVersion) {
    pNewestVersionHintLabel->show();
  } else {
    pCheckVersionFailedHint->show();
    pVersionCheckFailedLabel->setText(pErrorString);
    pVersionCheckFailedLabel->show();
  }
  fitCheckRow();
}

// A failure text of more lines than the row holds (the cloud's own, or a
// longer language) makes the row, the page and the dialog taller instead of
// being cut at the row's top and bottom.
void SettingVersionCheckWidget::fitCheckRow() {
  int rowHeight = kRowHeight;
  // isVisibleTo asks whether the label would show along with the page, so the answer also holds
  // while the page itself is hidden.
  if (pVersionCheckFailedLabel->isVisibleTo(this)) {
    const int textHeight = pVersionCheckFailedLabel->heightForWidth(kFailedTextWidth);
    pVersionCheckFailedLabel->setFixedHeight(textHeight);
    // A text 48 high gives a row of 48 and a page of 165 + 48 - 32 = 181; a text 15 high leaves
    // the row at 32.
    rowHeight = qMax(kRowHeight, textHeight);
  }
  if (checkRow->height() == rowHeight) return;
  checkRow->setFixedHeight(rowHeight);
  const int pageHeight = kPageHeight + rowHeight - kRowHeight;
  // The limit is raised before the resize, which would otherwise be cut to the old maximum.
  setMaximumHeight(pageHeight);
  resize(width(), pageHeight);
  if (QWidget* dialog = titleDialog()) dialog->adjustSize();
}

bool SettingVersionCheckWidget::eventFilter(QObject* watched, QEvent* e) {
  if (watched == this && e->type() == QEvent::Show) slotCheckNewestVersion();
  return QZTitleAbstractWidget::eventFilter(watched, e);
}

void SettingVersionCheckWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QZTitleAbstractWidget::changeEvent(e);
}
