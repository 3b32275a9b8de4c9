#include "shell/dialogs/setting_option_widget.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTranslator>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include "shell/widgets/qz_widget_utils.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/links/local_link_settings.h"
#include "shell/widgets/qz_combo_list_delegate.h"
#include "shell/dialogs/qz_toast_dialog.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/shell_language_table.h"
#include "shell/startup/shell_resources.h"
#include "shell/window/page_address.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_file.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

const int kToastMs = 1500;

// The dialog's look (the application sheet adds only fonts and colours of
// the primary buttons).
const char kDialogStyle[] =
    "SettingOptionWidget{background:#272727;border:1px solid rgba(255,255,255,0.2);}"
    "QWidget{font-family:Manrope;}"
    "QLabel,QRadioButton,QCheckBox{color:#FFFFFF;font-size:14px;}"
    "QLabel#label_4{font-size:20px;}"
    "QLabel#labelError{color:#FFFFFF;font-size:12px;line-height:18px;}"
    "QPushButton#btnClose{border:none;background:transparent;"
    "border-image:url(:/CustoviaSystem/Resources/statusbar_close_normal.png);}"
    "QPushButton#btnClose:hover{border-image:url(:/CustoviaSystem/Resources/statusbar_close_hover.png);}"
    "QCheckBox::indicator{width:16px;height:16px;}"
    "QCheckBox::indicator:checked{image:url(:/CustoviaSystem/Resources/Orvex_VMS/checkBoxNormal.svg);}"
    "QCheckBox::indicator:unchecked{image:url(:/CustoviaSystem/Resources/Orvex_VMS/checkBoxUncheckNormal.svg);}"
    "QLineEdit#etStoragePath{background:rgba(255,255,255,0.1);border:none;border-radius:3px;color:#FFFFFF;}"
    "QPushButton#btnOK,QPushButton#btnPathChangeTo{border:none;border-radius:3px;color:#FFFFFF;"
    "background-color:#00a870;}"
    "QPushButton#btnOK:hover,QPushButton#btnPathChangeTo:hover{background-color:#14d188;}"
    "QPushButton#btnCancel{border:1px solid #00a870;border-radius:3px;color:#00a870;background-color:#272727;}"
    "QPushButton#btnCancel:hover{color:#14d188;border-color:#14d188;}"
    "QComboBox{background:#3a3a3a;color:#FFFFFF;border:none;border-radius:3px;padding-left:12px;}"
    "QComboBox QAbstractItemView{background:#272727;border:none;outline:none;}"
    "QComboBox QAbstractItemView::item{min-height:30px;}";

IPCAPPCONTEXT* AppContext() { return ShellGlobalsRecord()->appContext(); }

// The dialog has closed by the time an answer comes: the toast stands on
// its own.
void ShowDownloadPathResult(bool taken) {
  QZToastDialog::instance()->showGlobalToast(
      IPCStringConstant::tr(taken ? "IPCAPP_SETTING_SAVE_EXTERNAL_DATA_PATH_SUCCESS"
                                  : "IPCAPP_SETTING_SAVE_EXTERNAL_DATA_PATH_FAILED"),
      kToastMs);
}

QLabel* Label(QWidget* parent, const char* name, int width, int height) {
  QLabel* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  if (width > 0) l->setFixedWidth(width);
  l->setFixedHeight(height);
  return l;
}

QPushButton* OptionButton(QWidget* parent, const char* name, int width, int height) {
  QPushButton* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(width, height);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QHBoxLayout* Row(QVBoxLayout* parent, int left, int spacing) {
  QHBoxLayout* row = new QHBoxLayout();
  row->setContentsMargins(left, 0, 24, 0);
  row->setSpacing(spacing);
  parent->addLayout(row);
  return row;
}

void Stretch(QHBoxLayout* row) { row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)); }

}  // namespace

SettingOptionWidget::SettingOptionWidget(QWidget* parent) : QDialog(parent) {
  ShellInitResources();
  setupUi();
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  languageDelegate = new QZComboListDelegate(comboBoxLanguage);
  comboBoxLanguage->setItemDelegate(languageDelegate);
  comboBoxLanguage->clear();
  // Polished while the list is empty: the style sheet's font reaches the
  // list as a font change, on which the combo box lays out every row, and
  // the rows in Japanese, Korean, Chinese and Thai would map their fallback
  // fonts (several MiB) into the program while the dialog stays hidden.
  // The list lays itself out when it opens.
  ensurePolished();
  for (const ShellLanguage& row : kShellLanguages) comboBoxLanguage->addItem(QString::fromUtf8(row.displayName));
  IPCAPPCONTEXT* context = AppContext();
  if (context != nullptr) comboBoxLanguage->setCurrentIndex(context->GetLanguageIndex());
  checkBoxAutoBoot->setChecked(AutoStartValueExists(SETTING_AUTOSTART_NAME) == 1);
  etStoragePath->setEnabled(false);
  connect(btnClose, &QPushButton::clicked, this, &SettingOptionWidget::slotExitButtonClicked);
  connect(btnCancel, &QPushButton::clicked, this, &SettingOptionWidget::slotExitButtonClicked);
  connect(btnOK, &QPushButton::clicked, this, &SettingOptionWidget::slotOKButtonClicked);
  connect(btnPathChangeTo, &QPushButton::clicked, this, &SettingOptionWidget::slotBtnPathChangeToClicked);
  labelFile->setToolTip(labelFile->text());
  labelFile->setText(QFontMetrics(labelFile->font()).elidedText(labelFile->text(), Qt::ElideRight, labelFile->width()));
}

// The list's view keeps the painter by a guarded pointer: deleting it
// before the widgets is safe.
SettingOptionWidget::~SettingOptionWidget() { delete languageDelegate; }

void SettingOptionWidget::setupUi() {
  setObjectName(QStringLiteral("SettingOptionWidget"));
  resize(616, 338);
  setFixedHeight(338);
  setStyleSheet(QString::fromLatin1(kDialogStyle));
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(6);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  QHBoxLayout* title = Row(verticalLayout, 24, 6);
  label_4 = Label(this, "label_4", 0, 44);
  title->addWidget(label_4);
  btnClose = OptionButton(this, "btnClose", 24, 24);
  btnClose->setCursor(Qt::ArrowCursor);
  title->addWidget(btnClose);

  QHBoxLayout* boot = Row(verticalLayout, 24, 6);
  label = Label(this, "label", 210, 22);
  boot->addWidget(label);
  checkBoxAutoBoot = new QCheckBox(this);
  checkBoxAutoBoot->setObjectName(QStringLiteral("checkBoxAutoBoot"));
  checkBoxAutoBoot->setFixedSize(16, 16);
  boot->addWidget(checkBoxAutoBoot);
  Stretch(boot);

  QHBoxLayout* close = Row(verticalLayout, 24, 6);
  label_2 = Label(this, "label_2", 144, 22);
  close->addWidget(label_2);
  btnQuit = new QRadioButton(this);
  btnQuit->setObjectName(QStringLiteral("btnQuit"));
  btnQuit->setFixedSize(115, 22);
  btnQuit->setChecked(true);
  btnTray = new QRadioButton(this);
  btnTray->setObjectName(QStringLiteral("btnTray"));
  btnTray->setFixedSize(180, 22);
  QButtonGroup* closeGroup = new QButtonGroup(this);
  closeGroup->setExclusive(true);
  closeGroup->addButton(btnQuit);
  closeGroup->addButton(btnTray);
  close->addWidget(btnQuit);
  close->addWidget(btnTray);
  Stretch(close);

  QHBoxLayout* language = Row(verticalLayout, 24, 6);
  label_3 = Label(this, "label_3", 144, 22);
  language->addWidget(label_3);
  comboBoxLanguage = new QComboBox(this);
  comboBoxLanguage->setObjectName(QStringLiteral("comboBoxLanguage"));
  comboBoxLanguage->setFixedSize(212, 34);
  comboBoxLanguage->setView(new QListView(comboBoxLanguage));
  language->addWidget(comboBoxLanguage);
  Stretch(language);

  QHBoxLayout* folder = Row(verticalLayout, 24, 10);
  labelFile = Label(this, "labelFile", 110, 22);
  folder->addWidget(labelFile);
  etStoragePath = new QLineEdit(this);
  etStoragePath->setObjectName(QStringLiteral("etStoragePath"));
  etStoragePath->setFixedSize(340, 32);
  QFont pathFont = etStoragePath->font();
  pathFont.setFamily(QStringLiteral("Manrope"));
  etStoragePath->setFont(pathFont);
  folder->addWidget(etStoragePath);
  btnPathChangeTo = OptionButton(this, "btnPathChangeTo", 89, 32);
  folder->addWidget(btnPathChangeTo);
  Stretch(folder);

  QHBoxLayout* error = Row(verticalLayout, 139, 0);
  labelError = Label(this, "labelError", 0, 18);
  error->addWidget(labelError);

  verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
  QHBoxLayout* buttons = Row(verticalLayout, 24, 10);
  btnOK = OptionButton(this, "btnOK", 89, 32);
  btnCancel = OptionButton(this, "btnCancel", 89, 32);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  Stretch(buttons);
  verticalLayout->addItem(new QSpacerItem(20, 24, QSizePolicy::Minimum, QSizePolicy::Fixed));
  retranslateUi();
}

void SettingOptionWidget::retranslateUi() {
  const char* ctx = "SettingOptionWidget";
  setWindowTitle(QZWindowTitle(QCoreApplication::translate(ctx, "System Settings")));
  label_4->setText(QCoreApplication::translate(ctx, "System Settings"));
  label->setText(QCoreApplication::translate(
      ctx, "<html><head/><body><p><span style=\" font-size:11pt;\">开机自动启动</span></p></body></html>"));
  label_2->setText(QCoreApplication::translate(
      ctx, "<html><head/><body><p><span style=\" font-size:11pt;\">关闭窗口时</span></p></body></html>"));
  btnQuit->setText(QCoreApplication::translate(ctx, "退出程序"));
  btnTray->setText(QCoreApplication::translate(ctx, "最小化至托盘"));
  label_3->setText(QCoreApplication::translate(ctx, "System Language"));
  labelFile->setText(QCoreApplication::translate(ctx, "<html><head/><body><p>保存文件路径</p></body></html>"));
  btnPathChangeTo->setText(QCoreApplication::translate(ctx, "更改"));
  btnOK->setText(QCoreApplication::translate(ctx, "Confirm"));
  btnCancel->setText(QCoreApplication::translate(ctx, "Cancel"));
}

void SettingOptionWidget::setCloseBehaviour(int mode) {
  if (mode == 1) btnTray->setChecked(true);
  else btnQuit->setChecked(true);
}

bool SettingOptionWidget::isMinimizeToTray() const { return btnTray->isChecked(); }

void SettingOptionWidget::showPath(const QString& path) {
  QFontMetrics metrics(etStoragePath->font());
  etStoragePath->setText(metrics.elidedText(QStringLiteral(" ") + path, Qt::ElideRight, etStoragePath->width()));
  etStoragePath->setToolTip(path);
}

void SettingOptionWidget::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  IPCAPPCONTEXT* context = AppContext();
  if (context != nullptr) {
    savePath = NormaliseSaveFolder(QString::fromLocal8Bit(context->GetExternalDataPath()));
    showPath(savePath);
  }
  checkBoxAutoBoot->setChecked(AutoStartValueExists(SETTING_AUTOSTART_NAME) == 1);
  if (context != nullptr) {
    int32_t mode = context->GetExitMode();
    if (mode == 0) btnQuit->setChecked(true);
    else if (mode == 1) btnTray->setChecked(true);
    comboBoxLanguage->setCurrentIndex(context->GetLanguageIndex());
  }
}

bool SettingOptionWidget::checkSavePath() {
  const int bytes = savePath.toLocal8Bit().size();
  labelError->clear();
  labelError->setVisible(true);
  if (bytes > SETTING_SAVE_PATH_MAX_BYTES) {
    labelError->setText(IPCStringConstant::tr("IPCAPP_PATH_TOO_LONG_ERROR_MESSAGE"));
    return false;
  }
  if (bytes == 0) {
    labelError->setText(IPCStringConstant::tr("IPCAPP_PATH_INVALID_PATH"));
    return false;
  }
  return true;
}

void SettingOptionWidget::slotBtnPathChangeToClicked() {
  QString start = etStoragePath->toolTip();
  if (!checkSavePath()) {
    IPCAPPCONTEXT* context = AppContext();
    start = context != nullptr ? QString::fromLocal8Bit(context->GetExternalDataPath()) : QString();
  }
  start = NormaliseSaveFolder(start);
  QFileDialog picker(this, IPCStringConstant::tr("IPCAPP_SETTING_SELECT_PATH"), start);
  picker.setObjectName(QStringLiteral("savePathPicker"));
  picker.setFileMode(QFileDialog::Directory);
  picker.setOption(QFileDialog::ShowDirsOnly, true);
  if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty()) return;
  QString chosen = QDir::toNativeSeparators(picker.selectedFiles().first());
  showPath(chosen);
  etStoragePath->setCursorPosition(0);
  savePath = chosen;
}

bool SettingOptionWidget::folderIsWritable() const {
  if (savePath.isEmpty()) return false;
  // A file of a name no one else uses, made and removed again: the folder
  // takes new files.
  QFile probe(QDir(savePath).filePath(QUuid::createUuid().toString()));
  if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  probe.close();
  probe.remove();
  return true;
}

void SettingOptionWidget::slotOKButtonClicked() {
  slotReloadTranslation(comboBoxLanguage->currentIndex());
  QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
  if (program.size() < 260) {
    // The result is not shown: the box shows the real state at the next
    // opening.
    (void)SetAutoStartValue(SETTING_AUTOSTART_NAME, program.constData(), checkBoxAutoBoot->isChecked() ? 1 : 0);
  }
  if (checkSavePath() && folderIsWritable()) {
    IPCAPPCONTEXT* context = AppContext();
    if (context != nullptr) context->SetExitMode(btnTray->isChecked() ? 1 : 0);
    done(1);
    return;
  }
  QZToastDialog::instance()->showToast(this, IPCStringConstant::tr("IPCAPP_PATH_INVALID_PATH"), kToastMs);
}

void SettingOptionWidget::slotExitButtonClicked() { done(0); }

void SettingOptionWidget::writeLanguageIni(int index) {
  IPCAPPCONTEXT* context = AppContext();
  if (context == nullptr) return;
  if (index < 0 || index >= SHELL_LANGUAGE_COUNT) return;
  // Not written: the language holds for this run only.
  ShellWriteLanguageIni(QDir(QString::fromLocal8Bit(context->GetDataPath())).filePath(QStringLiteral("Language.ini")),
                        kShellLanguages[index].langId);
}

void SettingOptionWidget::slotReloadTranslation(int indexTrl) {
  if (indexTrl < 0 || indexTrl >= SHELL_LANGUAGE_COUNT || retranslating) return;
  IPCAPPCONTEXT* context = AppContext();
  if (context != nullptr) context->SetLanguage(indexTrl);
  // A file that does not load leaves the installed translator empty (the
  // load clears it first): the texts fall back to English.
  (void)ShellInstallLanguage(indexTrl);
  emit LanguageChanged();
  retranslateUi();
  writeLanguageIni(indexTrl);
}

void SettingOptionWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    retranslating = 1;
    retranslateUi();
    IPCAPPCONTEXT* context = AppContext();
    if (context != nullptr) comboBoxLanguage->setCurrentIndex(context->GetLanguageIndex());
    retranslating = 0;
    // The folder the dialog would confirm, which a browse may have changed
    // since the opening.
    showPath(savePath);
  }
  QDialog::changeEvent(e);
}

void SettingOptionWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // The whole dialog is its caption: the window manager moves it.
    if (windowHandle() != nullptr) windowHandle()->startSystemMove();
    e->ignore();
  }
  QDialog::mousePressEvent(e);
}

void SettingOptionWidget::applyDownloadPath() {
  if (!checkSavePath()) return;
  IPCAPPCONTEXT* context = AppContext();
  if (context == nullptr) return;
  QByteArray local = savePath.toLocal8Bit();
  if (MakeDirs(local.constData()) != 0) {
    labelError->setText(IPCStringConstant::tr("IPCAPP_PATH_INVALID_PATH"));
    return;
  }
  if (context->SetExternalDataPathConfig(local.constData()) != 0) {
    QZToastDialog::instance()->showGlobalToast(IPCStringConstant::tr("IPCAPP_SETTING_SAVE_EXTERNAL_DATA_PATH_FAILED"),
                                               kToastMs);
    return;
  }
  context->SetExternalDataPath(local.constData());
  QByteArray folder = QDir::fromNativeSeparators(savePath).toUtf8();
  QByteArray vmsId = ShellLocalLinkSettings().vmsId.toUtf8();
  // The answer decides what is shown (slotDownloadPathAnswered); a request
  // that was not made gets no answer, so it fails now.
  ShellGlobals::connectMessageResponse(0, this, "slotDownloadPathAnswered(int, int, int, qlonglong)");
  uint32_t id = 0;
  if (context->AppReqSetDownloadPath(&id, vmsId.constData(), 0, folder.constData()) < 0) {
    downloadPathRequest = 0;
    ShowDownloadPathResult(false);
    return;
  }
  downloadPathRequest = id;
}

void SettingOptionWidget::slotDownloadPathAnswered(int iID, int iParam0, int, qlonglong) {
  if (downloadPathRequest == 0 || static_cast<uint32_t>(iID) != downloadPathRequest) return;
  downloadPathRequest = 0;
  // The message's own result decides; behind a server error the server's
  // code is in the cell, read only for the log.
  int code = iParam0;
  if (code == IPC_ERR_SERVER) {
    IPCAPPCONTEXT* context = AppContext();
    const int cell = context != nullptr ? context->GetDownloadPathReply() : 0;
    if (cell != 0) code = cell;
  }
  if (code != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: download folder not taken by the local server: %d\n", code);
  }
  ShowDownloadPathResult(code == 0);
}
