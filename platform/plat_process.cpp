#include "plat_process.h"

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

#include <vector>

extern char** environ;

namespace {

int Reap(int pid, int* exitCode, int* crashed) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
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

long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int PlatProcessSpawn(const char* program, const char* const* arguments, int count, int* pid) {
  if (!program || !*program || !pid || count < 0 || (count > 0 && !arguments)) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (int i = 0; i < count; ++i) {
    if (!arguments[i]) return -1;
    argv.push_back(const_cast<char*>(arguments[i]));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return -1;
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
  int rc = strchr(program, '/') ? posix_spawn(&child, program, &fa, &attr, argv.data(), environ)
                                : posix_spawnp(&child, program, &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  *pid = (int)child;
  return 0;
}

int PlatProcessTerminate(int pid) {
  if (pid <= 0) return -1;
  return kill(pid, SIGTERM) == 0 ? 0 : -1;
}

int PlatProcessKill(int pid) {
  if (pid <= 0) return -1;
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
  if (pid <= 0) return -1;
  int r = Reap(pid, exitCode, crashed);
  if (r != 0 || timeoutMs == 0) return r;
  long long deadline = timeoutMs > 0 ? NowMs() + timeoutMs : 0;
  int fd = PlatProcessWaitFd(pid);
  for (;;) {
    int wait = 10;
    if (timeoutMs > 0) {
      long long left = deadline - NowMs();
      if (left <= 0) break;
      wait = left < 1000 ? (int)left : 1000;
    }
    if (fd >= 0) {
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, wait);
    } else {
      struct timespec ts = {0, (wait < 10 ? wait : 10) * 1000000L};
      nanosleep(&ts, nullptr);
    }
    r = Reap(pid, exitCode, crashed);
    if (r != 0) break;
  }
  if (fd >= 0) close(fd);
  if (r == 0) r = Reap(pid, exitCode, crashed);
  return r;
}
