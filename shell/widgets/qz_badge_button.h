// QZBadgeButton: a push button with a red number badge in its top-right
// corner (for example unread messages). The badge is 0..50; 0 draws none.
#pragma once
#include <QPushButton>

class QZBadgeButton : public QPushButton {
  Q_OBJECT

 public:
  static constexpr int kMaxBadge = 50;

  explicit QZBadgeButton(QWidget* parent = nullptr);

  int badge() const { return count; }
  // Each clamps to 0..50 and repaints at once.
  void setBadge(int n);
  void addBadge(int n);
  void clearBadge();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int count = 0;
};
