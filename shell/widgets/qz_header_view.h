// QZHeaderView: a table header that draws a select-all check box in one
// column and two small sort arrows in a time column. A click on the check
// column flips the check state and says so by signal; clicks on the time
// column sort ascending and descending in turn (0 ascending, 1 descending).
// The arrow buttons never show as widgets: they are rendered into the time
// section when it is painted. GUI thread only.
#pragma once
#include <QCheckBox>
#include <QHeaderView>

class QPushButton;

class QZHeaderView : public QHeaderView {
  Q_OBJECT

 public:
  QZHeaderView(int checkColumn, Qt::Orientation orientation, QWidget* parent, int timeColumn);

  void setCheckBoxOffset(int x) { checkBoxOffset = x; }
  void setSortButtonOffset(int x) { sortButtonOffset = x; }
  bool isChecked() const { return checked; }
  QPushButton* upButton() const { return btnUp; }
  QPushButton* downButton() const { return btnDown; }

  static const char kUpPlainStyle[];
  static const char kUpHighlightedStyle[];
  static const char kDownPlainStyle[];
  static const char kDownHighlightedStyle[];

 signals:
  void signalStateChanged(bool checked);
  void signalTimeSort(int order);

 public slots:
  // Sets the state without a signal; the same state repaints nothing.
  void setCheckEx(bool bCheck);
  void slotTimeUpButtonClicked();
  void slotTimeDownButtonClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  bool checked = false;
  int checkBoxOffset = 12;
  int checkColumn;
  int timeColumn;
  int sortButtonOffset = 0;
  QCheckBox styleCheckBox;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  bool nextAscending = true;
};
