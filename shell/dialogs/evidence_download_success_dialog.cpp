/*
 * Shows where a download was saved and offers to open the day's folder. The constructor builds the
 * widgets through setupUi and connects the buttons; the caller then supplies the path to display
 * with setFilePath. That text is for display alone: the Open slot works out its folder at the
 * click, from the application context's data path and the current date, through datedFolder. The
 * button slots end in close(), and the resulting hide event is what tells the outside through
 * signalHideWidget.
 */
#include "shell/dialogs/evidence_download_success_dialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

#include "shell/widgets/qz_widget_utils.h"
#include "engine/context/ipc_app_context.h"
#include "shell/startup/shell_resources.h"
#include "vms-libs/runtime/shell_globals.h"

namespace {

// Sets the family alone; the pixel sizes come from each label's style sheet.
QFont Manrope() {
  QFont font;
  font.setFamily(QStringLiteral("Manrope"));
  return font;
}

// The parent owns the button, so callers need not delete it. Styling is left to the caller, and
// the name becomes the object name that style sheet selectors can match.
QPushButton* Button(QWidget* parent, const char* name, int width, int height) {
  QPushButton* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(width, height);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// A row with 24 px side margins holding one widget.
QHBoxLayout* Indented(QWidget* widget) {
  // At the dialog's initial width of 600 the margins leave 552 px, which is the minimum width
  // given to labelPath. The row needs a following addLayout to gain an owner.
  QHBoxLayout* row = new QHBoxLayout();
  row->setContentsMargins(24, 0, 24, 0);
  row->addWidget(widget);
  return row;
}

}  // namespace

EvidenceDownloadSuccessDialog::EvidenceDownloadSuccessDialog(QWidget* parent) : QZBaseDialog(parent) {
  ShellInitResources();
  setupUi();
  setFrameless();
  // With this attribute the window gets no opaque background of its own, so the fill in paintEvent
  // is what keeps it from being see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  connect(btnCancel, &QPushButton::clicked, this, &EvidenceDownloadSuccessDialog::slotCancelButtonClicked);
  connect(btnClose, &QPushButton::clicked, this, &EvidenceDownloadSuccessDialog::slotCancelButtonClicked);
  connect(btnOpenFile, &QPushButton::clicked, this, &EvidenceDownloadSuccessDialog::slotOpenFileButtonClick);
}

void EvidenceDownloadSuccessDialog::setupUi() {
  setObjectName(QStringLiteral("EvidenceDownloadSuccessDialog"));
  resize(600, 249);
  setStyleSheet(QStringLiteral("\nQWidget\n{\n\tfont-family: Manrope;\n}\n"));
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  titleWidget = new QWidget(this);
  titleWidget->setObjectName(QStringLiteral("titleWidget"));
  // Equal minimum and maximum heights pin the strip at 50 px, while its width can grow with the
  // dialog.
  titleWidget->setMinimumSize(552, 50);
  titleWidget->setMaximumSize(5520, 50);
  horizontalLayout = new QHBoxLayout(titleWidget);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setContentsMargins(24, 0, 24, 0);
  labelTitle = new QLabel(titleWidget);
  labelTitle->setObjectName(QStringLiteral("labelTitle"));
  labelTitle->setMinimumHeight(45);
  labelTitle->setFont(Manrope());
  labelTitle->setStyleSheet(QStringLiteral("color:#FFFFFF;font-size:16px;"));
  horizontalLayout->addWidget(labelTitle);
  btnClose = Button(titleWidget, "btnClose", 24, 24);
  horizontalLayout->addWidget(btnClose);
  verticalLayout->addWidget(titleWidget);
  // The main layout's spacing is left at the style's default, so that spacing is added around this
  // 12 px gap.
  verticalLayout->addItem(new QSpacerItem(20, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));

  labelTitle_2 = new QLabel(this);
  labelTitle_2->setObjectName(QStringLiteral("labelTitle_2"));
  labelTitle_2->setFont(Manrope());
  labelTitle_2->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.8);font-size:14px;"));
  verticalLayout->addLayout(Indented(labelTitle_2));
  labelPath = new QLabel(this);
  labelPath->setObjectName(QStringLiteral("labelPath"));
  // Also raises the label's current width to 552 at once, so setFilePath has a usable width to
  // elide against before the first layout.
  labelPath->setMinimumWidth(552);
  labelPath->setFont(Manrope());
  labelPath->setStyleSheet(QStringLiteral("color:#FFFFFF;font-size:14px;"));
  verticalLayout->addLayout(Indented(labelPath));
  // The one expanding gap in this column; it takes up spare height and keeps the buttons at the
  // bottom.
  verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

  horizontalWidget_3 = new QWidget(this);
  horizontalWidget_3->setObjectName(QStringLiteral("horizontalWidget_3"));
  horizontalLayout_4 = new QHBoxLayout(horizontalWidget_3);
  horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
  // Zero spacing makes the 10 px spacer the exact gap between the buttons: Cancel starts at 24 +
  // 96 + 10 = 130 px from the row's left edge.
  horizontalLayout_4->setSpacing(0);
  horizontalLayout_4->setContentsMargins(24, 0, 24, 0);
  btnOpenFile = Button(horizontalWidget_3, "btnOpenFile", 96, 32);
  btnOpenFile->setStyleSheet(QStringLiteral(
      "QPushButton{border:none;border-radius:3px;color:#FFFFFF;background-color:#00a870;font:13px;}"
      "QPushButton:hover{background-color:#14d188;}"));
  horizontalLayout_4->addWidget(btnOpenFile);
  horizontalLayout_4->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  btnCancel = Button(horizontalWidget_3, "btnCancel", 97, 32);
  btnCancel->setStyleSheet(QStringLiteral(
      "QPushButton{border:1px solid #00a870;border-radius:3px;color:#00a870;background-color:#272727;font:13px;}"
      "QPushButton:hover{color:#14d188;}"));
  horizontalLayout_4->addWidget(btnCancel);
  horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(horizontalWidget_3);
  verticalLayout->addItem(new QSpacerItem(20, 24, QSizePolicy::Minimum, QSizePolicy::Fixed));
  retranslateUi();
}

// Leaves labelPath alone, so a language change keeps the path that setFilePath stored.
void EvidenceDownloadSuccessDialog::retranslateUi() {
  const char* ctx = "EvidenceDownloadSuccessDialog";
  setWindowTitle(QZWindowTitle(QCoreApplication::translate(ctx, "Download Success")));
  labelTitle->setText(QCoreApplication::translate(ctx, "Download Success"));
  btnClose->setText(QString());
  btnClose->setToolTip(QCoreApplication::translate(ctx, "close"));
  // The Chinese source text is the lookup key, and it is what appears when no translation is
  // found. It means that the file has been saved to the following place.
  labelTitle_2->setText(QCoreApplication::translate(ctx, "文件已经保存到："));
  btnOpenFile->setText(QCoreApplication::translate(ctx, "Open"));
  btnCancel->setText(QCoreApplication::translate(ctx, "Cancel"));
}

// Elision uses the label's font and width at the time of the call. A later resize does not shorten
// or restore the text; call this again for that.
void EvidenceDownloadSuccessDialog::setFilePath(const QString& folder) {
  labelPath->setToolTip(folder);
  labelPath->setText(QFontMetrics(labelPath->font()).elidedText(folder, Qt::ElideRight, labelPath->width()));
}

// Accepts a slash as well as the native separator, so no second one is added where the two differ.
// An empty saveFolder gets a separator too, which on Linux makes the result a folder directly
// below the root.
QString EvidenceDownloadSuccessDialog::datedFolder(const QString& saveFolder, const QDate& day) {
  const QString sep = QDir::separator();
  QString folder = saveFolder;
  if (!folder.endsWith(sep) && !folder.endsWith(QLatin1Char('/'))) folder += sep;
  return folder + day.toString(QStringLiteral("yyyyMMdd")) + sep;
}

void EvidenceDownloadSuccessDialog::slotOpenFileButtonClick() {
  IPCAPPCONTEXT* context = ShellGlobals::instance() ? ShellGlobals::instance()->appContext() : nullptr;
  if (context != nullptr) {
    // The date is read at the click, so a dialog left open past midnight leads to the new day's
    // folder. The context's path is decoded as bytes in the local encoding.
    QString folder = datedFolder(QString::fromLocal8Bit(context->GetExternalDataPath()), QDate::currentDate());
    // The desktop's handler of a local-file URL: no command line is made of
    // a translated text or of the folder's name.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  }
  // Reached with or without a context, and whatever came of opening the folder.
  close();
}

void EvidenceDownloadSuccessDialog::slotCancelButtonClicked() { close(); }

void EvidenceDownloadSuccessDialog::slotOKButtonClicked() { close(); }

// The pen is transparent so that no outline is drawn, and a corner radius of 0 gives a plain
// rectangle over the whole window. The painter is ended before the base class runs, since a widget
// can have only one active painter at a time.
void EvidenceDownloadSuccessDialog::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor("#272727"));
  painter.setPen(Qt::transparent);
  painter.drawRoundedRect(rect(), 0, 0);
  painter.end();
  QZBaseDialog::paintEvent(e);
}

// Covers more than the buttons: a hide() from outside, or the window system minimising the window,
// also brings a hide event. The signal carries no reason, so receivers cannot tell Open from
// Cancel by it.
void EvidenceDownloadSuccessDialog::hideEvent(QHideEvent* e) {
  QZBaseDialog::hideEvent(e);
  emit signalHideWidget();
}

void EvidenceDownloadSuccessDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QZBaseDialog::changeEvent(e);
}
