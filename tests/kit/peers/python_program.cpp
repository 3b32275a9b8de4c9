// Starting and stopping the stand-in programs a test runs under python3.
#include "tests/kit/peers/python_program.h"

#include "tests/kit/peers/python_starter.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <sstream>

namespace kit {

namespace {

// How long a killed program may take to be seen ended.
constexpr int kKilledEndMs = 10000;

// The first python3 on PATH, "" when there is none.
std::string FindPythonOnPath() {
  const char* path = getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/python3";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// Whether the program has ended, waiting up to waitMs for it (0: only
// looks); *status is its end then, -1 for a child of a starter that has
// gone (it ends by itself, with no status to give). A program started
// through the starter is reaped there, any other here.
bool ProgramEnded(pid_t pid, int waitMs, int* status) {
  if (StartedThroughStarter(pid)) {
    const StartedState state = ReapStarted(pid, waitMs, status);
    if (state == kStartedLost) *status = -1;
    return state != kStartedRuns;
  }
  const long long end = SteadyMs() + waitMs;
  for (;;) {
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) {
      *status = -1;  // not a child of this process (any more)
      return true;
    }
    if (SteadyMs() >= end) return false;
    SleepForMs(1);
  }
}

void SignalProgram(pid_t pid, int sig) {
  if (StartedThroughStarter(pid))
    SignalStarted(pid, sig);
  else
    kill(pid, sig);
}

}  // namespace

std::string FindPython3() {
  static std::mutex lock;
  static std::string asked, real;
  const std::string launcher = FindPythonOnPath();
  if (launcher.empty()) return launcher;
  std::lock_guard<std::mutex> hold(lock);
  if (launcher == asked) return real;
  asked = launcher;
  real = launcher;
  if (launcher.find('\'') != std::string::npos) return real;
  const std::string command = "'" + launcher + "' -c 'import sys; print(sys.executable)' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return real;
  char line[4096] = {};
  bool read = fgets(line, sizeof line, p) != nullptr;
  int status = pclose(p);
  std::string exe = read ? line : "";
  while (!exe.empty() && (exe.back() == '\n' || exe.back() == '\r')) exe.pop_back();
  if (status == 0 && !exe.empty() && exe[0] == '/' && access(exe.c_str(), X_OK) == 0) real = exe;
  return real;
}

pid_t StartProgram(std::vector<std::string> words, char** envp, const std::string& outPath,
                   const std::string& errPath, const std::string& parentOption) {
  const pid_t started = StartThroughStarter(words, parentOption, envp, outPath, errPath);
  if (started > 0) return started;
  if (!parentOption.empty()) words.insert(words.end(), {parentOption, std::to_string(getpid())});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  const char* outName = outPath.empty() ? "/dev/null" : outPath.c_str();
  const char* errName = errPath.empty() ? "/dev/null" : errPath.c_str();
  const bool oneFile = outPath == errPath;
  pid_t pid = fork();
  if (pid != 0) return pid < 0 ? -1 : pid;
  // Only async-signal-safe calls between fork and exec. The programs watch
  // their parent themselves: a death signal would follow the thread that
  // forked, not the test process.
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = open(outName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = oneFile ? out : open(errName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in >= 0) dup2(in, STDIN_FILENO);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  if (err >= 0) dup2(err, STDERR_FILENO);
  execve(argv[0], argv.data(), envp);
  _exit(127);
}

WaitEnd WaitUntilReady(pid_t* pid, const std::function<bool()>& ready, int timeoutMs, int pollMs, int* status) {
  const long long end = SteadyMs() + timeoutMs;
  for (;;) {
    if (ready()) return kReady;
    if (ProgramEnded(*pid, 0, status)) {
      *pid = -1;
      return kEnded;
    }
    if (SteadyMs() >= end) return kLate;
    SleepForMs(pollMs);
  }
}

void StopProgram(pid_t* pid, int graceMs) {
  if (*pid <= 0) return;
  int status = 0;
  SignalProgram(*pid, SIGTERM);
  if (!ProgramEnded(*pid, graceMs, &status)) {
    SignalProgram(*pid, SIGKILL);
    ProgramEnded(*pid, kKilledEndMs, &status);
  }
  *pid = -1;
}

void SleepForMs(int ms) {
  timespec ts{ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

long long SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kit
