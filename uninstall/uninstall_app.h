// The uninstall program: CUninstallApp::InitInstance runs the whole flow
// and the program ends when it returns.
//
// Two stages. The first (started with no argument) copies the program into
// a fresh private temporary folder, starts that copy with one argument and
// ends, so that the second can delete the installation folder the first
// was started from. The second checks the installation, stops the tool,
// the browser host and the local server, asks for confirmation and runs
// the removal worker behind the progress dialog; at its end it removes its
// own copy.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "uninstall/uninstall_dialogs.h"
#include "uninstall/uninstall_folders.h"
#include "uninstall/uninstall_processes.h"

// Where the flow ended.
enum UninstallEnd {
  UNINSTALL_END_NO_INSTALLATION = 1,  // no usable InstallLocation: silent
  UNINSTALL_END_RUNNING = 2,          // another uninstaller holds the lock
  UNINSTALL_END_STAGE_ONE = 3,        // the copy was started
  UNINSTALL_END_COPY_FAILED = 4,      // the copy could not be made or started
  UNINSTALL_END_NOT_REGISTERED = 5,   // string 136 was shown
  UNINSTALL_END_TOOL_KEPT = 6,        // the user would not close the tool
  UNINSTALL_END_NO_LOCATION = 7,      // the second InstallLocation read failed
  UNINSTALL_END_DECLINED = 8,         // the confirmation was declined
  UNINSTALL_END_REMOVED = 9,          // the removal ran
};

class CUninstallApp {
 public:
  // ops may be null for the system's own process calls.
  CUninstallApp(UninstallDialogs* dialogs, UninstallProcessOps* ops = nullptr);
  ~CUninstallApp();
  CUninstallApp(const CUninstallApp&) = delete;
  CUninstallApp& operator=(const CUninstallApp&) = delete;

  // The flow; returns where it ended.
  int InitInstance(int argc, char** argv);
  // Gives up the single-instance lock and, in the second stage, removes the
  // program's own temporary copy. Run by InitInstance at every end.
  void ExitInstance();

  // Steps of the flow, in order (tests run them one by one).
  bool ChooseProduct();        // product name and checked install folder
  void LoadLanguage();         // Language.ini or the user's language
  bool CheckSingleInstance();  // false: another uninstaller runs
  int RunFirstStage();         // copy and start the second stage
  bool CheckInstallation();    // false: string 136 was shown
  int StopProcesses();         // 0, or the end when the user kept the tool
  int RemoveWithProgress();    // confirmation, then removal

  uint16_t LangId() const { return langId_; }
  const UninstallFolders& Folders() const { return folders_; }
  bool Legacy() const { return legacy_; }
  int OsClass() const { return osClass_; }
  int Dpi() const { return dpi_; }
  // The failures of the removal, once it ran.
  int RemovalFailures() const { return removalFailures_; }

 private:
  std::string ToolExe() const;
  bool ReadCheckedLocation(const std::string& product, std::string* folder);

  UninstallDialogs* dialogs_;
  UninstallProcessOps ownOps_;
  UninstallProcessOps* ops_;
  UninstallFolders folders_;
  bool legacy_ = false;
  bool secondStage_ = false;
  bool holdsLock_ = false;
  int osClass_ = 0;
  int dpi_ = 96;
  uint16_t langId_ = 1033;
  int removalFailures_ = 0;
};
