// SettingNewestVersionDownloadWidget: the version dialog's progress page
// while the installer downloads: a bar and Cancel, which asks first. In an
// optional update the dialog's close button minimises the download into
// the tray menu; in a forced one every way out is a request to cancel, and
// a confirmed cancel ends the tool. GUI thread only.
#pragma once
#include <memory>

#include "shell/widgets/qz_title_abstract_widget.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QZWarningDialog;

class SettingNewestVersionDownloadWidget : public QZTitleAbstractWidget {
  Q_OBJECT

 public:
  SettingNewestVersionDownloadWidget();
  ~SettingNewestVersionDownloadWidget() override;

  void setProgress(int percent);
  // The cancel confirmation (owned by the page).
  QZWarningDialog* confirmDialog() const { return confirm.get(); }

  QVBoxLayout* verticalLayout = nullptr;
  QLabel* label_3 = nullptr;
  QProgressBar* pNewestVersionDownloadProgressBar = nullptr;
  QPushButton* btnNewestVersionDownloadCancel = nullptr;

 signals:
  void signalDialogMinimumClicked();
  void signalNewestVersionDownloadCancelClicked();

 public slots:
  void slotSettingNewestVersionDownload(int iProgress);
  void slotCancelButtonClicked();
  void slotSimulateClick(int iCode) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();
  bool isForced() const;

  std::unique_ptr<QZWarningDialog> confirm;
};
