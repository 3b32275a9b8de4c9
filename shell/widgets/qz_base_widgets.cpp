/*
 * Hooks the mixins into the widgets' events: both bases refit the loading display on a resize, and
 * the dialog also recentres on resize and show.
 */
#include "shell/widgets/qz_base_widgets.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "shell/widgets/qz_widget_utils.h"

QZBaseDialog::QZBaseDialog(QWidget* parent)
    : QDialog(parent), QZAbstractBaseImpl(this), QZAbstractTimeImpl(this) {}

void QZBaseDialog::resizeEvent(QResizeEvent* e) {
  fitLoadingToHost();
  centerOnParent(this);
  QDialog::resizeEvent(e);
}

void QZBaseDialog::showEvent(QShowEvent* e) {
  centerOnParent(this);
  setAttribute(Qt::WA_Mapped);
  QDialog::showEvent(e);
}

QZBaseWidget::QZBaseWidget() : QWidget(nullptr), QZAbstractBaseImpl(this), QZAbstractTimeImpl(this) {}

// Initialises a style option from the widget and has the style draw PE_Widget, through which a
// style sheet's background and border get painted.
void QZBaseWidget::paintEvent(QPaintEvent* e) {
  QStyleOption option(1);
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  painter.end();
  QWidget::paintEvent(e);
}

void QZBaseWidget::resizeEvent(QResizeEvent* e) {
  fitLoadingToHost();
  QWidget::resizeEvent(e);
}
