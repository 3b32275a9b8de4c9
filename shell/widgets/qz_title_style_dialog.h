// QZTitleStyleDialog: the frameless dialog frame of the shell. A title bar
// (title, return button, close button), one exchangeable content page, a
// bar with OK and Cancel and a bar with a skip button. The frame has no
// logic of its own: OK, the close button (or Escape) and Cancel (or the
// return button) become the codes 1, 2 and 0 for the content page, which
// ends the dialog (exec returns the code it chose).
//
// Texts set by the caller (title, button texts, window title) survive a
// language change; the frame re-translates only the texts it set itself.
#pragma once
#include <QSize>
#include <QString>

#include "shell/widgets/qz_base_widgets.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class QZTitleAbstractWidget;

class QZTitleStyleDialog : public QZBaseDialog {
  Q_OBJECT

 public:
  explicit QZTitleStyleDialog(QWidget* parent = nullptr);

  // Puts page in place of the current one (which is hidden and
  // disconnected, not deleted) and connects the button codes to it.
  void setContentWidget(QZTitleAbstractWidget* page);
  QZTitleAbstractWidget* contentWidget() const { return content; }

  QSize sizeHint() const override;

  void setTitleText(const QString& text);
  // actionWidget shows while either button does.
  void setButtonsVisible(bool ok, bool cancel);
  void setCloseButtonVisible(bool visible);
  void setReturnButtonVisible(bool visible);
  void setTitleBarVisible(bool visible);
  void showTitleBar();
  void hideTitleBar();
  // The skip button is connected to nothing; its user connects clicked().
  void showSkipButton();
  void hideSkipButton();
  void setButtonTexts(const QString& ok, const QString& cancel);
  void setOkButtonText(const QString& text);
  void setReturnButtonText(const QString& text);
  void setSkipButtonText(const QString& text);
  // An empty style leaves that button's style sheet as it is.
  void setButtonStyleSheets(const QString& ok, const QString& cancel);
  void setCloseButtonStyle(const QString& style, const QSize& size);
  void setReturnButtonStyleSheet(const QString& style);
  void setTitleStyleSheet(const QString& style);
  void showContentWidget();

  // The frame's widgets, by their object names.
  QWidget* titleWidget = nullptr;
  QPushButton* btnReturn = nullptr;
  QLabel* labelTitle = nullptr;
  QPushButton* btnClose = nullptr;
  QWidget* actionWidget = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QWidget* skipWidget = nullptr;
  QPushButton* btnSkip = nullptr;
  QVBoxLayout* dialogLayout = nullptr;

 signals:
  void signalSimulateClick(int iCode);

 public slots:
  // Ends the dialog with iCode.
  virtual void slotSimulateDone(int iCode);
  virtual void slotButtonOKClick();
  virtual void slotButtonExitClick();
  virtual void slotButtonCancelClick();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Starts the window system's move of this window by the mouse; false
  // when the platform cannot.
  virtual bool startTitleMove();

 private:
  void setupUi();
  void retranslateUi();

  QHBoxLayout* horizontalLayout_2 = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QZTitleAbstractWidget* content = nullptr;  // not owned
  // The frame's own texts as last applied, to tell them from the caller's.
  QString ownWindowTitle, ownReturn, ownTitle, ownOk, ownCancel, ownSkip;
};
