// EvidenceDownloadSuccessDialog: tells the user that a download of the web
// page has finished and where it was saved, and opens that folder on
// request. Every hiding emits signalHideWidget. GUI thread only.
#pragma once
#include <QDate>
#include <QString>

#include "shell/widgets/qz_base_widgets.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class EvidenceDownloadSuccessDialog : public QZBaseDialog {
  Q_OBJECT

 public:
  explicit EvidenceDownloadSuccessDialog(QWidget* parent = nullptr);

  // The label shows the folder elided at its right; the tool tip is whole.
  void setFilePath(const QString& folder);
  // The day's folder below a save folder: the folder, one separator, the
  // date as yyyyMMdd and a final separator, whether or not the save folder
  // ends with a separator.
  static QString datedFolder(const QString& saveFolder, const QDate& day);

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* titleWidget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* labelTitle = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* labelTitle_2 = nullptr;
  QLabel* labelPath = nullptr;
  QWidget* horizontalWidget_3 = nullptr;
  QHBoxLayout* horizontalLayout_4 = nullptr;
  QPushButton* btnOpenFile = nullptr;
  QPushButton* btnCancel = nullptr;

 signals:
  void signalHideWidget();

 public slots:
  void slotOpenFileButtonClick();
  void slotCancelButtonClicked();
  void slotOKButtonClicked();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();
};
