// The removal worker: one thread that, once the user confirmed, ends the
// tool and removes shortcuts, recordings, registry entries, the
// installation folder and the data folder in that order, publishing its
// progress before each step, and then tells the progress dialog it is
// done. Every step is tried whatever the earlier ones gave; what was left
// behind is counted and named, so the completion can say so.
#pragma once
#include <string>
#include <vector>

#include "platform/plat_thread.h"
#include "uninstall/uninstall_folders.h"
#include "uninstall/uninstall_processes.h"
#include "uninstall/uninstall_progress.h"

class UninstallWorker {
 public:
  // processes stops the tool; the pauses of the last steps go through
  // ops->SleepMs.
  UninstallWorker(const UninstallFolders& folders, UninstallProcesses* processes,
                  UninstallProcessOps* ops);
  ~UninstallWorker();  // joins a thread still running
  UninstallWorker(const UninstallWorker&) = delete;
  UninstallWorker& operator=(const UninstallWorker&) = delete;

  UninstallProgress* Progress() { return &progress_; }

  // Starts the thread; done is told on it when every step ran. 0, or -1
  // when a thread runs already or cannot be made.
  [[nodiscard]] int Start(UninstallDoneSink* done);
  // Waits for the thread's end (a worker is never terminated). 0, or -1
  // when none was started.
  int Join();
  bool Started() const { return thread_ != nullptr; }

  // The steps, on the calling thread (the thread runs this).
  void Run();

  // Valid after Run: the items that should have gone and did not.
  const std::vector<std::string>& Failures() const { return failures_; }

  // The single steps.
  void RemoveShortcuts();
  void DeleteRecordingFiles();
  void CleanRegistry();
  void DeleteInstallFolder();
  void RemoveAppData();

 private:
  static void Entry(void* self);
  void Fail(const std::string& what);

  UninstallFolders folders_;
  UninstallProcesses* processes_;
  UninstallProcessOps* ops_;
  UninstallProgress progress_;
  UninstallDoneSink* done_ = nullptr;
  PlatThread* thread_ = nullptr;
  std::vector<std::string> failures_;
};
