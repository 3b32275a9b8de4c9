// QZWarningDialog: the shell's message box, a titled dialog frame whose
// page, QZWarningWidget, shows a 48-by-48 icon beside a message and a
// detail text, with a green OK button and an optional Cancel button.
// exec returns 1 for OK (or Enter), 0 for Cancel, 2 for the close button
// (or Escape).
#pragma once
#include <QString>

#include "shell/widgets/qz_title_abstract_widget.h"
#include "shell/widgets/qz_title_style_dialog.h"

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// Icon kinds of the warning dialog (not the toast's kinds).
enum WarningIconKind {
  kWarningIconWarning = 1,
  kWarningIconNone = 3,  // the icon is hidden
  kWarningIconSuccess = 4,
  // every other kind: the error icon
};

class QZWarningWidget : public QZTitleAbstractWidget {
  Q_OBJECT

 public:
  // The parent is not used: the page gets its parent from the dialog that
  // takes it in.
  QZWarningWidget(QWidget* parent, int iconKind);

  void setTexts(const QString& message, const QString& detail);
  // An empty style leaves that label's style sheet as it is.
  void setContentStyleSheets(const QString& messageStyle, const QString& detailStyle);

  // The resource of the icon of a kind.
  static QString iconPath(int iconKind);

  QVBoxLayout* verticalLayout_3 = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QLabel* labelImage = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* labelMainContent = nullptr;
  QLabel* labelMinorContent = nullptr;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();

  // The page's own texts as last applied, to tell them from the caller's.
  QString ownWindowTitle, ownMessage, ownDetail;
};

class QZWarningDialog : public QZTitleStyleDialog {
 public:
  QZWarningDialog(QWidget* parent, int iconKind, bool showCancel);

  // Title (title bar and window), message and detail; then the labels, the
  // page and the dialog fit the texts.
  void setTexts(const QString& title, const QString& message, const QString& detail);
  // setTexts, then runs the dialog modally; its result.
  int execWithTexts(const QString& title, const QString& message, const QString& detail);
  void setContentStyleSheets(const QString& messageStyle, const QString& detailStyle);

  QZWarningWidget* page() { return &warningPage; }

 private:
  QZWarningWidget warningPage;
};
