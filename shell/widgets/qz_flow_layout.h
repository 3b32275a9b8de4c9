// QZFlowLayout: places its items left to right and wraps them into further
// rows when the width runs out; its height follows the width. A negative
// gap takes the parent's spacing. It owns its items. GUI thread only.
#pragma once
#include <QLayout>
#include <QList>
#include <QStyle>

class QZFlowLayout : public QLayout {
 public:
  QZFlowLayout(QWidget* parent, int margin = -1, int horizontalGap = -1, int verticalGap = -1);
  explicit QZFlowLayout(int margin = -1, int horizontalGap = -1, int verticalGap = -1);
  ~QZFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int horizontalGap() const;
  int verticalGap() const;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  QLayoutItem* takeAt(int index) override;

 private:
  // Lays the items out in rect (moving them only when placing) and gives
  // the height used.
  int doLayout(const QRect& rect, bool placing) const;
  int spacingFromParent(QStyle::PixelMetric metric) const;

  QList<QLayoutItem*> items;
  int hGap;
  int vGap;
};
