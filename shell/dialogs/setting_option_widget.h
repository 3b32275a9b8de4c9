// SettingOptionWidget: the "System Settings" dialog: start with the
// session, what the main window's close button does, the interface
// language and the folder downloads are saved to.
//
// Confirm applies the language and the start-with-session choice at once
// and stores the close behaviour when the chosen folder passes its checks
// (result 1); the owner then calls applyDownloadPath. Every opening reloads
// the controls from the stored settings, so cancelled edits never survive.
// GUI thread only; the engine context is the one of the shell's record.
#pragma once
#include <stdint.h>

#include <QDialog>
#include <QString>

class IPCAPPCONTEXT;
class QCheckBox;
class QComboBox;
class QZComboListDelegate;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// The name of the session autostart entry.
#define SETTING_AUTOSTART_NAME "Korvat Orvex Config Tool"
// The longest save folder, in bytes of the local 8-bit encoding.
#define SETTING_SAVE_PATH_MAX_BYTES 150

class SettingOptionWidget : public QDialog {
  Q_OBJECT

 public:
  explicit SettingOptionWidget(QWidget* parent = nullptr);
  ~SettingOptionWidget() override;

  // Checks btnTray for mode 1, btnQuit otherwise.
  void setCloseBehaviour(int mode);
  bool isMinimizeToTray() const;
  // Makes the chosen folder the tool's download folder: made on disk,
  // stored, handed to the engine and sent to the local server. The result
  // is shown (a toast) when the server's answer arrives: success only for
  // an answer without error, failure for an error, no answer or a request
  // that could not be made.
  void applyDownloadPath();
  // The length check of the chosen folder; its verdict shows in labelError.
  bool checkSavePath();
  QString chosenSavePath() const { return savePath; }
  // The request id of the last download-folder request (0 before one).
  uint32_t downloadPathRequestId() const { return downloadPathRequest; }

  QVBoxLayout* verticalLayout = nullptr;
  QLabel* label_4 = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* label = nullptr;
  QCheckBox* checkBoxAutoBoot = nullptr;
  QLabel* label_2 = nullptr;
  QRadioButton* btnQuit = nullptr;
  QRadioButton* btnTray = nullptr;
  QLabel* label_3 = nullptr;
  QComboBox* comboBoxLanguage = nullptr;
  QLabel* labelFile = nullptr;
  QLineEdit* etStoragePath = nullptr;
  QPushButton* btnPathChangeTo = nullptr;
  QLabel* labelError = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 signals:
  void LanguageChanged();

 public slots:
  void slotReloadTranslation(int indexTrl);
  void slotBtnPathChangeToClicked();
  void slotExitButtonClicked();
  void slotOKButtonClicked();
  // The engine's result messages: the answer to the download-folder request.
  void slotDownloadPathAnswered(int iID, int iParam0, int iParam1, qlonglong llParam);

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void setupUi();
  void retranslateUi();
  void showPath(const QString& path);
  bool folderIsWritable() const;
  void writeLanguageIni(int index);

  // The list's painter: no object parent, so the dialog deletes it.
  QZComboListDelegate* languageDelegate = nullptr;
  int retranslating = 0;
  QString savePath;
  uint32_t downloadPathRequest = 0;
};
