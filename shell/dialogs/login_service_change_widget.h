// LoginServiceChangeWidget: a small frameless pop-up menu of up to three
// entries stacked vertically, shown by its owner under a tool button. A
// click reports the entry's number (0 top, 2 middle, 1 bottom) and closes
// the menu; losing activation closes it too. GUI thread only.
#pragma once
#include <QDialog>

class QPushButton;
class QVBoxLayout;

class LoginServiceChangeWidget : public QDialog {
  Q_OBJECT

 public:
  explicit LoginServiceChangeWidget(QWidget* parent = nullptr);

  // Texts elided at the right to the menu width less 35 px (less the text
  // margin too for entry 0); the tool tip is the whole text.
  void setFirstButtonText(const QString& text);
  void setSecondButtonText(const QString& text);
  void setThirdButtonText(const QString& text);
  void setFirstButtonTextMargin(int margin) { firstTextMargin = margin; }
  void setFirstButtonStyleSheet(const QString& sheet);
  void setSecondButtonStyleSheet(const QString& sheet);
  void setThirdButtonStyleSheet(const QString& sheet);
  void setBackgroundStyleSheet(const QString& sheet);
  void setMenuWidth(int width);
  void setMenuHeight(int height);
  void hideThirdButton();
  void showSecondButtonOnly();
  int menuWidth() const { return width_; }

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* mainLayout = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QPushButton* btnCloudService = nullptr;
  QPushButton* btnUserGuide = nullptr;
  QPushButton* btnLocalService = nullptr;

 signals:
  void signalButtonClicked(int number);
  void signalHideWidget();

 public slots:
  void slotFirstButtonClicked();
  void slotSecondButtonClicked();
  void slotThirdButtonClicked();

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();
  void setElidedText(QPushButton* button, const QString& text, int room);

  int width_ = 180;
  int firstTextMargin = 0;
};
