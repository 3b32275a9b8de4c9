/*
 * Finds and ends the processes that run from the installation folder. Each kill rests on a process
 * table snapshot and the Ours test, and the system calls go through the ops object, which is not
 * owned here and must outlive its user. The stops by name poll until no match is left, the stop by
 * pid signals once, and the worker's stop kills whole trees before it waits.
 */
#include "uninstall/uninstall_processes.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <unistd.h>

#include "platform/plat_proc_kill.h"
#include "platform/plat_thread.h"
#include "uninstall/uninstall_names.h"
#include "uninstall/uninstall_safe_delete.h"

namespace {

const int kMaxAttempts = 100;
const unsigned kAttemptGapMs = 100;
// How long the worker waits for a killed tree to be gone.
const int kGoneWaitMs = 5000;

}  // namespace

int UninstallProcessOps::Snapshot(std::vector<PlatProcEntry>* table) {
  return PlatProcTableSnapshot(table);
}
int UninstallProcessOps::Kill(int pid) { return PlatProcKill(pid); }
int UninstallProcessOps::KillTree(int pid) { return PlatProcKillTree(pid, nullptr); }
int UninstallProcessOps::WaitGone(int pid, int timeoutMs) { return PlatProcWaitGone(pid, timeoutMs); }
void UninstallProcessOps::SleepMs(unsigned ms) { PlatThreadSleepMs(ms); }
unsigned UninstallProcessOps::UserId() { return (unsigned)geteuid(); }

int UninstallParseServerPid(const std::string& text) {
  size_t end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  // A lone carriage return is refused, while 812 followed by \n or by \r\n gives 812.
  if (end != std::string::npos && text[end] != '\n' && text.compare(end, 2, "\r\n") != 0)
    return -1;  // only a line break may end the digits' line
  // Nine digits end at 999999999, which fits an int, so the sum below cannot overflow.
  if (line.empty() || line.size() > 9) return -1;
  long v = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  // To the system's kill, 0 means the caller's own process group, and 1 is init; neither may come
  // from a file.
  return v > 1 ? (int)v : -1;
}

UninstallProcesses::UninstallProcesses(const std::string& installFolder, const std::string& toolExe,
                                       UninstallProcessOps* ops)
    : folder_(installFolder), toolExe_(toolExe), ops_(ops) {}

bool UninstallProcesses::Ours(const PlatProcEntry& e, const std::string& name) const {
  // A zombie has already ended; counting it would keep the polling in TerminateProcessesByName
  // busy up to its limit.
  if (e.exe.empty() || e.uid != ops_->UserId() || e.state == 'Z') return false;
  // With / as the folder every executable would lie inside it, so it matches nothing.
  if (folder_.empty() || folder_ == "/" || !UninstallPathInside(e.exe, folder_) || e.exe == folder_)
    return false;
  return name.empty() || strcasecmp(PlatProcExeName(e.exe).c_str(), name.c_str()) == 0;
}

bool UninstallProcesses::FindProcessByName(const std::string& name, int* pid) {
  std::vector<PlatProcEntry> table;
  if (ops_->Snapshot(&table) != 0) return false;
  for (const auto& e : table) {
    if (Ours(e, name)) {
      if (pid) *pid = e.pid;
      return true;
    }
  }
  return false;
}

bool UninstallProcesses::TerminateProcessesByName(const std::string& name) {
  int pid = 0;
  lastAttempts_ = 0;
  // Each round reads the table anew, so a process started meanwhile is caught and one slow to die
  // is signalled again. After 100 kills and 99 sleeps, 9.9 seconds, the loop gives up with the
  // same result; IsConfigToolRunning tells whether the tool is gone.
  while (FindProcessByName(name, &pid)) {
    ops_->Kill(pid);
    if (++lastAttempts_ >= kMaxAttempts) break;
    ops_->SleepMs(kAttemptGapMs);
  }
  return true;
}

bool UninstallProcesses::IsConfigToolRunning() {
  int pid = 0;
  return FindProcessByName(toolExe_, &pid) && pid != 0;
}

void UninstallProcesses::StopConfigTool() { TerminateProcessesByName(toolExe_); }

void UninstallProcesses::StopBrowserHost() { TerminateProcessesByName(UNINSTALL_BROWSER_HOST_EXE); }

void UninstallProcesses::StopServerByPid() {
  std::string path = folder_ + "/" + UNINSTALL_SERVER_PID_FILE;
  // O_NONBLOCK keeps the open from hanging should the path be a FIFO without a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  char buf[32];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0) return;
  int pid = UninstallParseServerPid(std::string(buf, (size_t)n));
  if (pid < 0) {
    fprintf(stderr, "uninstall: %s holds no process id; the local server is left alone\n",
            path.c_str());
    return;
  }
  std::vector<PlatProcEntry> table;
  if (ops_->Snapshot(&table) != 0) return;
  for (const auto& e : table) {
    if (e.pid != pid) continue;
    // The number may belong to an unrelated process by now, so it must pass Ours; the empty name
    // accepts any executable in the folder.
    if (Ours(e, "")) {
      ops_->Kill(pid);
    } else {
      fprintf(stderr, "uninstall: process %d of app.pid is not the local server; left running\n", pid);
    }
    return;
  }
}

void UninstallProcesses::KillConfigTool() {
  std::vector<PlatProcEntry> table;
  if (ops_->Snapshot(&table) != 0) return;
  std::vector<int> killed;
  for (const auto& e : table) {
    if (!Ours(e, UNINSTALL_TOOL_EXE)) continue;
    if (ops_->KillTree(e.pid) == 0) killed.push_back(e.pid);
  }
  // Every tree is killed before the first wait, so they end side by side. Each wait has its own
  // limit of 5000 ms, and one that runs out is not reported.
  for (int pid : killed) ops_->WaitGone(pid, kGoneWaitMs);
}
