// QZTitleAbstractWidget: a content page of the titled dialog frame. The
// frame turns each of its buttons into a code (0 cancel, 1 OK, 2 exit) and
// hands it to the page; the page decides whether, and with which code, the
// dialog closes. By default every code closes it with that code.
#pragma once
#include "shell/widgets/qz_base_widgets.h"

class QZTitleStyleDialog;

class QZTitleAbstractWidget : public QZBaseWidget {
  Q_OBJECT

 public:
  // The codes of the frame's buttons.
  enum ButtonCode { kCancel = 0, kOk = 1, kExit = 2 };

  QZTitleAbstractWidget();

  QZTitleStyleDialog* titleDialog() const { return dialog; }
  void setTitleDialog(QZTitleStyleDialog* titleDialog) { dialog = titleDialog; }

  // By default: signalSimulateDone with the same code.
  virtual void onSimulateClick(int code);

 signals:
  // Ends the hosting dialog with iCode.
  void signalSimulateDone(int iCode);

 public slots:
  // Codes 0..2 go to onSimulateClick; others do nothing.
  virtual void slotSimulateClick(int iCode);

 private:
  QZTitleStyleDialog* dialog = nullptr;  // not owned
};
