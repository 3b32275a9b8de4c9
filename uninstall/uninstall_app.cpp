/*
 * Runs the uninstall from the choice of product to the removal, in two processes. InitInstance
 * picks the product and its checked folder, loads the language and takes the single-instance lock;
 * the argument count then decides between starting a temporary copy and doing the real work. Each
 * step reports whether to go on, and the first refusal becomes the end code. The steps share
 * folders_, legacy_ and langId_, so ChooseProduct has to come first. ExitInstance undoes the lock
 * and the temporary copy according to two flags.
 */
#include "uninstall/uninstall_app.h"

#include <stdio.h>

#include "platform/plat_instance_lock.h"
#include "platform/plat_self_copy.h"
#include "platform/plat_window_message.h"
#include "uninstall/uninstall_install_location.h"
#include "uninstall/uninstall_language.h"
#include "uninstall/uninstall_names.h"
#include "uninstall/uninstall_os_class.h"
#include "uninstall/uninstall_registry.h"
#include "uninstall/uninstall_texts.h"
#include "uninstall/uninstall_worker.h"

namespace {

// The worker as the progress dialog sees it.
class WorkerRemoval : public UninstallRemoval {
 public:
  // The worker is borrowed, so it must outlive this adapter.
  explicit WorkerRemoval(UninstallWorker* worker) : worker_(worker) {}
  UninstallProgress* Progress() override { return worker_->Progress(); }
  int Start(UninstallDoneSink* done) override { return worker_->Start(done); }

 private:
  UninstallWorker* worker_;
};

// The folder of the running program, without a trailing separator.
std::string ModuleFolder() {
  char self[4096];
  if (PlatSelfPath(self, sizeof self) != 0) return "";
  std::string s = self;
  size_t slash = s.rfind('/');
  // For example, "/opt/tool/uninstall" gives "/opt/tool", while "/uninstall" gives "/" rather than
  // an empty string.
  return slash == std::string::npos || slash == 0 ? "/" : s.substr(0, slash);
}

}  // namespace

// Without ops the pointer refers to this object's own ownOps_, which is one reason the class must
// not be copied: the copy would point into the original.
CUninstallApp::CUninstallApp(UninstallDialogs* dialogs, UninstallProcessOps* ops)
    : dialogs_(dialogs), ops_(ops ? ops : &ownOps_) {}

// InitInstance has normally run ExitInstance already; this call then finds both flags cleared and
// does nothing. It matters when steps were run one by one.
CUninstallApp::~CUninstallApp() { ExitInstance(); }

std::string CUninstallApp::ToolExe() const {
  return legacy_ ? UNINSTALL_LEGACY_TOOL_EXE : UNINSTALL_TOOL_EXE;
}

// False covers both a value that could not be read and one the check refused; only the refusal is
// written to stderr. Callers must not use the folder after false.
bool CUninstallApp::ReadCheckedLocation(const std::string& product, std::string* folder) {
  std::string value;
  if (!UninstallReadInstallLocation(product, &value)) return false;
  int rc = UninstallCheckInstallLocation(value, ToolExe().c_str(), folder);
  if (rc != UNINSTALL_LOCATION_OK) {
    fprintf(stderr, "uninstall: InstallLocation of %s refused (%d): not removing it\n",
            product.c_str(), rc);
    return false;
  }
  return true;
}

bool CUninstallApp::ChooseProduct() {
  // legacy_ also selects the tool's file name and the language file, so it is settled before
  // either is asked for.
  legacy_ = UninstallHasLegacyProductKey();
  folders_.product = legacy_ ? UNINSTALL_LEGACY_PRODUCT_NAME : UNINSTALL_PRODUCT_NAME;
  return ReadCheckedLocation(folders_.product, &folders_.install);
}

void CUninstallApp::LoadLanguage() {
  // A local set of folders serves here, which leaves the chosen product and install folder in
  // folders_ untouched.
  UninstallFolders known;
  UninstallInitFolders(&known);
  langId_ = known.appData.empty() ? UninstallDefaultLangId()
                                  : UninstallLoadLangId(UninstallLanguageIniPath(known.appData, legacy_));
}

bool CUninstallApp::CheckSingleInstance() {
  int rc = PlatInstanceLockAcquire(UNINSTALL_MUTEX_NAME);
  // Only 1 counts as having the lock. With any other result holdsLock_ stays false, so
  // ExitInstance will not release a lock that belongs to another process.
  if (rc == 1) {
    holdsLock_ = true;
    return true;
  }
  // Bring the installer's window forward when one runs, and tell it.
  PlatWindowMessage m = {UNINSTALL_INSTALLER_MESSAGE, PLAT_WINDOW_MESSAGE_ACTIVATE, 0,
                         UNINSTALL_INSTALLER_LPARAM};
  PlatWindowMessageSend(UNINSTALL_INSTALLER_PROPERTY, &m);
  dialogs_->SystemMessage(UNINSTALL_TEXT_RUNNING);
  return false;
}

int CUninstallApp::RunFirstStage() {
  UninstallFolders known;
  UninstallInitFolders(&known);
  char copy[4096];
  // An empty temporary folder is refused before any copy is tried.
  if (known.temp.empty() ||
      PlatSelfCopyMake(known.temp.c_str(), UNINSTALL_TEMP_COPY_NAME, copy, sizeof copy) != 0) {
    fprintf(stderr, "uninstall: cannot copy the program to the temporary folder\n");
    return UNINSTALL_END_COPY_FAILED;
  }
  std::string parameter = ModuleFolder();
  // The copy takes the lock itself.
  PlatInstanceLockRelease(UNINSTALL_MUTEX_NAME);
  // Cleared together with the release; otherwise ExitInstance would release the lock again, when
  // the copy may already hold it.
  holdsLock_ = false;
  // This one argument is what makes the copy the second stage: its argc is 2, where a plain start
  // has 1. InitInstance looks at the count and not at the value.
  const char* args[] = {parameter.c_str()};
  int pid = 0;
  if (PlatSelfCopyStart(copy, args, 1, &pid) != 0) {
    fprintf(stderr, "uninstall: cannot start %s\n", copy);
    return UNINSTALL_END_COPY_FAILED;
  }
  return UNINSTALL_END_STAGE_ONE;
}

bool CUninstallApp::CheckInstallation() {
  if (UninstallIsProductRegistered(folders_.product)) return true;
  dialogs_->Message(UninstallLoadString(UNINSTALL_IDS_DAMAGED, langId_), UNINSTALL_MSG_ONE_BUTTON, dpi_,
                    langId_);
  return false;
}

int CUninstallApp::StopProcesses() {
  UninstallProcesses processes(folders_.install, ToolExe(), ops_);
  if (processes.IsConfigToolRunning()) {
    int answer = dialogs_->Message(UninstallLoadString(UNINSTALL_IDS_TOOL_RUNNING, langId_),
                                   UNINSTALL_MSG_TWO_BUTTONS, dpi_, langId_);
    if (answer == UNINSTALL_DLG_OK) {
      processes.StopConfigTool();
    } else if (answer == UNINSTALL_DLG_CANCEL) {
      // Cancel leaves before the browser host and the server are touched, so nothing has been
      // stopped yet.
      return UNINSTALL_END_TOOL_KEPT;
    }
  }
  processes.StopBrowserHost();
  // The chosen product's key once more: the folder the server runs from,
  // and the one that is removed.
  std::string folder;
  if (!ReadCheckedLocation(folders_.product, &folder)) return UNINSTALL_END_NO_LOCATION;
  folders_.install = folder;
  // A second object is needed because the first was built with the folder as it was before the
  // fresh read.
  UninstallProcesses server(folders_.install, ToolExe(), ops_);
  server.StopServerByPid();
  return 0;
}

int CUninstallApp::RemoveWithProgress() {
  // Anything but OK declines, including a dialog closed some other way.
  if (dialogs_->Confirm(dpi_, langId_) != UNINSTALL_DLG_OK) return UNINSTALL_END_DECLINED;
  UninstallProcesses processes(folders_.install, ToolExe(), ops_);
  // The worker uses processes and is declared after it, so it is also destroyed first. Both stay
  // alive until the dialog has returned and the worker is joined.
  UninstallWorker worker(folders_, &processes, ops_);
  WorkerRemoval removal(&worker);
  dialogs_->Progress(&removal, dpi_, langId_);
  // The Close button shows only after completion, so the worker has done
  // its steps; it is joined, never ended by force.
  worker.Join();
  // Counted after Join, when the worker can add no more failures.
  removalFailures_ = (int)worker.Failures().size();
  return UNINSTALL_END_REMOVED;
}

int CUninstallApp::InitInstance(int argc, char** argv) {
  (void)argv;
  // Rights: no elevation exists here, the program runs with the user's
  // rights; the class only tells which Windows asks for a relaunch.
  osClass_ = UninstallDetectOsClass();
  // The second stage removes its own copy at every end, also an early one.
  secondStage_ = argc > 1;
  // Filled before ChooseProduct, which writes the product and install folder into it, and before
  // ExitInstance, which needs its temp folder even when no product is found.
  UninstallInitFolders(&folders_);
  int end = 0;
  if (!ChooseProduct()) {
    end = UNINSTALL_END_NO_INSTALLATION;
  } else {
    LoadLanguage();
    if (!CheckSingleInstance()) {
      end = UNINSTALL_END_RUNNING;
    } else if (argc <= 1) {
      end = RunFirstStage();
    } else {
      if (!CheckInstallation()) {
        end = UNINSTALL_END_NOT_REGISTERED;
      } else {
        dpi_ = dialogs_->ScreenDpi();
        end = StopProcesses();
        // Only 0 leads on to the removal. If the user keeps the tool, for instance, end is 6 and
        // is returned as it stands.
        if (end == 0) end = RemoveWithProgress();
      }
    }
  }
  ExitInstance();
  return end;
}

void CUninstallApp::ExitInstance() {
  if (holdsLock_) {
    PlatInstanceLockRelease(UNINSTALL_MUTEX_NAME);
    holdsLock_ = false;
  }
  if (secondStage_) {
    // Both flags are cleared as their work is done, so a second call neither releases the lock nor
    // removes the copy again.
    secondStage_ = false;
    if (!folders_.temp.empty()) PlatSelfCopyRemoveRunning(folders_.temp.c_str());
  }
}
