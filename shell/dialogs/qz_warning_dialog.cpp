/*
 * Implements a modal message box in two layers: a page with icon, message and detail, and a titled
 * dialog that holds this page as a member and styles the buttons around it. The page starts with
 * translated placeholder texts, which setTexts replaces with the caller's. It remembers the
 * placeholders it applied last, so a language change can renew those and leave the caller's texts
 * alone. The usual path is to construct the dialog with an icon kind, then call execWithTexts,
 * which fills in the texts, fits the sizes and blocks until the dialog is closed.
 */
#include "shell/dialogs/qz_warning_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "shell/widgets/qz_widget_utils.h"
#include "shell/dialogs/qz_progress_dialog.h"
#include "shell/startup/shell_resources.h"

namespace {

const char* const kOkStyle =
    "QPushButton{     border: none;     color: #ffffff;     letter-spacing: 0;    "
    "background-color: #00a870;     font: 13px;     text-align: center;    border-radius: 3px; "
    "}     QPushButton:hover{     background-color: #14d188; }";
// Equal minimum and maximum widths pin the button at 110 pixels, whatever the length of its
// translated caption.
const char* const kWarningCancelStyle =
    "QPushButton{     border-radius: 3px;     border: 1px solid #00a870;     min-width:110px;    "
    "max-width:110px;    color:#00a870;    background-color: #272727;     font: 13px; }     "
    "QPushButton:hover,QPushButton:pressed{     background-color: #272727;    color: #14d188}";

// Replaces a label's text only while it still equals what was applied last. On the first call both
// are empty, so the placeholder goes in; after a caller sets "Disk full" the comparison fails and
// that text stays. The remembered value is updated in both cases, so it tracks the current
// language.
template <typename W>
void ApplyWarningText(W* w, const QString& fresh, QString* last) {
  if (w->text() == *last) w->setText(fresh);
  *last = fresh;
}

}  // namespace

QString QZWarningWidget::iconPath(int iconKind) {
  switch (iconKind) {
    case kWarningIconWarning:
      return QStringLiteral(":/CustoviaSystem/Resources/warning_max.png");
    case kWarningIconSuccess:
      return QStringLiteral(":/CustoviaSystem/Resources/success_max.png");
    // Also reached for kWarningIconNone, whose icon is loaded but then hidden by the constructor.
    default:
      return QStringLiteral(":/CustoviaSystem/Resources/error_max.png");
  }
}

QZWarningWidget::QZWarningWidget(QWidget*, int iconKind) {
  // Comes before the pixmap is loaded, because a ":/" path resolves only once its resource data is
  // registered.
  ShellInitResources();
  setupUi();
  labelImage->setPixmap(QPixmap(iconPath(iconKind)));
  if (iconKind == kWarningIconNone) labelImage->hide();
}

void QZWarningWidget::setupUi() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("QZWarningWidget"));
  resize(430, 100);
  setMinimumSize(430, 100);
  // The width is fixed at 430 by the equal minimum and maximum, while 16777215 is Qt's "no limit"
  // for the height. Long texts therefore wrap and make the page taller, not wider.
  setMaximumSize(430, 16777215);
  setStyleSheet(QString());
  verticalLayout_3 = new QVBoxLayout(this);
  verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
  verticalLayout_3->setSpacing(0);
  verticalLayout_3->setContentsMargins(0, 0, 0, 0);
  horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(12);
  horizontalLayout->setContentsMargins(16, 16, 16, 6);

  verticalLayout_2 = new QVBoxLayout();
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(6);
  // -1: the default margin of a nested layout.
  verticalLayout_2->setContentsMargins(-1, 8, -1, -1);
  labelImage = new QLabel(this);
  labelImage->setObjectName(QStringLiteral("labelImage"));
  labelImage->setMinimumSize(48, 48);
  labelImage->setMaximumSize(48, 48);
  labelImage->setStyleSheet(QString());
  verticalLayout_2->addWidget(labelImage);
  // Takes up the spare height below the icon, so the icon stays at the top beside a long message.
  verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  horizontalLayout->addLayout(verticalLayout_2);

  verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  labelMainContent = new QLabel(this);
  labelMainContent->setObjectName(QStringLiteral("labelMainContent"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHorizontalStretch(0);
  policy.setVerticalStretch(0);
  // A newly built QSizePolicy has this flag off, so the label's own setting is carried over before
  // its policy is replaced.
  policy.setHeightForWidth(labelMainContent->sizePolicy().hasHeightForWidth());
  labelMainContent->setSizePolicy(policy);
  labelMainContent->setStyleSheet(QStringLiteral("QLabel {\n\tmargin-top: 8px;\n}"));
  labelMainContent->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
  labelMainContent->setWordWrap(true);
  verticalLayout->addWidget(labelMainContent, 0, Qt::AlignTop);
  verticalLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
  labelMinorContent = new QLabel(this);
  labelMinorContent->setObjectName(QStringLiteral("labelMinorContent"));
  labelMinorContent->setStyleSheet(QStringLiteral("padding-left:1px;"));
  labelMinorContent->setWordWrap(true);
  verticalLayout->addWidget(labelMinorContent);
  verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  horizontalLayout->addLayout(verticalLayout);
  verticalLayout_3->addLayout(horizontalLayout);

  retranslateUi();
  // Matches slots to children by object name, so it has to run after the children have been
  // created and named.
  QMetaObject::connectSlotsByName(this);
}

// Runs once from setupUi and again on each language change, so it must not overwrite what a caller
// has set. The window title gets the same "still our own?" test as the labels, written out because
// a window title is not a text() property.
void QZWarningWidget::retranslateUi() {
  const char* ctx = "QZWarningWidget";
  QString title = QZWindowTitle(QString());
  if (windowTitle() == ownWindowTitle) setWindowTitle(title);
  ownWindowTitle = title;
  labelImage->setText(QString());
  // The literal is both the lookup key and the fallback: translate returns it unchanged when there
  // is no translation, so editing it detaches existing translations.
  ApplyWarningText(labelMainContent,
               QCoreApplication::translate(ctx, "<html><head/><body><p>问题</p></body></html>"),
               &ownMessage);
  ApplyWarningText(labelMinorContent,
               QCoreApplication::translate(ctx, "<html><head/><body><p>可能的解决方法</p></body></html>"),
               &ownDetail);
}

// The labels are fitted before the page, whose size depends on them. These texts differ from the
// remembered placeholders, which is how they survive a language change.
void QZWarningWidget::setTexts(const QString& message, const QString& detail) {
  labelMainContent->setText(message);
  labelMinorContent->setText(detail);
  labelMainContent->adjustSize();
  labelMinorContent->adjustSize();
  adjustSize();
}

void QZWarningWidget::setContentStyleSheets(const QString& messageStyle,
                                            const QString& detailStyle) {
  if (!messageStyle.isEmpty()) labelMainContent->setStyleSheet(messageStyle);
  if (!detailStyle.isEmpty()) labelMinorContent->setStyleSheet(detailStyle);
}

void QZWarningWidget::changeEvent(QEvent* e) {
  // The caller's message and detail stay; only the page's own
  // placeholders are translated again.
  if (e->type() == QEvent::LanguageChange) retranslateUi();
  QZTitleAbstractWidget::changeEvent(e);
}

// The page is a member, not a heap object. Members are destroyed before the base class, and a
// widget's destructor detaches it from its parent, so the dialog does not delete it a second time.
QZWarningDialog::QZWarningDialog(QWidget* parent, int iconKind, bool showCancel)
    : QZTitleStyleDialog(parent), warningPage(this, iconKind) {
  setContentWidget(&warningPage);
  setButtonsVisible(true, showCancel);
  setFrameless();
  setButtonStyleSheets(QString::fromLatin1(kOkStyle), QString::fromLatin1(kWarningCancelStyle));
  prepareLoading(QString::fromLatin1(QZProgressDialog::kDefaultMovie));
}

// The title bar gets the bare title, while the window title goes through QZWindowTitle. Sizes are
// then fitted outwards from labels to page to dialog; fitting the dialog earlier would use the old
// page size.
void QZWarningDialog::setTexts(const QString& title, const QString& message,
                               const QString& detail) {
  setTitleText(title);
  setWindowTitle(QZWindowTitle(title));
  warningPage.labelMainContent->setText(message);
  warningPage.labelMinorContent->setText(detail);
  warningPage.labelMainContent->adjustSize();
  warningPage.labelMinorContent->adjustSize();
  warningPage.adjustSize();
  adjustSize();
}

// Texts and sizes are set first because exec does not return until the dialog is closed. The same
// dialog can be run again with other texts.
int QZWarningDialog::execWithTexts(const QString& title, const QString& message,
                                   const QString& detail) {
  setTexts(title, message, detail);
  return exec();
}

void QZWarningDialog::setContentStyleSheets(const QString& messageStyle,
                                            const QString& detailStyle) {
  warningPage.setContentStyleSheets(messageStyle, detailStyle);
}
