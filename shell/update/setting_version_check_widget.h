// SettingVersionCheckWidget: the version dialog's check page. Shows the
// running version and "Check for Updates"; every showing starts a check
// (the main window runs it and answers through
// slotCheckNewestVersionFinished) and the page shows the outcome: up to
// date, a newer version found (the main window then switches pages), or
// the failure text. GUI thread only.
#pragma once
#include <QMovie>
#include <QString>

#include "shell/widgets/qz_title_abstract_widget.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

class SettingVersionCheckWidget : public QZTitleAbstractWidget {
  Q_OBJECT

 public:
  // The cloud's code for "no newer version".
  static constexpr int kNoNewerVersion = -23001;

  SettingVersionCheckWidget();

  // The page is checking (only the animation shows).
  bool isChecking() const { return checking; }

  QVBoxLayout* verticalLayout = nullptr;
  QLabel* pCurrentVersionHintLabel = nullptr;
  QLabel* pRightsLabel = nullptr;
  QLabel* pNewestVersionHintLabel = nullptr;
  QPushButton* btnCheckVersionUpdate = nullptr;
  QLabel* pCheckVersionFailedHint = nullptr;
  QLabel* pVersionCheckFailedLabel = nullptr;
  QLabel* pCheckingNewestVersionHint = nullptr;

 signals:
  void singleCheckNewestVersion();

 public slots:
  void slotCheckNewestVersion();
  void slotCheckNewestVersionFinished(int iErrorCode, QString pErrorString);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();
  QHBoxLayout* addRow(QVBoxLayout* parent);
  void fitCheckRow();

  QWidget* checkRow = nullptr;  // the button's row, which a failure text may heighten
  QMovie loading;
  bool checking = false;
};

// The rights notice both version pages show.
QString VersionPageRightsNotice();
// The running program's version text (major.minor.build).
QString VersionPageProgramVersion();
