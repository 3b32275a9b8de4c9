// ProcessManager: named child processes, optionally kept alive.
//
// Each process is known by a caller-chosen name. Starting a name whose
// process runs (or waits for its restart) returns that process unchanged;
// starting a name whose process has ended or was stopped starts it again.
// A process started with restart is started again whenever it ends, after
// a back-off that doubles with each restart (kRestartFirstDelayMs up to
// kRestartMaxDelayMs); at most kRestartBudget restarts within
// kRestartWindowMs, after which the manager gives up on it (a run that
// lasts kRestartWindowMs refills the budget). Back-off times are measured
// on the monotonic clock (plat_clock).
//
// A monitor thread of the manager reaps ended children and does the
// restarts. Children get /dev/null as standard input and share the
// program's standard output and error.
#pragma once
#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/plat_process.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

class ProcessManager;

// One named process; owned by its manager, valid until the manager is gone.
class ManagedProcess {
 public:
  enum State {
    kStopped = 0,     // stopped by StopProcess/StopAll, or never running
    kRunning = 1,     // a child runs (it may be ending after a stop)
    kRestartWait = 2, // ended; the restart is due after the back-off
    kExited = 3,      // ended and not kept alive (or start failed)
    kGaveUp = 4,      // the restart budget is spent
  };
  const std::string& Name() const { return name_; }
  // The running child's pid, 0 when none runs.
  int Pid() const { return pid_.load(); }
  int GetState() const { return state_.load(); }
  // Restarts done since the name was last started by the caller.
  int RestartCount() const { return restarts_.load(); }
  // The last end: exit code (the signal number after a crash) and status
  // (0 normal exit, 1 crash); -1 before the first end.
  int LastExitCode() const { return exitCode_.load(); }
  int LastExitStatus() const { return exitStatus_.load(); }

 private:
  friend class ProcessManager;
  std::string name_;
  std::string program_;
  std::vector<std::string> arguments_;
  bool keepAlive_ = false;
  std::atomic<int> pid_{0};
  std::atomic<int> state_{kStopped};
  std::atomic<int> restarts_{0};
  std::atomic<int> exitCode_{-1};
  std::atomic<int> exitStatus_{-1};
  uint64_t startedAtMs_ = 0;
  uint64_t restartDueMs_ = 0;
  int restartsInWindow_ = 0;
};

class ProcessManager {
 public:
  static constexpr int kRestartFirstDelayMs = 250;
  static constexpr int kRestartMaxDelayMs = 8000;
  static constexpr int kRestartBudget = 5;
  static constexpr int kRestartWindowMs = 60000;

  ProcessManager();
  ~ProcessManager();
  ProcessManager(const ProcessManager&) = delete;
  ProcessManager& operator=(const ProcessManager&) = delete;

  // Starts program with the count argument texts, each passed as it stands.
  // Null when the program cannot be started.
  ManagedProcess* StartProcess(const char* name, const char* program, const char* const* arguments,
                               int count);
  // The same, and the process is started again whenever it ends.
  ManagedProcess* StartProcessWithRestart(const char* name, const char* program,
                                          const char* const* arguments, int count);
  // Asks the process to end (SIGTERM, no wait) and stops keeping it alive;
  // 0, or -1 for an unknown name. The name stays known.
  int StopProcess(const char* name);
  // StopProcess for every name, in name order.
  void StopAll();
  // The process of a name, null when unknown.
  ManagedProcess* Find(const char* name);

 private:
  ManagedProcess* Start(const char* name, const char* program, const char* const* arguments,
                        int count, bool keepAlive);
  int SpawnLocked(ManagedProcess* p);
  void StopLocked(ManagedProcess* p);
  void ReapLocked(ManagedProcess* p, int exitCode, int crashed);
  void Wake();
  static int64_t MonitorRoutine(void* self);
  void Monitor();
  bool LockForMonitor();

  std::map<std::string, ManagedProcess*> processes_;
  UtilMutex mutex_;  // guards processes_ and every record's non-atomic fields
  UtilThread monitor_{};
  bool monitorStarted_ = false;
  std::atomic<int> quit_{0};
  PlatProcessWaiter* waiter_ = nullptr;  // the monitor sleeps on it
};
