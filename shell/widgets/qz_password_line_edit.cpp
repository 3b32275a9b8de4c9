/*
 * Puts one clickable icon at the end of a line edit and ties it to a two-way switch. In the
 * password edit the echo mode itself is the state and the icon follows it; in the e-mail edit a
 * flag is the state and the owner acts on the signals.
 */
#include "shell/widgets/qz_password_line_edit.h"

#include <QAction>

QZPasswordLineEdit::QZPasswordLineEdit(QWidget* parent) : QLineEdit(parent) {}

// No echo mode is set here. The action starts with the icon for masked text, so the owner puts the
// edit in Password mode itself.
void QZPasswordLineEdit::setActionIcons(const QString& visibleIconFile, const QString& hiddenIconFile) {
  removeShowAction();
  visibleIcon.addFile(visibleIconFile, QSize(), QIcon::Normal, QIcon::Off);
  hiddenIcon.addFile(hiddenIconFile, QSize(), QIcon::Normal, QIcon::Off);
  action = addAction(hiddenIcon, QLineEdit::TrailingPosition);
  connect(action, &QAction::triggered, this, &QZPasswordLineEdit::slotShowPwdActionTriggered);
}

void QZPasswordLineEdit::removeShowAction() {
  // Deleting the action also takes it off the edit. Setting the pointer to null allows repeated
  // calls, as deleting null does nothing.
  delete action;
  action = nullptr;
}

// The two other echo modes, NoEcho and PasswordEchoOnEdit, are left unchanged. The null checks let
// the slot switch the mode without an action.
void QZPasswordLineEdit::slotShowPwdActionTriggered() {
  if (echoMode() == QLineEdit::Normal) {
    setEchoMode(QLineEdit::Password);
    if (action != nullptr) action->setIcon(hiddenIcon);
  } else if (echoMode() == QLineEdit::Password) {
    setEchoMode(QLineEdit::Normal);
    if (action != nullptr) action->setIcon(visibleIcon);
  }
}

QZResetPwdEmailLineEdit::QZResetPwdEmailLineEdit(QWidget* parent) : QLineEdit(parent) {}

void QZResetPwdEmailLineEdit::setTipIcon(const QString& iconFile) {
  removeTipAction();
  tipIcon.addFile(iconFile, QSize(), QIcon::Normal, QIcon::Off);
  action = addAction(tipIcon, QLineEdit::TrailingPosition);
  connect(action, &QAction::triggered, this, &QZResetPwdEmailLineEdit::slotShowTipActionTriggered);
}

// tipShown is kept: if the tip was open, the first click on a new action closes it.
void QZResetPwdEmailLineEdit::removeTipAction() {
  delete action;
  action = nullptr;
}

void QZResetPwdEmailLineEdit::slotShowTipActionTriggered() {
  // Flipped before the signal, so a receiver that asks isTipShown() already gets the new state.
  tipShown = !tipShown;
  if (tipShown)
    emit signalShowResetPwdEmailInfoTip();
  else
    emit signalHideResetPwdEmailInfoTip();
}
