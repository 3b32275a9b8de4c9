/*
 * Runs the removal steps one after another on a background thread and reports the outcome to a
 * sink. Start creates the thread, Entry turns the raw pointer back into the object, and Run drives
 * the steps, which share folders_ and failures_. A failing step does not stop the sequence: it
 * adds a message through Fail, and the number of messages picks the closing status text and goes
 * to the sink. failures_ has no lock, so read it after Run has ended.
 */
#include "uninstall/uninstall_worker.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/plat_autostart.h"
#include "platform/plat_registry.h"
#include "uninstall/uninstall_names.h"
#include "uninstall/uninstall_recordings.h"
#include "uninstall/uninstall_registry.h"
#include "uninstall/uninstall_safe_delete.h"
#include "uninstall/uninstall_shortcuts.h"

UninstallWorker::UninstallWorker(const UninstallFolders& folders, UninstallProcesses* processes,
                                 UninstallProcessOps* ops)
    : folders_(folders), processes_(processes), ops_(ops) {}

// The thread works on this object's members, so destruction blocks here until Run has returned.
UninstallWorker::~UninstallWorker() { Join(); }

int UninstallWorker::Start(UninstallDoneSink* done) {
  // The handle stays set after the thread has ended by itself, so a second Start needs a Join
  // first.
  if (thread_) return -1;
  // Set before the thread exists, because Run reads it without a lock.
  done_ = done;
  thread_ = PlatThreadCreate(&UninstallWorker::Entry, this, nullptr);
  return thread_ ? 0 : -1;
}

// Clearing the handle makes a repeated Join return -1 and lets Start work again. OnUninstallDone
// runs on the worker thread, so a sink must not call Join from it: the thread would wait for
// itself.
int UninstallWorker::Join() {
  if (!thread_) return -1;
  PlatThreadWait(thread_);
  PlatThreadClose(thread_);
  thread_ = nullptr;
  return 0;
}

void UninstallWorker::Entry(void* self) {
  PlatThreadSetName("UninstallWorker");
  static_cast<UninstallWorker*>(self)->Run();
}

void UninstallWorker::Fail(const std::string& what) {
  failures_.push_back(what);
  fprintf(stderr, "uninstall: %s\n", what.c_str());
}

void UninstallWorker::Run() {
  failures_.clear();
  progress_.SetStatus("Uninstallng");  // the text stands as the program always showed it
  progress_.SetPercent(0);
  progress_.SetPercent(1);
  if (processes_) processes_->KillConfigTool();
  progress_.SetPercent(5);
  RemoveShortcuts();
  progress_.SetPercent(20);
  // Must come before RemoveAppData, which deletes the data folder holding the index that this step
  // reads.
  DeleteRecordingFiles();
  progress_.SetPercent(25);
  CleanRegistry();
  progress_.SetPercent(30);
  DeleteInstallFolder();
  progress_.SetPercent(60);
  RemoveAppData();
  progress_.SetPercent(90);
  ops_->SleepMs(500);
  progress_.SetStatus(failures_.empty() ? "Uninstallation complete."
                                        : "Uninstallation finished with errors.");
  progress_.SetPercent(100);
  ops_->SleepMs(500);
  // Counts messages, not items: three shortcuts left behind plus one undeleted registry value give
  // 2.
  if (done_) done_->OnUninstallDone((int)failures_.size());
}

void UninstallWorker::RemoveShortcuts() {
  int failed = UninstallRemoveShortcuts(folders_);
  if (failed) Fail(std::to_string(failed) + " shortcut(s) could not be removed");
}

void UninstallWorker::DeleteRecordingFiles() {
  if (folders_.appData.empty()) return;
  std::string index = UninstallDataFolder(folders_) + "/" + UNINSTALL_RECORDINGS_INDEX;
  std::vector<std::string> roots{folders_.appData};
  if (!folders_.downloads.empty()) roots.push_back(folders_.downloads);
  UninstallRecordingsResult r = UninstallDeleteRecordingFiles(index, roots);
  if (r.failed) Fail(std::to_string(r.failed) + " recording file(s) could not be deleted");
}

void UninstallWorker::CleanRegistry() {
  if (UninstallRegDeleteTree(PLAT_REG_HKCU, UNINSTALL_USER_KEY) != 0)
    Fail("registry key HKEY_CURRENT_USER\\" UNINSTALL_USER_KEY " could not be deleted");
  if (UninstallRegDeleteValue(PLAT_REG_HKLM, UNINSTALL_RUN_KEY, UNINSTALL_RUN_VALUE) != 0)
    Fail("registry value " UNINSTALL_RUN_VALUE " could not be deleted");
  // The start-with-the-system entry that the Run value stands for here.
  PlatAutostartRemove(UNINSTALL_RUN_VALUE);
  // The product's Uninstall key; for the legacy product its own key too,
  // or the product would stay listed as installed.
  std::vector<std::string> products{UNINSTALL_PRODUCT_NAME};
  if (!folders_.product.empty() && folders_.product != UNINSTALL_PRODUCT_NAME)
    products.push_back(folders_.product);
  for (const auto& p : products) {
    // Asking first keeps a product without a key from being counted as a failure.
    if (UninstallIsProductRegistered(p) &&
        UninstallRegDeleteKey(PLAT_REG_HKLM, UninstallProductKey(p).c_str()) != 0)
      Fail("Uninstall key of " + p + " could not be deleted");
  }
  if (UninstallRegDeleteTree(PLAT_REG_HKCR, UNINSTALL_CLASS_KEY) != 0)
    Fail("registry key HKEY_CLASSES_ROOT\\" UNINSTALL_CLASS_KEY " could not be deleted");
}

void UninstallWorker::DeleteInstallFolder() {
  int rc = UninstallDeleteFolderTree(folders_.install,
                                     [this](const std::string& s) { progress_.SetStatus(s); });
  if (rc == UNINSTALL_DELETE_FAILED) Fail("installation folder " + folders_.install + " was not removed whole");
}

void UninstallWorker::RemoveAppData() {
  if (folders_.appData.empty()) return;
  std::string data = UninstallDataFolder(folders_);
  struct stat st;
  // lstat does not follow a symbolic link, so a dangling link is still deleted, while a missing
  // folder is no failure.
  if (lstat(data.c_str(), &st) == 0 && UninstallDeletePath(data) == UNINSTALL_DELETE_FAILED)
    Fail("data folder " + data + " was not removed whole");
  // Only when empty: the company folder may hold other products' data.
  std::string company = folders_.appData + "/" + UNINSTALL_COMPANY_FOLDER;
  // The result is ignored: a folder that still has content is an accepted outcome.
  rmdir(company.c_str());
}
