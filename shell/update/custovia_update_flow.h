// CustoviaUpdateFlow: the tool's software update flow. At start it has the
// update cloud validate this client, then checks for a newer version, marks
// the help button when one exists and, when due, shows the update page;
// from there the user downloads the installer (on a progress page that an
// optional update can minimise into the tray menu), then starts the
// downloaded installer and quits once it runs. A forced update (upgrade
// level 4) closes the tool when the user declines it.
//
// The flow is its own object, owned by the main window, and reaches the
// window only through CustoviaUpdateHost. GUI thread only: the engine's
// result messages arrive as queued calls of the event bus; the pages run
// nested modal loops inside which further messages are handled.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include "shell/widgets/qz_title_style_dialog.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class LoginServiceChangeWidget;

// What the flow needs of the main window.
class CustoviaUpdateHost {
 public:
  virtual ~CustoviaUpdateHost() = default;
  virtual QWidget* UpdateDialogParent() = 0;            // the main window
  virtual void UpdateCloseTool() = 0;                    // the window's close(): the tool quits
  virtual void UpdateSetWebWindowMode(int mode) = 0;     // the window's SetWebWindowMode
  virtual void UpdateOpenHelpDropDown() = 0;             // the window's slotHelpButtonClick()
  virtual QPushButton* UpdateHelpButton() = 0;           // "btnHelp"
  virtual LoginServiceChangeWidget* UpdateHelpDropDown() = 0;
  virtual QMenu* UpdateTrayMenu() = 0;
  virtual QAction* UpdateTrayDownloadEntry() = 0;
  virtual QAction* UpdateTrayNetworkAction() = 0;        // not in the menu; the download entry goes in front of it
  virtual QLabel* UpdateSnapshotLabel() = 0;
};

// The tray menu's style sheet with "width: <widthPx>px;" (160 normally, 193
// while the download entry is in the menu).
QString TrayMenuStyleSheet(int widthPx);

class CustoviaUpdateFlow : public QObject {
  Q_OBJECT

 public:
  // Update states.
  enum State {
    kStateIdle = 0,
    kStateChecking = 1,
    kStateChecked = 2,
    kStateDownloading = 4,
    kStateDownloadEnded = 6,
  };

  CustoviaUpdateFlow(CustoviaUpdateHost* host, QObject* parent);
  ~CustoviaUpdateFlow() override;

  // Asks the update cloud to validate this client; a non-negative result
  // starts the version check, a failure leaves the tool without an update
  // offer until RevalidateSoftware.
  void StartValidation();
  void RevalidateSoftware();
  // Closes the tool when the newest version is a forced update.
  void CloseIfForcedUpgrade();
  int UpdateState() const { return state; }
  int DownloadPercent() const { return downloadPercent; }
  // The dialog hosting the current version page (null before the first).
  QZTitleStyleDialog* VersionDialog() const;

 signals:
  void signalCheckNewestVersionFinished(int iErrorCode, QString pErrorString);
  void signalNewestVersionDownload(int iProgress);

 public slots:
  // Tray download entry and help drop-down entry 0: the page that fits the state.
  void slotShowDownloadStatus();
  void slotCheckNewestAppVersion();
  void slotStartNewestAppVersionDownload();
  void slotCancelNewestAppVersionDownload();
  void slotExcuteNewestAppVersionInstall();
  void slotVersionDownloadMinimunClicked();
  // Result messages of the event bus (request id, iParam0, iParam1, llParam).
  void slotGetValidateSoftwareUrl(int iID, int iParam0, int iParam1, qlonglong llParam);
  void slotCheckNewestVersion(int iID, int iParam0, int iParam1, qlonglong llParam);
  void slotNewestVersionDownload(int iID, int iParam0, int iParam1, qlonglong llParam);

 private:
  void SetState(int next);
  int UpgradeLevel() const;
  QString NewestVersionText() const;
  bool RemindDateIsToday() const;
  void MarkHelpButton();
  bool BeginVersionPage(const char* pageClass);
  void BuildVersionDialog();
  void RemoveTrayDownloadEntry();
  void ShowVersionCheckWidget();
  void ShowVersionUpdateWidget();
  void ShowDownloadProgressWidget(int percent);
  void ShowDownloadFinishedWidget(int code, const QString& text);
  void ShowInstallerMissingWarning();
  // The checked installer did not start: the tool stays (a forced update
  // still closes it once the warning is read).
  void ShowInstallerStartFailedWarning();
  // The window's close, asked once: several ways out of a forced update
  // can end in it during one unwinding of nested pages.
  void CloseTool();

  CustoviaUpdateHost* host;  // not owned
  int state = kStateIdle;
  int validateId = 0;
  int checkId = 0;
  int downloadId = 0;
  int downloadPercent = 0;
  // Set by a cancel: progress the task sent before it saw the cancel no
  // longer counts, only its end.
  bool downloadCancelAsked = false;
  bool noVersionPageYet = true;
  bool closeAsked = false;
  QPointer<QZTitleStyleDialog> versionDialog;
  // The separator that goes into the tray menu with the download entry and
  // leaves with it, so minimising again does not pile up separators.
  QAction* downloadSeparator = nullptr;
};

// The installer's safe start, in steps the flow runs before the tool's
// close.
// Makes folder (this user's own directory, not a link) user-only, mode
// 0700. 0, or -1 when it is not such a directory or cannot be changed.
int UpdatePrepareUserOnlyFolder(const QString& folder);
// Checks a downloaded installer just before it runs: a regular file (not a
// link) of this user in a user-only folder whose MD5 is md5 (32 hex
// digits, any case); then makes it executable for the user only (0700).
// 0, or -1 (nothing changed) when any check fails. The two steps:
int UpdateCheckInstaller(const QString& path, const QString& md5);
// Opens path without following a link when its folder is this user's and
// user-only and it is a regular file of this user: 0 with *fd (close-on-
// exec, the caller's to close), or -1.
int UpdateOpenInstaller(const QString& path, int* fd);
// The MD5 of what fd reads (the opened file, whatever its path names by
// now) compared with md5, then that file made 0700. 0, or -1.
int UpdateCheckOpenedInstaller(int fd, const QString& md5);
// Starts the checked installer by its exact path, detached, in its own
// folder, with no arguments and no shell. 0, or -1.
int UpdateStartInstaller(const QString& path);
