#include "vms-libs/runtime/process_manager.h"

#include "platform/plat_clock.h"
#include "platform/plat_process.h"
#include "vms-libs/util/qzwlog.h"

namespace {
// Time a process gets to end after SIGTERM before it is killed, when the
// manager must be sure it is gone (restart of a stopping name, teardown).
const int kTerminateGraceMs = 2000;

// Gives the child the grace time to end, then kills it and waits for it.
void EndForSure(int pid, int* code, int* crashed) {
  if (PlatProcessWait(pid, kTerminateGraceMs, code, crashed) == 0) {
    PlatProcessKill(pid);
    PlatProcessWait(pid, -1, code, crashed);
  }
}
}  // namespace

ProcessManager::ProcessManager() {
  UtilMutexCreate(&mutex_);
  waiter_ = PlatProcessWaiterCreate();
  if (!waiter_)
    QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_ERROR, "ProcessManager(0x%p): no child waiter\n", (void*)this);
  monitorStarted_ = UtilThreadStart(MonitorRoutine, this, 0, &monitor_) == 0;
  if (!monitorStarted_)
    QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_ERROR, "ProcessManager(0x%p): monitor thread not started\n", (void*)this);
}

ProcessManager::~ProcessManager() {
  StopAll();
  quit_.store(1);
  Wake();
  if (monitorStarted_) UtilThreadJoin(&monitor_);
  // The children must not outlive their manager: wait for them to end,
  // kill what does not.
  for (auto& kv : processes_) {
    ManagedProcess* p = kv.second;
    int pid = p->pid_.load();
    if (pid > 0) {
      int code = 0, crashed = 0;
      EndForSure(pid, &code, &crashed);
    }
    delete p;
  }
  processes_.clear();
  PlatProcessWaiterDestroy(waiter_);
  UtilMutexDestroy(&mutex_);
}

void ProcessManager::Wake() {
  if (waiter_) (void)PlatProcessWaiterWake(waiter_);  // a lost wake costs one 50 ms pass
}

ManagedProcess* ProcessManager::StartProcess(const char* name, const char* program,
                                             const char* const* arguments, int count) {
  return Start(name, program, arguments, count, false);
}

ManagedProcess* ProcessManager::StartProcessWithRestart(const char* name, const char* program,
                                                        const char* const* arguments, int count) {
  return Start(name, program, arguments, count, true);
}

ManagedProcess* ProcessManager::Start(const char* name, const char* program,
                                      const char* const* arguments, int count, bool keepAlive) {
  if (!name || !program || !*program || count < 0 || (count > 0 && !arguments)) return nullptr;
  for (int i = 0; i < count; ++i)
    if (!arguments[i]) return nullptr;
  if (UtilMutexLock(&mutex_) != 0) return nullptr;  // the manager's lock was never made
  auto it = processes_.find(name);
  ManagedProcess* p = it == processes_.end() ? nullptr : it->second;
  if (p) {
    int state = p->state_.load();
    if (state == ManagedProcess::kRunning || state == ManagedProcess::kRestartWait) {
      UtilMutexUnlock(&mutex_);
      return p;  // already alive (or about to be): one process per name
    }
    // A stopped process may still be ending: make sure it is gone first.
    int pid = p->pid_.load();
    if (pid > 0) {
      int code = 0, crashed = 0;
      EndForSure(pid, &code, &crashed);
      ReapLocked(p, code, crashed);
    }
  }
  bool created = !p;
  if (created) {
    p = new ManagedProcess;
    p->name_ = name;
  }
  p->program_ = program;
  p->arguments_.assign(arguments, arguments + count);
  p->keepAlive_ = keepAlive;
  p->restarts_.store(0);
  p->restartsInWindow_ = 0;
  if (SpawnLocked(p) != 0) {
    if (created) {
      delete p;
    } else {
      p->state_.store(ManagedProcess::kExited);
    }
    UtilMutexUnlock(&mutex_);
    return nullptr;
  }
  if (created) processes_[name] = p;
  UtilMutexUnlock(&mutex_);
  Wake();  // the monitor watches the new child from now on
  return p;
}

int ProcessManager::SpawnLocked(ManagedProcess* p) {
  std::vector<const char*> args;
  for (const auto& a : p->arguments_) args.push_back(a.c_str());
  int pid = 0;
  if (PlatProcessSpawn(p->program_.c_str(), args.data(), (int)args.size(), &pid) != 0) {
    QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_ERROR, "ProcessManager: proccess %s could not be started (%s)\n",
           p->name_.c_str(), p->program_.c_str());
    return -1;
  }
  p->pid_.store(pid);
  p->startedAtMs_ = PlatClockMonotonicMs();
  p->state_.store(ManagedProcess::kRunning);
  QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_ERROR, "ProcessManager: proccess %s started\n", p->name_.c_str());
  return 0;
}

void ProcessManager::ReapLocked(ManagedProcess* p, int exitCode, int crashed) {
  p->pid_.store(0);
  p->exitCode_.store(exitCode);
  p->exitStatus_.store(crashed ? 1 : 0);
}

int ProcessManager::StopProcess(const char* name) {
  if (!name) return -1;
  UtilMutexHold hold(&mutex_);
  auto it = processes_.find(name);
  if (it == processes_.end()) return -1;
  StopLocked(it->second);
  return 0;
}

void ProcessManager::StopAll() {
  UtilMutexHold hold(&mutex_);
  for (auto& kv : processes_) StopLocked(kv.second);
}

void ProcessManager::StopLocked(ManagedProcess* p) {
  QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_INFO, "ProcessManager(0x%p): stop proccess %s\n", (void*)this, p->name_.c_str());
  p->keepAlive_ = false;  // no restart when it ends
  int pid = p->pid_.load();
  if (pid > 0) PlatProcessTerminate(pid);
  p->state_.store(ManagedProcess::kStopped);
}

ManagedProcess* ProcessManager::Find(const char* name) {
  if (!name) return nullptr;
  UtilMutexHold hold(&mutex_);
  auto it = processes_.find(name);
  return it == processes_.end() ? nullptr : it->second;
}

int64_t ProcessManager::MonitorRoutine(void* self) {
  UtilThreadSetName("process manager");
  static_cast<ProcessManager*>(self)->Monitor();
  return 0;
}

// Without its lock the manager cannot watch anything: the monitor ends.
bool ProcessManager::LockForMonitor() {
  if (UtilMutexLock(&mutex_) == 0) return true;
  QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_ERROR, "ProcessManager(0x%p): no lock, monitor ends\n", (void*)this);
  return false;
}

void ProcessManager::Monitor() {
  std::vector<int> pids;
  while (!quit_.load()) {
    pids.clear();
    int timeout = -1;
    if (!LockForMonitor()) return;
    for (auto& kv : processes_) {
      ManagedProcess* p = kv.second;
      int pid = p->pid_.load();
      if (pid > 0) pids.push_back(pid);
      // A due restart is checked often so that a clock stepped by a test is
      // noticed soon; the back-off itself is measured on that clock.
      if (p->state_.load() == ManagedProcess::kRestartWait) timeout = 10;
    }
    UtilMutexUnlock(&mutex_);
    // Without a waiter the children are looked at now and then.
    if (!waiter_) {
      SleepMs(timeout < 0 ? 50 : timeout);
    } else if (PlatProcessWaitAny(waiter_, pids.data(), (int)pids.size(), timeout) < 0) {
      SleepMs(10);
    }
    if (quit_.load()) break;

    if (!LockForMonitor()) return;
    uint64_t now = PlatClockMonotonicMs();
    for (auto& kv : processes_) {
      ManagedProcess* p = kv.second;
      int pid = p->pid_.load();
      if (pid > 0) {
        int code = 0, crashed = 0;
        if (PlatProcessWait(pid, 0, &code, &crashed) == 1) {
          ReapLocked(p, code, crashed);
          if (p->keepAlive_ && p->state_.load() == ManagedProcess::kRunning) {
            QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_ERROR,
                   "ProcessManager: proccess %s was terminated! Exit code : %d, status : %d\n",
                   p->name_.c_str(), code, crashed ? 1 : 0);
            // A run as long as the window refills the budget.
            if (now - p->startedAtMs_ >= (uint64_t)kRestartWindowMs) p->restartsInWindow_ = 0;
            if (p->restartsInWindow_ >= kRestartBudget) {
              QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_ERROR,
                     "ProcessManager: proccess %s ended %d times in a row, not restarted\n",
                     p->name_.c_str(), p->restartsInWindow_ + 1);
              p->state_.store(ManagedProcess::kGaveUp);
            } else {
              uint64_t delay = (uint64_t)kRestartFirstDelayMs << p->restartsInWindow_;
              if (delay > (uint64_t)kRestartMaxDelayMs) delay = kRestartMaxDelayMs;
              p->restartDueMs_ = now + delay;
              p->state_.store(ManagedProcess::kRestartWait);
              QZWLog(QZWLOG_MOD_PROCESS, QZWLOG_ERROR, "ProcessManager: proccess %s will restart...\n",
                     p->name_.c_str());
            }
          } else if (p->state_.load() == ManagedProcess::kRunning) {
            p->state_.store(ManagedProcess::kExited);
          }
        }
      }
      if (p->state_.load() == ManagedProcess::kRestartWait && now >= p->restartDueMs_) {
        ++p->restartsInWindow_;
        int spawned = SpawnLocked(p);
        // Counted after the state changed, so a reader that sees the new
        // count never sees the wait that came before it.
        p->restarts_.fetch_add(1);
        if (spawned != 0) {
          // A failed start counts like a crash: retried within the budget.
          if (p->restartsInWindow_ >= kRestartBudget) {
            p->state_.store(ManagedProcess::kGaveUp);
          } else {
            uint64_t delay = (uint64_t)kRestartFirstDelayMs << p->restartsInWindow_;
            if (delay > (uint64_t)kRestartMaxDelayMs) delay = kRestartMaxDelayMs;
            p->restartDueMs_ = now + delay;
          }
        }
      }
    }
    UtilMutexUnlock(&mutex_);
  }
}
