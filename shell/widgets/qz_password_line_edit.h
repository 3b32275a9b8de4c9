// Line edits with a trailing action: QZPasswordLineEdit shows or hides its
// text (the eye icon tells which), QZResetPwdEmailLineEdit opens and closes
// an information tip next to the e-mail field by signal. The icons are the
// caller's files; neither edit sets any by itself. GUI thread only.
#pragma once
#include <QIcon>
#include <QLineEdit>
#include <QString>

class QAction;

class QZPasswordLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit QZPasswordLineEdit(QWidget* parent = nullptr);

  // Replaces the action: the visible icon shows while the text is shown,
  // the hidden icon while it is masked (and at first).
  void setActionIcons(const QString& visibleIconFile, const QString& hiddenIconFile);
  void removeShowAction();
  QAction* showAction() const { return action; }

 public slots:
  void slotShowPwdActionTriggered();

 private:
  QIcon visibleIcon;
  QIcon hiddenIcon;
  QAction* action = nullptr;
};

class QZResetPwdEmailLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit QZResetPwdEmailLineEdit(QWidget* parent = nullptr);

  void setTipIcon(const QString& iconFile);
  void removeTipAction();
  QAction* tipAction() const { return action; }
  bool isTipShown() const { return tipShown; }

 signals:
  void signalShowResetPwdEmailInfoTip();
  void signalHideResetPwdEmailInfoTip();

 public slots:
  void slotShowTipActionTriggered();

 private:
  QIcon tipIcon;
  QAction* action = nullptr;
  bool tipShown = false;
};
