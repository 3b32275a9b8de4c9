// SettingVersionUpdateWidget: the version dialog's update notice. Current
// and new version, the release notes, and two buttons: upgrade (install,
// when the installer of this version is already downloaded) and later
// (exit, when the update is forced). Filled once at construction from the
// newest-version record; every action goes to the main window as a signal.
// GUI thread only.
#pragma once
#include <QString>

#include "shell/widgets/qz_title_abstract_widget.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

class SettingVersionUpdateWidget : public QZTitleAbstractWidget {
  Q_OBJECT

 public:
  SettingVersionUpdateWidget();

  QVBoxLayout* verticalLayout = nullptr;
  QLabel* stNewVersionImage = nullptr;
  QLabel* pNewVersionHintLabel = nullptr;
  QLabel* pCurrentVersionLabel = nullptr;
  QLabel* pNewVersionGuideImage = nullptr;
  QLabel* pNewVersionLabel = nullptr;
  QLabel* pRightsLabel = nullptr;
  QLabel* pVersionInfoLabel = nullptr;
  QTextEdit* pVersionInfoTextEdit = nullptr;
  QLabel* pNewestVersionDownloadedIcon = nullptr;
  QLabel* pNewestVersionDownloadedLabel = nullptr;
  QPushButton* btnVersionUpdateLeft = nullptr;
  QPushButton* btnVersionUpdateRight = nullptr;

 signals:
  void signalInstallNewestVersion();
  void signalUpgradeNewestVersion();

 public slots:
  void slotVersionUpdateLeftButtonClick();
  void slotVersionUpdateRightButtonClick();
  void slotSimulateClick(int iCode) override;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();
  // The texts that depend on the record and the installer state.
  void applyState();

  bool forced = false;
  bool downloaded = false;
  QString newVersionName;
};
