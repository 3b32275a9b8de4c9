// SettingNewestVersionDownloadFinishedWidget: the version dialog's page
// when the installer download has ended: success with Install, or the
// failure text with Cancel and Retry. GUI thread only.
#pragma once
#include <QString>

#include "shell/widgets/qz_title_abstract_widget.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class SettingNewestVersionDownloadFinishedWidget : public QZTitleAbstractWidget {
  Q_OBJECT

 public:
  SettingNewestVersionDownloadFinishedWidget();

  // 0 success, else the failure code; text shown beside the icon.
  void setResult(int code, const QString& text);
  int resultCode() const { return result; }

  QVBoxLayout* verticalLayout = nullptr;
  QLabel* pDownloadResultHintIcon = nullptr;
  QLabel* pDownloadResultHintLabel = nullptr;
  QPushButton* btnDownloadResultRightButton = nullptr;
  QPushButton* btnDownloadResultLeftButton = nullptr;

 signals:
  void signalDownloadNewestVersion();
  void signalNewestVersionInstall();

 public slots:
  void slotDownloadLeftButtonClicked();
  void slotDownloadRightButtonClicked();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();
  void applyButtonTexts();

  int result = 0;
  bool resultSet = false;
};
