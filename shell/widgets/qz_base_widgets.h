// QZBaseDialog and QZBaseWidget: the bases of the shell's dialogs and
// pages, a QDialog or QWidget with both mixins (the loading, toast and
// frame services, and the time conversions) on itself.
#pragma once
#include <QDialog>
#include <QWidget>

#include "shell/widgets/qz_abstract_base_impl.h"
#include "shell/widgets/qz_abstract_time_impl.h"

// A dialog kept centred over its parent, inside the parent's screen.
class QZBaseDialog : public QDialog, public QZAbstractBaseImpl, public QZAbstractTimeImpl {
  Q_OBJECT

 public:
  explicit QZBaseDialog(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
};

// A page that style sheets can paint (background, border), as a plain
// QWidget subclass would not be.
class QZBaseWidget : public QWidget, public QZAbstractBaseImpl, public QZAbstractTimeImpl {
  Q_OBJECT

 public:
  QZBaseWidget();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
};
