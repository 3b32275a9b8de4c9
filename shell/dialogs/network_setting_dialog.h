// NetworkSettingDialog: where the local web server's device discovery
// searches, the default network or a list of IPv4 ranges (up to 100 rows).
// Reads the setting from the local server when shown and writes it back
// with "Save" or "Save and Refresh"; the latter has the main window reload
// the page after a successful save (signalReloadWeb). Built for one
// showing: the main window creates it, runs exec() and destroys it.
// GUI thread only; the engine's replies arrive as queued bus messages.
#pragma once
#include <QVector>

#include "shell/widgets/qz_base_widgets.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QZComboInputIpLineEdit;

class NetworkSettingDialog : public QZBaseDialog {
  Q_OBJECT

 public:
  explicit NetworkSettingDialog(QWidget* parent = nullptr);
  ~NetworkSettingDialog() override;

  // The form's widgets, by their object names.
  QWidget* titleWidget = nullptr;
  QLabel* labelTitle = nullptr;
  QPushButton* btnClose = nullptr;
  QWidget* widget = nullptr;
  QLabel* label = nullptr;
  QWidget* horizontalWidget_2 = nullptr;
  QRadioButton* btnDefault = nullptr;
  QRadioButton* btnManual = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QWidget* page = nullptr;
  QWidget* page_2 = nullptr;
  QScrollArea* scrollArea = nullptr;
  QWidget* scrollAreaWidgetContents = nullptr;
  QZComboInputIpLineEdit* DefaultIpWidget = nullptr;
  QWidget* IPSecGatewayWidget = nullptr;
  QVBoxLayout* gatewayLayout = nullptr;
  QWidget* horizontalWidget = nullptr;
  QPushButton* btnIPSecAddMoreAddress = nullptr;
  QWidget* horizontalWidget_5 = nullptr;
  QPushButton* btnSearch = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  // The range rows below the first, in display order.
  QVector<QZComboInputIpLineEdit*> GatewayRows() const;

 signals:
  void signalReloadWeb();

 public slots:
  void slotOKButtonClicked();
  void slotCancelButtonClicked();
  void slotDefaultButtonClicked();
  void slotManualButtonClicked();
  void slotAddIpButtonClicked();
  void slotDeleteIPItem();
  void slotSearchButtonClicked();
  void slotSetIPNetworkConfig(int iID, int iParam0, int iParam1, qlonglong llParam);
  void slotGetIPNetworkConfig(int iID, int iParam0, int iParam1, qlonglong llParam);

 protected:
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();
  QZComboInputIpLineEdit* addIpRow();
  void SaveNetworkConfig();

  bool reloadAfterSave = false;
  int setRequestId = 0;
  int getRequestId = 0;
};
