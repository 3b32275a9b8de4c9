/*
 * Shows download percentages in a bar and decides, for each attempt to leave the page, whether it
 * minimises the download or cancels it. The choice rests on isForced(), which reads the version
 * record afresh every time. Cancelling passes through slotCancelButtonClicked(), which waits for
 * an answer in a nested modal dialog. The outcome leaves the page as a signal to the flow, as a
 * result code given to onSimulateClick(), or as both, the signal first.
 */
#include "shell/update/setting_newest_version_download_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "engine/context/ipc_app_context.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/startup/shell_globals_qt.h"

namespace {
// The source texts looked up in this context are Chinese, and they are what appears when no
// translation is found.
const char kDownloadContext[] = "SettingNewestVersionDownloadWidget";
}  // namespace

// The confirmation has no parent widget, so the unique_ptr is its only owner.
SettingNewestVersionDownloadWidget::SettingNewestVersionDownloadWidget()
    : confirm(new QZWarningDialog(nullptr, kWarningIconNone, true)) {
  setupUi();
  retranslateUi();
  confirm->setButtonTexts(IPCStringConstant::tr("IPCAPP_VERSION_ACTION_CANCLE_DOWNLOAD"),
                          IPCStringConstant::tr("IPCAPP_VERSION_ACTION_NOT_CANCEL"));
  connect(btnNewestVersionDownloadCancel, &QPushButton::clicked, this,
          &SettingNewestVersionDownloadWidget::slotCancelButtonClicked);
}

// Defined here because the header only declares QZWarningDialog, and unique_ptr needs the complete
// type to delete it.
SettingNewestVersionDownloadWidget::~SettingNewestVersionDownloadWidget() = default;

void SettingNewestVersionDownloadWidget::setupUi() {
  setObjectName(QStringLiteral("SettingNewestVersionDownloadWidget"));
  setFixedSize(460, 156);
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(30, 30, 30, 30);
  label_3 = new QLabel(this);
  label_3->setObjectName(QStringLiteral("label_3"));
  label_3->setStyleSheet(QStringLiteral("font-size:14px;"));
  verticalLayout->addWidget(label_3);
  verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
  pNewestVersionDownloadProgressBar = new QProgressBar(this);
  pNewestVersionDownloadProgressBar->setObjectName(QStringLiteral("pNewestVersionDownloadProgressBar"));
  pNewestVersionDownloadProgressBar->setFixedHeight(8);
  pNewestVersionDownloadProgressBar->setRange(0, 100);
  pNewestVersionDownloadProgressBar->setValue(0);
  pNewestVersionDownloadProgressBar->setFormat(QString());
  pNewestVersionDownloadProgressBar->setTextVisible(false);
  pNewestVersionDownloadProgressBar->setStyleSheet(
      QStringLiteral("QProgressBar{ border-radius: 3px; }QProgressBar::chunk{ border-radius: 3px; }"));
  verticalLayout->addWidget(pNewestVersionDownloadProgressBar);
  verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
  QHBoxLayout* row = new QHBoxLayout();
  btnNewestVersionDownloadCancel = new QPushButton(this);
  btnNewestVersionDownloadCancel->setObjectName(QStringLiteral("btnNewestVersionDownloadCancel"));
  btnNewestVersionDownloadCancel->setMinimumSize(80, 32);
  btnNewestVersionDownloadCancel->setMaximumSize(300, 32);
  row->addWidget(btnNewestVersionDownloadCancel);
  row->addStretch(1);
  verticalLayout->addLayout(row);
}

void SettingNewestVersionDownloadWidget::retranslateUi() {
  label_3->setText(QCoreApplication::translate(kDownloadContext, "正在下载新版本..."));
  btnNewestVersionDownloadCancel->setText(QCoreApplication::translate(kDownloadContext, "取消"));
}

// Without a context, or when the record cannot be read, the answer is false and the page behaves
// as in an optional update.
bool SettingNewestVersionDownloadWidget::isForced() const {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  QZWNewestVersionInfo_s newest{};
  // A copy: the executor may write the block meanwhile.
  return context != nullptr && context->GetNewestVersionInfo(&newest) == 0 && newest.fwType == QZW_FW_TYPE_FORCED;
}

void SettingNewestVersionDownloadWidget::setProgress(int percent) {
  // QProgressBar ignores values outside its range of 0 to 100: 57 moves the bar, 101 leaves it
  // where it was.
  pNewestVersionDownloadProgressBar->setValue(percent);
}

void SettingNewestVersionDownloadWidget::slotSettingNewestVersionDownload(int iProgress) { setProgress(iProgress); }

void SettingNewestVersionDownloadWidget::slotCancelButtonClicked() {
  if (confirm->isVisible()) return;  // already asking
  // Events go on being handled while the question is open, so the bar can still move and the page
  // can be closed under it. closeEvent() then answers with kCancel, and nothing is cancelled.
  int answer = confirm->execWithTexts(IPCStringConstant::tr("IPCAPP_VERSION_TIP"),
                                      IPCStringConstant::tr("IPCAPP_VERSION_CANCEL_TIP"), QString());
  if (answer != kOk) return;
  // A forced update sends no cancel signal; kExit alone makes ShowDownloadProgressWidget() close
  // the tool.
  if (isForced()) {
    onSimulateClick(kExit);
    return;
  }
  // Emitted before the page is ended, so the flow hears of the cancel first.
  emit signalNewestVersionDownloadCancelClicked();
  onSimulateClick(kOk);
}

// In a forced update iCode is dropped and the base class is not called, so the dialog stays unless
// the user confirms the cancel. Otherwise the flow is told to minimise before the base class
// handles the code.
void SettingNewestVersionDownloadWidget::slotSimulateClick(int iCode) {
  if (isForced()) {
    slotCancelButtonClicked();
    return;
  }
  emit signalDialogMinimumClicked();
  QZTitleAbstractWidget::slotSimulateClick(iCode);
}

void SettingNewestVersionDownloadWidget::closeEvent(QCloseEvent* e) {
  // Ends the nested run in slotCancelButtonClicked(), which would otherwise go on waiting for an
  // answer after its page has closed. BuildVersionDialog() relies on this when it closes the page
  // before the dialog.
  if (confirm->isVisible()) confirm->done(kCancel);
  QZTitleAbstractWidget::closeEvent(e);
}

void SettingNewestVersionDownloadWidget::changeEvent(QEvent* e) {
  // Only texts are set again; the bar keeps its value.
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QZTitleAbstractWidget::changeEvent(e);
}
