/*
 * Drops codes outside the button range and lets an overridable hook answer the rest by signal.
 */
#include "shell/widgets/qz_title_abstract_widget.h"

QZTitleAbstractWidget::QZTitleAbstractWidget() = default;

void QZTitleAbstractWidget::onSimulateClick(int code) { emit signalSimulateDone(code); }

void QZTitleAbstractWidget::slotSimulateClick(int iCode) {
  if (iCode < kCancel || iCode > kExit) return;
  onSimulateClick(iCode);
}
