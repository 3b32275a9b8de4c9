// QZComboListDelegate: the row painter of the shell's combo-box lists:
// dark rows (lighter under the mouse), white text elided at the right, the
// whole text as a tool tip when the mouse is over a row. Installed by its
// user with QComboBox::setItemDelegate; it has no object parent.
#pragma once
#include <QStyledItemDelegate>

class QComboBox;

class QZComboListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit QZComboListDelegate(QComboBox* comboBox);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
