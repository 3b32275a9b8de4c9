#include "platform/plat_proc_kill.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/plat_proc_table.h"

namespace {

// The checks every signal goes through: a real pid, a live process, ours.
int Check(int pid) {
  if (pid <= 1) return -1;
  PlatProcEntry e;
  if (PlatProcTableRead(pid, &e) != 0) return -2;
  if (e.state == 'Z' || e.state == 'X') return -2;
  if (e.uid != (unsigned)geteuid()) return -1;
  return 0;
}

int Signal(int pid, int sig) {
  int rc = Check(pid);
  if (rc != 0) return rc;
  if (kill(pid, sig) == 0) return 0;
  return errno == ESRCH ? -2 : -1;
}

bool Contains(const std::vector<int>& v, int pid) {
  return std::find(v.begin(), v.end(), pid) != v.end();
}

long long KillClockMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int PlatProcKill(int pid) { return Signal(pid, SIGKILL); }

int PlatProcTerminate(int pid) { return Signal(pid, SIGTERM); }

int PlatProcKillTree(int pid, int* killed) {
  if (killed) *killed = 0;
  int rc = Signal(pid, SIGSTOP);
  if (rc != 0) return rc;
  std::vector<int> tree{pid};
  const unsigned me = (unsigned)geteuid();
  // Children started before their parent stopped show up in a later
  // listing; a few rounds catch every generation that existed.
  for (int round = 0; round < 8; ++round) {
    std::vector<PlatProcEntry> table;
    if (PlatProcTableSnapshot(&table) != 0) break;
    bool grew = false;
    for (const auto& e : table) {
      if (e.uid != me || e.state == 'Z' || Contains(tree, e.pid) || !Contains(tree, e.ppid)) continue;
      if (kill(e.pid, SIGSTOP) == 0) {
        tree.push_back(e.pid);
        grew = true;
      }
    }
    if (!grew) break;
  }
  int count = 0;
  // Leaves first, so no child is orphaned to a reaper before its turn.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it)
    if (kill(*it, SIGKILL) == 0) ++count;
  if (killed) *killed = count;
  return 0;
}

int PlatProcWaitGone(int pid, int timeoutMs) {
  long long end = KillClockMs() + (timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    PlatProcEntry e;
    if (PlatProcTableRead(pid, &e) != 0 || e.state == 'Z' || e.state == 'X') return 1;
    if (KillClockMs() >= end) return 0;
    struct timespec ts = {0, 2 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}
