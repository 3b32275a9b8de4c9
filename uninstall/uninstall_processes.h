// Stopping the configuration tool, the browser host and the local server
// before anything is removed.
//
// A process counts as one of ours only when its executable lies inside the
// installation folder (full resolved path) and it runs as this user; a
// process of the same name elsewhere, or another user's, is never touched.
// The local server's pid file is read as a number only: no command line is
// ever built from it.
#pragma once
#include <string>
#include <vector>

#include "platform/plat_proc_table.h"

// The system calls behind the stopping, as hooks so tests can stand in for
// the process table, the signals and the waits.
class UninstallProcessOps {
 public:
  virtual ~UninstallProcessOps() = default;
  virtual int Snapshot(std::vector<PlatProcEntry>* table);
  virtual int Kill(int pid);        // 0 when the signal went out
  virtual int KillTree(int pid);    // the process and its descendants
  virtual int WaitGone(int pid, int timeoutMs);  // 1 ended
  virtual void SleepMs(unsigned ms);
  virtual unsigned UserId();
};

// The pid in the text of app.pid: its first line, decimal digits only (a
// line break may follow), at most 9 digits, above 1. -1 for anything else.
int UninstallParseServerPid(const std::string& text);

class UninstallProcesses {
 public:
  // installFolder: the canonical installation folder; toolExe: the tool's
  // executable name for the product chosen.
  UninstallProcesses(const std::string& installFolder, const std::string& toolExe,
                     UninstallProcessOps* ops);

  // The first process named name (case ignored) that is ours.
  bool FindProcessByName(const std::string& name, int* pid);
  // Ends every such process, one per attempt, at most 100 attempts 100 ms
  // apart; always true.
  bool TerminateProcessesByName(const std::string& name);
  bool IsConfigToolRunning();
  void StopConfigTool();
  void StopBrowserHost();
  // Ends the local server named by <installFolder>/server/app.pid, when
  // that process is ours. Does not wait for it.
  void StopServerByPid();
  // The worker's stop: every process of "Orvex Config Tool.exe" that is
  // ours, with its descendants; waits until they have ended.
  void KillConfigTool();

  // Attempts the last TerminateProcessesByName made (for tests).
  int LastAttempts() const { return lastAttempts_; }

 private:
  bool Ours(const PlatProcEntry& e, const std::string& name) const;

  std::string folder_;
  std::string toolExe_;
  UninstallProcessOps* ops_;
  int lastAttempts_ = 0;
};
