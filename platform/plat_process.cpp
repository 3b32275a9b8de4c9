/*
 * Starts children with posix_spawn, signals them by pid and collects their end with waitpid. Every
 * reaping goes through one non-blocking look; the timed wait repeats that look around short sleeps
 * on a process descriptor, or plain naps where there is none. The waiter instead polls many
 * process descriptors plus a pipe and leaves the reaping to its caller. The intended cycle is to
 * spawn, wait on the set of pids, look at each with a zero time-out, and drop the reaped ones from
 * the next set.
 */
#include "platform/plat_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "platform/plat_result.h"

extern char** environ;

namespace {

// Looks once without blocking: 1 when the child was reaped, 0 while it runs, an error when waitpid
// fails. A child can be reaped once, and after that its pid may be given to another process, so
// callers must stop using it.
int Reap(int pid, int* exitCode, int* crashed) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return PLAT_ERR_FAILED;
  if (r == 0) return 0;
  int code = 0, sig = 0;
  if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    code = WTERMSIG(status);
    sig = 1;
  }
  if (exitCode) *exitCode = code;
  if (crashed) *crashed = sig;
  return 1;
}

long long WaitClockMs() {
  // The monotonic clock keeps deadlines right when the system time is changed.
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int PlatProcessSpawn(const char* program, const char* const* arguments, int count, int* pid) {
  return PlatProcessSpawnEnv(program, arguments, count, nullptr, 0, pid);
}

int PlatProcessSpawnEnv(const char* program, const char* const* arguments, int count, const char* const* env,
                        int envCount, int* pid) {
  if (!program || !*program || !pid || count < 0 || (count > 0 && !arguments)) return PLAT_ERR_FAILED;
  if (envCount < 0 || (envCount > 0 && !env)) return PLAT_ERR_FAILED;
  std::vector<char*> envp;
  for (int i = 0; i < envCount; ++i) {
    // Every entry needs a '=' with a name before it. The merge below relies on this, as it
    // subtracts from the result of strchr without testing it.
    const char* eq = env[i] ? strchr(env[i], '=') : nullptr;
    if (!eq || eq == env[i]) return PLAT_ERR_FAILED;
  }
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (int i = 0; i < envCount && !replaced; ++i) {
      // The compared length takes in the '=', so an entry "PATH=/x" replaces "PATH=..." but leaves
      // "PATHS=..." alone.
      size_t n = (size_t)(strchr(env[i], '=') - env[i]) + 1;
      replaced = strncmp(*e, env[i], n) == 0;
    }
    if (!replaced) envp.push_back(*e);
  }
  for (int i = 0; i < envCount; ++i) envp.push_back(const_cast<char*>(env[i]));
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (int i = 0; i < count; ++i) {
    if (!arguments[i]) return PLAT_ERR_FAILED;
    argv.push_back(const_cast<char*>(arguments[i]));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return PLAT_ERR_FAILED;
  // Runs in the child before the program starts and puts /dev/null on descriptor 0; the parent's
  // own input is untouched.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal actions and nothing blocked, even
  // if the parent blocks signals in its worker threads.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  int rc = strchr(program, '/') ? posix_spawn(&child, program, &fa, &attr, argv.data(), envp.data())
                                : posix_spawnp(&child, program, &fa, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return PLAT_ERR_FAILED;
  *pid = (int)child;
  return 0;
}

int PlatProcessTerminate(int pid) {
  // kill gives 0 and negative pids a wider meaning (a process group, or every process it may
  // signal), so they are stopped here.
  if (pid <= 0) return PLAT_ERR_FAILED;
  return kill(pid, SIGTERM) == 0 ? 0 : -1;
}

int PlatProcessKill(int pid) {
  if (pid <= 0) return PLAT_ERR_FAILED;
  return kill(pid, SIGKILL) == 0 ? 0 : -1;
}

int PlatProcessWaitFd(int pid) {
#ifdef SYS_pidfd_open
  if (pid <= 0) return -1;
  int fd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#else
  (void)pid;
  return -1;
#endif
}

int PlatProcessWait(int pid, int timeoutMs, int* exitCode, int* crashed) {
  if (pid <= 0) return PLAT_ERR_FAILED;
  // A first look before any clock or descriptor is set up; it settles a zero time-out and a child
  // that has already ended.
  int r = Reap(pid, exitCode, crashed);
  if (r != 0 || timeoutMs == 0) return r;
  long long deadline = timeoutMs > 0 ? WaitClockMs() + timeoutMs : 0;
  int fd = PlatProcessWaitFd(pid);
  for (;;) {
    int wait = 10;
    if (timeoutMs > 0) {
      long long left = deadline - WaitClockMs();
      if (left <= 0) break;
      // Each sleep lasts a second at most: with 2500 ms to wait, the passes are about 1000, 1000
      // and 500 ms. Without a limit, a pass keeps the 10 ms set above.
      wait = left < 1000 ? (int)left : 1000;
    }
    if (fd >= 0) {
      struct pollfd p = {fd, POLLIN, 0};
      // The result is not needed: readable, timed out or interrupted, the look below decides.
      poll(&p, 1, wait);
    } else {
      struct timespec ts = {0, (wait < 10 ? wait : 10) * 1000000L};
      nanosleep(&ts, nullptr);
    }
    r = Reap(pid, exitCode, crashed);
    if (r != 0) break;
  }
  if (fd >= 0) close(fd);
  // One more look after the deadline, for a child that ended since the last one.
  if (r == 0) r = Reap(pid, exitCode, crashed);
  return r;
}

// Owns both pipe ends and every descriptor in the map. The map is used without a lock by the
// waiting thread, while a wake touches the pipe alone, which is why other threads may call it.
struct PlatProcessWaiter {
  int wake[2] = {-1, -1};     // a self-pipe: Wake writes, WaitAny drains
  std::map<int, int> pidFds;  // pid -> process descriptor (-1: none)
};

namespace {

// A child without a process descriptor (or a waiter without its pipe) is
// looked at this often.
const int kFallbackPollMs = 50;

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

// Keeps one descriptor per watched child and drops those of children that
// are no longer watched (reaped by the caller since the last wait).
void SyncDescriptors(PlatProcessWaiter* w, const int* pids, int count) {
  std::map<int, int> kept;
  for (int i = 0; i < count; ++i) {
    int pid = pids[i];
    // A pid listed twice is handled once, so no second descriptor is opened for it.
    if (pid <= 0 || kept.count(pid)) continue;
    auto it = w->pidFds.find(pid);
    if (it != w->pidFds.end()) {
      kept[pid] = it->second;
      // Taken out of the old map so that what remains there is no longer watched. Going from {10,
      // 11} to {11, 12} moves 11, opens 12 and closes 10.
      w->pidFds.erase(it);
    } else {
      kept[pid] = PlatProcessWaitFd(pid);
    }
  }
  for (auto& kv : w->pidFds) CloseFd(kv.second);
  w->pidFds.swap(kept);
}

}  // namespace

PlatProcessWaiter* PlatProcessWaiterCreate(void) {
  PlatProcessWaiter* w = new PlatProcessWaiter;
  // Non-blocking on both ends: a wake never stalls on a full pipe, and the draining loop in the
  // wait stops once the pipe is empty.
  if (pipe2(w->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    delete w;
    return nullptr;
  }
  return w;
}

// No thread may be waiting on or waking the waiter by now, since its descriptors are closed and
// its memory freed.
void PlatProcessWaiterDestroy(PlatProcessWaiter* waiter) {
  if (!waiter) return;
  for (auto& kv : waiter->pidFds) CloseFd(kv.second);
  CloseFd(waiter->wake[0]);
  CloseFd(waiter->wake[1]);
  delete waiter;
}

int PlatProcessWaiterWake(PlatProcessWaiter* waiter) {
  if (!waiter) return PLAT_ERR_FAILED;
  char c = 1;
  ssize_t n;
  do {
    n = write(waiter->wake[1], &c, 1);
  } while (n < 0 && errno == EINTR);
  // A full pipe already holds a wake-up.
  return n == 1 || errno == EAGAIN ? 0 : -1;
}

int PlatProcessWaitAny(PlatProcessWaiter* waiter, const int* pids, int count, int timeoutMs) {
  if (!waiter || count < 0 || (count > 0 && !pids)) return PLAT_ERR_FAILED;
  SyncDescriptors(waiter, pids, count);
  std::vector<struct pollfd> fds;
  // The pipe is always in the list, so a wait over no children can still be woken.
  fds.push_back({waiter->wake[0], POLLIN, 0});
  int timeout = timeoutMs < 0 ? -1 : timeoutMs;
  for (auto& kv : waiter->pidFds) {
    if (kv.second >= 0) {
      fds.push_back({kv.second, POLLIN, 0});
    } else if (timeout < 0 || timeout > kFallbackPollMs) {
      timeout = kFallbackPollMs;
    }
  }
  int n = poll(fds.data(), (nfds_t)fds.size(), timeout);
  // An interrupting signal is reported as an event, which merely makes the caller look at its
  // children.
  if (n < 0) return errno == EINTR ? 1 : -1;
  char buf[64];
  // Emptying the pipe merges several wakes into one. A wake sent before the call is still in the
  // pipe and ends this wait at once.
  while (read(waiter->wake[0], buf, sizeof buf) > 0) {
  }
  // A fallback pass that ran out may have missed an end: let the caller look.
  if (n == 0 && timeout != timeoutMs) return 1;
  // A process descriptor stays readable after the end, so a child that is kept in the set makes
  // the next wait return at once.
  return n > 0 ? 1 : 0;
}
