// The main window's form: the title bar with logo, load rings and buttons
// over the page stack (the web page and the loading page), and its texts.
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/window/custovia_system.h"
#include "shell/window/custovia_system_frame_math.h"
#include "shell/widgets/qz_badge_button.h"

namespace {

// Builds the window's widget tree in code: small helpers make the repeated pieces, and setupUi
// assembles them and leaves the pointers in public members that the rest of the class works on.
// Texts are kept apart in retranslateUi, which runs once the tree stands and again on a language
// change. setupUi has to run before SetupFrameless and CreatePies, since these use centralArea,
// topWidget and the ring layouts without a null check.
QPushButton* TitleButton(QPushButton* button, const char* name, QWidget* parent) {
  button->setParent(parent);
  button->setObjectName(QLatin1String(name));
  button->setFixedSize(20, 20);
  button->setCursor(QCursor(Qt::PointingHandCursor));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Makes the box for one load ring: a circle slot, an 8 px gap and a text column. Both slots come
// back empty, and CreatePies fills them later. The height of 30 is exactly two 15 px labels; the
// memory box, 84 wide, takes the 20 px ring, the gap and a 55 px label, 83 in all.
QWidget* LoadWidget(QWidget* parent, const char* name, int width, const char* outer, const char* inner,
                    const char* circle, const char* names, QHBoxLayout** circleOut, QVBoxLayout** namesOut) {
  QWidget* w = new QWidget(parent);
  w->setObjectName(QLatin1String(name));
  w->setFixedSize(width, 30);
  QHBoxLayout* outerLayout = new QHBoxLayout(w);
  outerLayout->setObjectName(QLatin1String(outer));
  QHBoxLayout* innerLayout = new QHBoxLayout();
  innerLayout->setObjectName(QLatin1String(inner));
  QHBoxLayout* circleLayout = new QHBoxLayout();
  circleLayout->setObjectName(QLatin1String(circle));
  QVBoxLayout* namesLayout = new QVBoxLayout();
  namesLayout->setObjectName(QLatin1String(names));
  // The style's default margins would not fit into 30 px, so all four layouts are set to zero. The
  // casts give the braced list one element type; mixed pointer types would not compile.
  for (QBoxLayout* l : {static_cast<QBoxLayout*>(outerLayout), static_cast<QBoxLayout*>(innerLayout),
                        static_cast<QBoxLayout*>(circleLayout), static_cast<QBoxLayout*>(namesLayout)}) {
    l->setSpacing(0);
    l->setContentsMargins(0, 0, 0, 0);
  }
  innerLayout->addLayout(circleLayout);
  innerLayout->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  innerLayout->addLayout(namesLayout);
  // The inner layouts were made without a parent; addLayout hands them over, so deleting w frees
  // them too.
  outerLayout->addLayout(innerLayout);
  *circleOut = circleLayout;
  *namesOut = namesLayout;
  return w;
}

QLabel* CentredLabel(QWidget* parent, const char* name, const char* style) {
  QLabel* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setStyleSheet(QString::fromUtf8(style));
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// Centres a widget by giving the free width to equal stretches on both sides. The returned row has
// no parent, so the caller must pass it to addLayout.
QHBoxLayout* CentredRow(QWidget* widget) {
  QHBoxLayout* row = new QHBoxLayout();
  row->addStretch();
  row->addWidget(widget);
  row->addStretch();
  return row;
}

}  // namespace

// Must run once: a second call would build a second tree and overwrite the member pointers.
// Creation order matters in the title row, filled from left to right, and in the page stack.
void CustoviaSystem::setupUi() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("CustoviaSystem"));
  // A starting size; at the first show FirstPlacement replaces it and the minimum with values
  // worked out from the screen's free area.
  resize(kMinimumWidth, kMinimumHeight);
  setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // 16777215 is Qt's own upper bound for a widget, so this means no limit. mouseReleaseEvent sets
  // it again to lift a fixed size.
  setMaximumSize(16777215, 16777215);
  setStyleSheet(QStringLiteral("\nQWidget\n{\n\tfont-family: Manrope;\n}\n"));

  centralArea = new QWidget(this);
  centralArea->setObjectName(QStringLiteral("centralWidget"));
  verticalLayout = new QVBoxLayout(centralArea);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  topWidget = new QWidget(centralArea);
  topWidget->setObjectName(QStringLiteral("topWidget"));
  topWidget->setFixedHeight(52);
  horizontalLayout = new QHBoxLayout(topWidget);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(20);
  horizontalLayout->setContentsMargins(24, 10, 10, 10);
  stLogo = new QLabel(topWidget);
  stLogo->setObjectName(QStringLiteral("stLogo"));
  stLogo->setFixedSize(68, 36);
  stLogo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  horizontalLayout->addWidget(stLogo);
  // Takes the free width and so pushes whatever follows to the right edge. The 3000 is a preferred
  // width; an Expanding spacer may shrink below it, so it does not force the window wider.
  horizontalLayout->addItem(new QSpacerItem(3000, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  QHBoxLayout* loads = new QHBoxLayout();
  loads->setObjectName(QStringLiteral("horizontalLayout_7"));
  loads->setSpacing(0);
  horizontalWidget_2 = LoadWidget(topWidget, "horizontalWidget_2", 76, "horizontalLayout_8", "horizontalLayoutCPU",
                                  "horizontalLayoutCPUCircle", "verticalLayoutCPUName", &horizontalLayoutCPUCircle,
                                  &verticalLayoutCPUName);
  horizontalWidget_3 = LoadWidget(topWidget, "horizontalWidget_3", 84, "horizontalLayout_9", "horizontalLayoutMemory",
                                  "horizontalLayoutMemoryCircle", "verticalLayoutMemoryName",
                                  &horizontalLayoutMemoryCircle, &verticalLayoutMemoryName);
  loads->addWidget(horizontalWidget_2);
  loads->addWidget(horizontalWidget_3);
  horizontalLayout->addLayout(loads);
  // Created before the call because TitleButton returns a QPushButton pointer, which does not
  // convert back to QZBadgeButton; its result is dropped.
  btnFileOpen = new QZBadgeButton();
  TitleButton(btnFileOpen, "btnFileOpen", topWidget);
  btnHelp = TitleButton(new QPushButton(), "btnHelp", topWidget);
  // Checkable so that the button can stay down while its drop-down is open; eventFilter clears the
  // check when the drop-down hides.
  btnHelp->setCheckable(true);
  btnSet = TitleButton(new QPushButton(), "btnSet", topWidget);
  btnSet->setCheckable(true);
  QPalette palette = btnSet->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Button, QColor(33, 33, 33));
    palette.setColor(group, QPalette::Base, QColor(33, 33, 33));
    palette.setColor(group, QPalette::Window, QColor(33, 33, 33));
    palette.setColor(group, QPalette::ToolTipBase, QColor(170, 170, 170));
    palette.setColor(group, QPalette::ToolTipText, QColor(255, 0, 0));
  }
  btnSet->setPalette(palette);
  btnSet->setToolTipDuration(-1);
  verticalWidget11_3 = new QWidget(topWidget);
  verticalWidget11_3->setObjectName(QStringLiteral("verticalWidget11_3"));
  verticalWidget11_3->setFixedSize(1, 26);
  verticalWidget11_3->setStyleSheet(
      QStringLiteral("QWidget\n{\n\tborder-style:solid;\n\tborder-width:1px;\n\tborder-color:rgb(97,97,97);\n}"));
  QVBoxLayout* separator = new QVBoxLayout(verticalWidget11_3);
  separator->setObjectName(QStringLiteral("verticalLayout_10"));
  btnMin = TitleButton(new QPushButton(), "btnMin", topWidget);
  // btnMax and btnRestore are neighbours in the row and take turns; a hidden widget takes no room
  // in a layout, so swapping them does not shift the other buttons.
  btnMax = TitleButton(new QPushButton(), "btnMax", topWidget);
  btnRestore = TitleButton(new QPushButton(), "btnRestore", topWidget);
  btnRestore->setStyleSheet(
      QStringLiteral("QPushButton{\n\tborder-image: url(:/CustoviaSystem/Resources/statusbar_restore_normal.png);}\n"
                     "QPushButton:hover{\n\tborder-image: url(:/CustoviaSystem/Resources/statusbar_restore_hover.png);}\n"
                     "QPushButton:pressed{\n\tborder-image: "
                     "url(:/CustoviaSystem/Resources/statusbar_restore_press.png);}"));
  btnClose = TitleButton(new QPushButton(), "btnClose", topWidget);
  for (QWidget* w : {static_cast<QWidget*>(btnFileOpen), static_cast<QWidget*>(btnHelp), static_cast<QWidget*>(btnSet),
                     verticalWidget11_3, static_cast<QWidget*>(btnMin), static_cast<QWidget*>(btnMax),
                     static_cast<QWidget*>(btnRestore), static_cast<QWidget*>(btnClose)})
    horizontalLayout->addWidget(w);
  verticalLayout->addWidget(topWidget);

  vertiWidget = new QWidget(centralArea);
  vertiWidget->setObjectName(QStringLiteral("vertiWidget"));
  QVBoxLayout* pages = new QVBoxLayout(vertiWidget);
  pages->setObjectName(QStringLiteral("verticalLayout_2"));
  pages->setSpacing(0);
  pages->setContentsMargins(2, 0, 2, 2);
  stackedWidget = new QStackedWidget(vertiWidget);
  stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  stackedWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  stackedWidget->setFocusPolicy(Qt::TabFocus);
  page = new QWidget();
  page->setObjectName(QStringLiteral("page"));
  localSettingLayout = new QVBoxLayout(page);
  localSettingLayout->setObjectName(QStringLiteral("localSettingLayout"));
  localSettingLayout->setSpacing(0);
  // The embedded page is another program's window and takes every mouse
  // event over it: it stays clear of the side and bottom border bands
  // (with the 2 px above), so that a press anywhere in a band resizes.
  localSettingLayout->setContentsMargins(FRAME_BAND_PX - 2, 0, FRAME_BAND_PX - 2, FRAME_BAND_PX - 2);
  // Added first and so index 0; page_2 follows as index 1. Code that switches the stack by number
  // depends on this order.
  stackedWidget->addWidget(page);

  page_2 = new QWidget();
  page_2->setObjectName(QStringLiteral("page_2"));
  QVBoxLayout* loading = new QVBoxLayout(page_2);
  loading->setObjectName(QStringLiteral("verticalLayout_3"));
  loading->setSpacing(6);
  // This spacer and the one closing the column expand equally, so the content stays in the middle
  // as the window grows; the spacers between them are fixed.
  loading->addItem(new QSpacerItem(20, 80, QSizePolicy::Minimum, QSizePolicy::Expanding));
  label = new QLabel(page_2);
  label->setObjectName(QStringLiteral("label"));
  label->setFixedSize(120, 120);
  label->setStyleSheet(QStringLiteral("border-image: url(:/CustoviaSystem/Resources/Orvex_VMS/icon5x.png);"));
  QHBoxLayout* logoRow = CentredRow(label);
  logoRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  loading->addLayout(logoRow);
  loading->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
  label_2 = CentredLabel(page_2, "label_2",
                         "QLabel\n{\n     font-family: Manrope;color: #FFFFFF; font:30px;font-weight: bold;\n}");
  QFont bold(QStringLiteral("Manrope"));
  bold.setBold(true);
  label_2->setFont(bold);
  loading->addWidget(label_2);
  loading->addItem(new QSpacerItem(20, 80, QSizePolicy::Minimum, QSizePolicy::Fixed));
  labelValue = CentredLabel(page_2, "labelValue", "font-family: Manrope;color: #FFFFFF;font:24px;");
  // A fixed box keeps the row still while the text changes length.
  labelValue->setFixedSize(78, 40);
  loading->addLayout(CentredRow(labelValue));
  loading->addItem(new QSpacerItem(20, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));
  progressBar = new QProgressBar(page_2);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  progressBar->setFixedSize(690, 8);
  progressBar->setStyleSheet(
      QStringLiteral("QProgressBar{ background-color: rgba(255,255,255,0.40);border-radius:4px;}\n        "
                     "QProgressBar::chunk {background-color: #4ACBD6;border-radius:4px;}"));
  progressBar->setValue(0);
  progressBar->setTextVisible(false);
  loading->addLayout(CentredRow(progressBar));
  loading->addItem(new QSpacerItem(20, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));
  labelWelcome = CentredLabel(page_2, "labelWelcome", "QLabel\n{\n     font-family: Manrope;color: #FFFFFF; font:16px;\n}");
  labelWelcome->setFixedSize(340, 22);
  loading->addLayout(CentredRow(labelWelcome));
  loading->addItem(new QSpacerItem(20, 80, QSizePolicy::Minimum, QSizePolicy::Expanding));
  stackedWidget->addWidget(page_2);
  pages->addWidget(stackedWidget);
  verticalLayout->addWidget(vertiWidget);
  setCentralWidget(centralArea);

  // Called after the widgets exist, since it writes to buttons and labels without a null check.
  retranslateUi();
  connect(btnMin, &QPushButton::clicked, this, &QWidget::showMinimized);
  stackedWidget->setCurrentIndex(0);
}

// Sets texts and nothing else, so it can be repeated; changeEvent calls it on a language change.
// The literals are the lookup keys of the translations and also what shows when none is found, so
// editing one cuts it off from its entry. labelValue and labelWelcome are not touched here.
void CustoviaSystem::retranslateUi() {
  setWindowTitle(tr("KORVAT安防系统"));
  btnFileOpen->setToolTip(tr("文件"));
  btnHelp->setToolTip(tr("关于"));
  btnSet->setToolTip(tr("System Settings"));
  btnMin->setToolTip(tr("最小化"));
  btnMax->setToolTip(tr("最大化"));
  btnRestore->setToolTip(tr("还原"));
  btnClose->setToolTip(tr("关闭"));
  label_2->setText(tr("Orvex Config Tool"));
  // A caption would be drawn over the button's image, so the text is cleared and the tooltip does
  // the naming.
  for (QPushButton* b : {static_cast<QPushButton*>(btnFileOpen), btnHelp, btnSet, btnMin, btnMax, btnRestore, btnClose})
    b->setText(QString());
  stLogo->setText(QString());
  label->setText(QString());
}
