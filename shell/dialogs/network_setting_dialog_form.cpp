// The network scope dialog's form: its widgets, layout and texts.
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/dialogs/network_setting_dialog.h"
#include "shell/widgets/qz_widget_utils.h"
#include "shell/widgets/qz_combo_input_ip_line_edit.h"

namespace {

// Translations are looked up by this context together with the English text, so changing either
// here loses the translation until the translation files match.
const char kContext[] = "NetworkSettingDialog";

const char kScrollStyle[] =
    "QScrollArea\n{\n    border: none;    \n}\n\nQScrollBar:vertical \n{\n    background: #202222;\n    width: "
    "4px;\n    margin: 0 0 0 0;\n}\nQScrollBar::handle:vertica \n{\n    background: #202222;\n    min-height: "
    "20px;\n    border-radius: 2px;\n}\nQScrollBar::add-line:vertical \n{\n    background: #202222;\n    height: "
    "0px;\n    subcontrol-position: bottom;\n    subcontrol-origin: margin;\n    background: "
    "transparent;\n}\nQScrollBar::sub-line:vertical \n{\n    background: #202222;\n    height: 0px;\n    "
    "subcontrol-position: top;\n    subcontrol-origin: margin;\n    background: transparent;\n}";
// The 25 px padding keeps the text clear of the image at the left. The disabled colour shows once
// slotAddIpButtonClicked() has switched the button off at the row limit.
const char kAddButtonStyle[] =
    "QPushButton{ font-size:13px; color:#FFFFFF; background-color:#202222; border:none; text-align:left; "
    "padding-left:25px; background-image:url(:/CustoviaSystem/Resources/Orvex_VMS/addNormal.svg); "
    "background-repeat:no-repeat; background-position:left center;}QPushButton:disabled{ color:#5c5c5c;}";

// The parent owns the button; the caller still has to add it to a layout.
QPushButton* NewButton(QWidget* parent, const char* name, int w, int h) {
  QPushButton* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(w, h);
  return b;
}

QRadioButton* NewRadio(QWidget* parent, const char* name, int maxWidth) {
  QRadioButton* r = new QRadioButton(parent);
  r->setObjectName(QString::fromLatin1(name));
  r->setFixedHeight(22);
  r->setMaximumWidth(maxWidth);
  // font() gives a read-only reference, so a copy is changed and set back; size and weight stay as
  // they were.
  QFont font = r->font();
  font.setFamily(QStringLiteral("Manrope"));
  r->setFont(font);
  r->setCursor(Qt::PointingHandCursor);
  return r;
}

}  // namespace

// Stacks, from top to bottom, the title strip, the scope row, a 12 px gap, the two pages, a
// stretching gap and the button bar. Meant to run once, from the constructor: a widget takes only
// one layout.
void NetworkSettingDialog::setupUi() {
  setObjectName(QStringLiteral("NetworkSettingDialog"));
  // The height of the manual scope; the constructor then fixes the dialog at the lower default
  // height.
  resize(620, 429);
  QVBoxLayout* dialogLayout = new QVBoxLayout(this);
  dialogLayout->setSpacing(0);
  dialogLayout->setContentsMargins(0, 0, 0, 0);

  titleWidget = new QWidget(this);
  titleWidget->setObjectName(QStringLiteral("titleWidget"));
  // mousePressEvent() takes the height of its drag area from this widget.
  titleWidget->setFixedHeight(49);
  QHBoxLayout* titleLayout = new QHBoxLayout(titleWidget);
  // -1 leaves the bottom margin to the widget style.
  titleLayout->setContentsMargins(24, 12, 24, -1);
  labelTitle = new QLabel(titleWidget);
  labelTitle->setObjectName(QStringLiteral("labelTitle"));
  labelTitle->setStyleSheet(
      QStringLiteral("QLabel\n{\n\tborder: none;\n\tbackground: transparent;\n    color:#FFFFFF;\n\tfont: 20px;\n}"));
  titleLayout->addWidget(labelTitle);
  titleLayout->addStretch(1);
  btnClose = NewButton(titleWidget, "btnClose", 24, 24);
  titleLayout->addWidget(btnClose);
  dialogLayout->addWidget(titleWidget);

  widget = new QWidget(this);
  widget->setObjectName(QStringLiteral("widget"));
  widget->setFixedHeight(36);
  QHBoxLayout* scopeLayout = new QHBoxLayout(widget);
  scopeLayout->setContentsMargins(24, 0, 24, 0);
  label = new QLabel(widget);
  label->setObjectName(QStringLiteral("label"));
  label->setFixedWidth(140);
  label->setStyleSheet(QStringLiteral("font-size:13px;"));
  scopeLayout->addWidget(label);
  horizontalWidget_2 = new QWidget(widget);
  horizontalWidget_2->setObjectName(QStringLiteral("horizontalWidget_2"));
  horizontalWidget_2->setMinimumSize(430, 30);
  QHBoxLayout* radioLayout = new QHBoxLayout(horizontalWidget_2);
  radioLayout->setContentsMargins(0, 0, 0, 0);
  // Both radio buttons need the same parent: that alone makes them exclude each other, as there is
  // no button group.
  btnDefault = NewRadio(horizontalWidget_2, "btnDefault", 6000);
  btnDefault->setChecked(true);
  radioLayout->addWidget(btnDefault);
  btnManual = NewRadio(horizontalWidget_2, "btnManual", 4300);
  radioLayout->addWidget(btnManual);
  scopeLayout->addWidget(horizontalWidget_2);
  dialogLayout->addWidget(widget);
  dialogLayout->addItem(new QSpacerItem(20, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));

  stackedWidget = new QStackedWidget(this);
  stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  stackedWidget->setMinimumHeight(238);
  // The order of the pages matters, since the scope slots pick them by index: 0 is this empty
  // page, 1 the ranges. The pages are made without a parent because addWidget() takes them over.
  page = new QWidget();
  page->setObjectName(QStringLiteral("page"));
  stackedWidget->addWidget(page);
  page_2 = new QWidget();
  page_2->setObjectName(QStringLiteral("page_2"));
  QVBoxLayout* page2Layout = new QVBoxLayout(page_2);
  page2Layout->setContentsMargins(0, 0, 0, 0);
  scrollArea = new QScrollArea(page_2);
  scrollArea->setObjectName(QStringLiteral("scrollArea"));
  // Lets the contents follow the area's width and grow with the rows. Without it they would keep
  // the size set below and added rows would be squeezed.
  scrollArea->setWidgetResizable(true);
  scrollArea->setStyleSheet(QString::fromLatin1(kScrollStyle));
  scrollAreaWidgetContents = new QWidget();
  scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  scrollAreaWidgetContents->setGeometry(0, 0, 570, 236);
  scrollAreaWidgetContents->setStyleSheet(QStringLiteral("background: #202222;"));
  QVBoxLayout* contentsLayout = new QVBoxLayout(scrollAreaWidgetContents);
  contentsLayout->setSpacing(0);
  contentsLayout->setContentsMargins(0, 0, 0, 0);
  // Row number 1; addIpRow() numbers its rows from 2. This row lies directly in contentsLayout, so
  // it is never among GatewayRows() and cannot be removed by slotDeleteIPItem().
  DefaultIpWidget = new QZComboInputIpLineEdit(scrollAreaWidgetContents, 1, false);
  DefaultIpWidget->setObjectName(QStringLiteral("DefaultIpWidget"));
  DefaultIpWidget->setMinimumSize(430, 52);
  // Together with the minimum this fixes the height at 52 px, the same as the rows from
  // addIpRow().
  DefaultIpWidget->setMaximumHeight(52);
  contentsLayout->addWidget(DefaultIpWidget);
  IPSecGatewayWidget = new QWidget(scrollAreaWidgetContents);
  IPSecGatewayWidget->setObjectName(QStringLiteral("IPSecGatewayWidget"));
  // Must hold nothing but range rows: the row numbers and the row limit are worked out from its
  // item count, so a spacer or label in here would shift both.
  gatewayLayout = new QVBoxLayout(IPSecGatewayWidget);
  gatewayLayout->setSpacing(0);
  gatewayLayout->setContentsMargins(0, 0, 0, 0);
  contentsLayout->addWidget(IPSecGatewayWidget);
  QHBoxLayout* addLayout = new QHBoxLayout();
  // Indents the strip with the add button by 142 px.
  addLayout->addItem(new QSpacerItem(142, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  horizontalWidget = new QWidget(scrollAreaWidgetContents);
  horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
  horizontalWidget->setFixedSize(382, 36);
  // The border also reaches the button inside through the QWidget selector; kAddButtonStyle
  // switches it off there with border:none.
  horizontalWidget->setStyleSheet(
      QStringLiteral("QWidget\n{\n     border:0.8px dotted #FFFFFF;\n     border-radius: 3px;\n}"));
  QHBoxLayout* stripLayout = new QHBoxLayout(horizontalWidget);
  stripLayout->setContentsMargins(4, 4, 4, 4);
  btnIPSecAddMoreAddress = new QPushButton(horizontalWidget);
  btnIPSecAddMoreAddress->setObjectName(QStringLiteral("btnIPSecAddMoreAddress"));
  // 28 px and the margins of 4 above and below fill the strip's 36 px exactly.
  btnIPSecAddMoreAddress->setFixedHeight(28);
  btnIPSecAddMoreAddress->setMaximumWidth(1500);
  btnIPSecAddMoreAddress->setCursor(Qt::PointingHandCursor);
  btnIPSecAddMoreAddress->setStyleSheet(QString::fromLatin1(kAddButtonStyle));
  stripLayout->addWidget(btnIPSecAddMoreAddress);
  addLayout->addWidget(horizontalWidget);
  addLayout->addStretch(1);
  contentsLayout->addLayout(addLayout);
  // Takes up the free height, so a few rows stay at the top and are not spread over the area.
  contentsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  // The scroll area takes ownership of the contents, which had no parent until here.
  scrollArea->setWidget(scrollAreaWidgetContents);
  page2Layout->addWidget(scrollArea);
  stackedWidget->addWidget(page_2);
  dialogLayout->addWidget(stackedWidget);
  // While the pages are hidden they take no room, and this gap absorbs the rest: the fixed parts
  // need 49 + 36 + 12 + 60 = 157 px of the 223. With the pages shown at their 238 px minimum, 395
  // of the 429 are used.
  dialogLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

  horizontalWidget_5 = new QWidget(this);
  horizontalWidget_5->setObjectName(QStringLiteral("horizontalWidget_5"));
  // Through the dialog's layout this width also keeps the dialog from becoming narrower than 620
  // px.
  horizontalWidget_5->setMinimumSize(620, 60);
  QHBoxLayout* buttonLayout = new QHBoxLayout(horizontalWidget_5);
  buttonLayout->setContentsMargins(24, 0, 24, 0);
  // The stretch comes first and pushes the three buttons to the right edge.
  buttonLayout->addStretch(1);
  btnSearch = NewButton(horizontalWidget_5, "btnSearch", 178, 32);
  buttonLayout->addWidget(btnSearch);
  btnOK = NewButton(horizontalWidget_5, "btnOK", 89, 32);
  buttonLayout->addWidget(btnOK);
  btnCancel = NewButton(horizontalWidget_5, "btnCancel", 89, 32);
  buttonLayout->addWidget(btnCancel);
  dialogLayout->addWidget(horizontalWidget_5);

  // Comes after the last widget is made, since it writes to widgets from the title strip down to
  // the button bar.
  retranslateUi();
  stackedWidget->setCurrentIndex(1);
}

// Runs at the end of setupUi() and again from changeEvent() on a language change, so it only sets
// texts and creates nothing.
void NetworkSettingDialog::retranslateUi() {
  setWindowTitle(QZWindowTitle(QCoreApplication::translate(kContext, "Network Settings")));
  labelTitle->setText(QCoreApplication::translate(kContext, "Network Settings"));
  label->setText(QCoreApplication::translate(kContext, "Network Scope"));
  btnDefault->setText(QCoreApplication::translate(kContext, "Default Network Search"));
  btnManual->setText(QCoreApplication::translate(kContext, "Manual Network Search"));
  btnIPSecAddMoreAddress->setText(QCoreApplication::translate(kContext, "Add more Gateway"));
  btnSearch->setText(QCoreApplication::translate(kContext, "Save and Refresh"));
  btnOK->setText(QCoreApplication::translate(kContext, "Save"));
  btnCancel->setText(QCoreApplication::translate(kContext, "Cancel"));
}
