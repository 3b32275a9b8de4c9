// The network scope dialog's behaviour: the requests, their replies,
// the scope choice and the range rows.
#include "shell/dialogs/network_setting_dialog.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/widgets/qz_combo_input_ip_line_edit.h"
#include "shell/links/local_link_settings.h"
#include "shell/startup/shell_globals_qt.h"

namespace {

// The local server refuses more addresses than its limit with this code.
const int kTooManyAddresses = -80423;
// The engine's result for an error the server itself answered; its own
// code is then in the reply record or cell.
const int kServerError = -10;
// Counts the first row too, which is not in gatewayLayout.
const int kMaxRows = 100;
const int kDefaultHeight = 223;
const int kManualHeight = 429;

}  // namespace

// setupUi() has to run first because the connections need its widgets. It also checks btnDefault
// before toggled is connected, so no scope slot runs during construction.
NetworkSettingDialog::NetworkSettingDialog(QWidget* parent) : QZBaseDialog(parent) {
  setupUi();
  setFrameless();
  setAttribute(Qt::WA_TranslucentBackground);
  connect(btnCancel, &QPushButton::clicked, this, &NetworkSettingDialog::slotCancelButtonClicked);
  connect(btnClose, &QPushButton::clicked, this, &NetworkSettingDialog::slotCancelButtonClicked);
  // toggled fires for the button switched off as well, so a change of scope runs both slots. The
  // button being checked first unchecks the other and then emits its own signal, so the slot of
  // the new choice runs last and decides page and height.
  connect(btnDefault, &QRadioButton::toggled, this, &NetworkSettingDialog::slotDefaultButtonClicked);
  connect(btnManual, &QRadioButton::toggled, this, &NetworkSettingDialog::slotManualButtonClicked);
  connect(btnIPSecAddMoreAddress, &QPushButton::clicked, this, &NetworkSettingDialog::slotAddIpButtonClicked);
  connect(btnOK, &QPushButton::clicked, this, &NetworkSettingDialog::slotOKButtonClicked);
  connect(btnSearch, &QPushButton::clicked, this, &NetworkSettingDialog::slotSearchButtonClicked);
  reloadAfterSave = false;
  setRequestId = 0;
  getRequestId = 0;
  scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The slots are named by text, so a renamed slot or a changed parameter list must be repeated
  // here by hand; the compiler does not check it.
  ShellGlobals::connectMessageResponse(0, this, "slotSetIPNetworkConfig(int, int, int, qlonglong)");
  ShellGlobals::connectMessageResponse(0, this, "slotGetIPNetworkConfig(int, int, int, qlonglong)");
  prepareLoading(QString());
  // setupUi() leaves the manual page current; hiding the stack makes the form agree with
  // btnDefault being checked.
  stackedWidget->hide();
  setFixedHeight(kDefaultHeight);
}

NetworkSettingDialog::~NetworkSettingDialog() = default;

QVector<QZComboInputIpLineEdit*> NetworkSettingDialog::GatewayRows() const {
  QVector<QZComboInputIpLineEdit*> rows;
  for (int i = 0; i < gatewayLayout->count(); ++i) {
    if (auto* row = qobject_cast<QZComboInputIpLineEdit*>(gatewayLayout->itemAt(i)->widget())) rows << row;
  }
  return rows;
}

QZComboInputIpLineEdit* NetworkSettingDialog::addIpRow() {
  // DefaultIpWidget is row 1, so the first row added to the empty layout gets 0 + 2 = 2. The count
  // is read before addWidget() raises it.
  QZComboInputIpLineEdit* row = new QZComboInputIpLineEdit(IPSecGatewayWidget, gatewayLayout->count() + 2, true);
  row->setFixedSize(572, 52);
  connect(row, &QZComboInputIpLineEdit::signalDelete, this, &NetworkSettingDialog::slotDeleteIPItem);
  gatewayLayout->addWidget(row);
  return row;
}

void NetworkSettingDialog::slotAddIpButtonClicked() {
  addIpRow();
  // With 99 rows in the layout and the first row outside it, 99 + 1 reaches the limit.
  if (gatewayLayout->count() + 1 >= kMaxRows) btnIPSecAddMoreAddress->setEnabled(false);
}

void NetworkSettingDialog::slotDeleteIPItem() {
  // sender() is set only while a signal is being delivered, so a direct call of this slot does
  // nothing.
  auto* sender = qobject_cast<QZComboInputIpLineEdit*>(QObject::sender());
  if (sender == nullptr) return;
  int at = gatewayLayout->indexOf(sender);
  if (at < 0) return;
  // The rows below move up by one: deleting row 3 of 5 (index 1) turns rows 4 and 5 into 3 and 4.
  // Done before the removal, while the indexes still hold.
  for (int i = at + 1; i < gatewayLayout->count(); ++i) {
    if (auto* row = qobject_cast<QZComboInputIpLineEdit*>(gatewayLayout->itemAt(i)->widget())) {
      row->setRowNumber(row->rowNumber() - 1);
    }
  }
  gatewayLayout->removeWidget(sender);
  // removeWidget() only ends the layout's control of the row; taking away the parent also hides it
  // and removes it from the container at once.
  sender->setParent(nullptr);
  // Its own signal is still running: destroyed once that has returned.
  sender->deleteLater();
  btnIPSecAddMoreAddress->setEnabled(true);
}

void NetworkSettingDialog::slotDefaultButtonClicked() {
  // Page 0 is empty. The ranges typed on page 1 stay in their rows and show again when the manual
  // scope is chosen.
  stackedWidget->setCurrentIndex(0);
  stackedWidget->hide();
  setFixedHeight(kDefaultHeight);
}

void NetworkSettingDialog::slotManualButtonClicked() {
  stackedWidget->setCurrentIndex(1);
  stackedWidget->show();
  setFixedHeight(kManualHeight);
}

void NetworkSettingDialog::slotOKButtonClicked() { SaveNetworkConfig(); }

void NetworkSettingDialog::slotSearchButtonClicked() {
  // Read in slotSetIPNetworkConfig() when the save has succeeded; the reload waits for that reply.
  reloadAfterSave = true;
  SaveNetworkConfig();
}

void NetworkSettingDialog::slotCancelButtonClicked() { close(); }

// Gathers the ranges as two parallel lists, starts[i] belonging to ends[i], and posts them. The
// first row that fails validate() stops the save before anything is sent. For the default scope
// the rows are not looked at and both lists go out empty.
void NetworkSettingDialog::SaveNetworkConfig() {
  const bool isDefault = btnDefault->isChecked();
  std::vector<int64_t> starts, ends;
  if (!isDefault) {
    if (!DefaultIpWidget->validate()) return;
    if (!DefaultIpWidget->isEmpty()) {
      starts.push_back(DefaultIpWidget->startAddressValue());
      ends.push_back(DefaultIpWidget->endAddressValue());
    }
    for (QZComboInputIpLineEdit* row : GatewayRows()) {
      if (!row->validate()) return;
      // Blank rows are skipped, so they leave no gap in the lists.
      if (row->isEmpty()) continue;
      starts.push_back(row->startAddressValue());
      ends.push_back(row->endAddressValue());
    }
    // The manual scope needs at least one range; the error is shown at the first row.
    if (starts.empty()) {
      DefaultIpWidget->showStartError(IPCStringConstant::tr("IPCAPP_SETTING_NET_SET_IPEMPTYERROR"));
      return;
    }
  }
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  uint32_t id = 0;
  // A missing context counts as a failed post (-1). The UTF-8 text is a temporary, so its pointer
  // holds only for this call.
  int32_t posted = context != nullptr ? context->AppReqSetNetworkConfig(&id, ShellLocalLinkSettings().vmsId.toUtf8().constData(), isDefault ? 1 : 0, starts, ends)
                                      : -1;
  if (posted < 0) {
    // No task, so no reply will ever come: say so now.
    setRequestId = 0;
    showToast(QStringLiteral("Unknown Error %1.").arg(posted), kToastMs);
    return;
  }
  // The reply is queued, so it cannot be handled before the id is stored here. A second save
  // replaces the id, and the reply to the earlier one is then ignored.
  setRequestId = static_cast<int>(id);
}

void NetworkSettingDialog::slotSetIPNetworkConfig(int iID, int iParam0, int, qlonglong) {
  // 0 means that no save is pending. The id check drops replies that belong to other requests.
  if (setRequestId == 0 || iID != setRequestId) return;
  setRequestId = 0;
  // The message's own result decides; the server's code behind an error
  // it answered is only in the cell, which another request may have
  // rewritten since, so it is read only then.
  int code = iParam0;
  if (code == kServerError) {
    IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
    int cell = context != nullptr ? context->GetDownloadPathReply() : 0;
    // A cell of 0 must not turn the failure into a success, so the code then stays at
    // kServerError.
    if (cell != 0) code = cell;
  }
  if (code == 0) {
    showToast(IPCStringConstant::tr("IPCAPP_SETTING_SAVE_EXTERNAL_DATA_PATH_SUCCESS"), kToastMs);
    if (reloadAfterSave) emit signalReloadWeb();
    close();
  } else if (code == kTooManyAddresses) {
    reloadAfterSave = false;
    showToast(IPCStringConstant::tr("IPCAPP_SETTING_NET_SET_IPMAXERROR"), kToastMs);
  } else {
    showToast(QStringLiteral("Unknown Error %1.").arg(code), kToastMs);
  }
}

void NetworkSettingDialog::slotGetIPNetworkConfig(int iID, int iParam0, int, qlonglong) {
  if (getRequestId == 0 || iID != getRequestId) return;
  getRequestId = 0;
  // Comes before the error checks, so the early returns below also leave the dialog usable.
  hideLoading();
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return;
  QZWDiscoverConfig_s reply = context->GetNetworkConfigReply();
  int code = iParam0;
  if (code == kServerError && reply.errorCode != 0) code = reply.errorCode;
  if (code != 0) {
    showToast(QStringLiteral("Unknown Error %1.").arg(code), kToastMs);
    return;
  }
  // Lists of unequal length are cut to the shorter: 3 starts and 2 ends give 2 ranges.
  const size_t pairs = reply.starts.size() < reply.ends.size() ? reply.starts.size() : reply.ends.size();
  for (size_t i = 0; i < pairs; ++i) {
    // The first range fills the fixed row and the others append new ones, so 3 ranges add 2 rows.
    // Rows already present are not cleared.
    QZComboInputIpLineEdit* row = i == 0 ? DefaultIpWidget : addIpRow();
    row->setAddressRange(reply.starts[i], reply.ends[i]);
  }
  if (reply.isDefault != 0) {
    btnDefault->setChecked(true);
    // btnDefault is normally checked already, and setChecked() then emits no toggled, so the slot
    // is called directly to set page and height.
    slotDefaultButtonClicked();
  } else {
    btnManual->setChecked(true);
    slotManualButtonClicked();
    btnIPSecAddMoreAddress->setFocus(Qt::OtherFocusReason);
  }
}

void NetworkSettingDialog::showEvent(QShowEvent* e) {
  // Not the base dialog's centring: the main window places this dialog.
  QDialog::showEvent(e);
  // The overlay stays up until the reply or the failure branch below removes it, so nothing is
  // edited that the reply would overwrite.
  showLoading(false);
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  uint32_t id = 0;
  int32_t posted = context != nullptr ? context->AppReqGetNetworkConfig(&id, ShellLocalLinkSettings().vmsId.toUtf8().constData()) : -1;
  if (posted < 0) {
    // No reply will come: the overlay must not keep the dialog disabled.
    getRequestId = 0;
    hideLoading();
    showToast(QStringLiteral("Unknown Error %1.").arg(posted), kToastMs);
    return;
  }
  getRequestId = static_cast<int>(id);
}

void NetworkSettingDialog::mousePressEvent(QMouseEvent* e) {
  // The strip as high as titleWidget serves as the title bar of the frameless window. A press on
  // btnClose is taken by the button and starts no move.
  if (e->button() == Qt::LeftButton && QRect(0, 0, width(), titleWidget->height()).contains(e->pos())) {
    QWindow* window = windowHandle();
    if (window != nullptr) window->startSystemMove();
    e->ignore();
  }
  QZBaseDialog::mousePressEvent(e);
}

void NetworkSettingDialog::paintEvent(QPaintEvent* e) {
  // The window is translucent, so the dialog has to fill its own background.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(QStringLiteral("#202222")));
  painter.setPen(Qt::transparent);
  painter.drawRoundedRect(rect(), 0, 0);
  // Ended before the base class paints, since a widget can have only one active painter at a time.
  painter.end();
  QZBaseDialog::paintEvent(e);
}

void NetworkSettingDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QZBaseDialog::changeEvent(e);
}
