// The test side of the warm starter of the stand-in programs.
#include "tests/kit/peers/python_starter.h"

#include "tests/kit/peers/program_env.h"
#include "tests/kit/peers/python_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#ifndef ORVEX_PYTHON_STARTER_SCRIPT
#error "ORVEX_PYTHON_STARTER_SCRIPT names the starter's program (tests/kit/peers/CMakeLists.txt)"
#endif

namespace kit {
namespace {

// How long the starter may take to say it is ready and to answer a request,
// on a loaded machine. Past it the starter counts as gone: the programs are
// started directly from then on, never waited for without end.
constexpr int kStarterHelloMs = 20000;
constexpr int kStarterAnswerMs = 10000;
// How long a starter whose socket is closed has to end before it is killed.
constexpr int kStarterEndMs = 2000;
// The starter's end of the socket in the starter.
constexpr int kStarterFd = 3;
constexpr size_t kStarterAnswerMax = 4096;

// One running starter. Its children keep it: it ends when the last of them
// is reaped after another starter took its place.
struct StarterLink {
  std::string python;  // the interpreter it runs
  pid_t pid = 0;
  int fd = -1;
  bool alive = false;
  ~StarterLink() {
    if (fd >= 0) close(fd);
    if (pid <= 0) return;
    const long long end = SteadyMs() + kStarterEndMs;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
      if (SteadyMs() >= end) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      SleepForMs(1);
    }
  }
};

struct StartedChild {
  std::shared_ptr<StarterLink> link;
  int pidfd = -1;
};

// All the state, under one lock: the requests to a starter go one at a time.
struct StarterState {
  std::mutex lock;
  pid_t owner = getpid();
  bool configured = false;
  bool failed = false;
  std::string script;
  std::shared_ptr<StarterLink> current;
  std::map<pid_t, StartedChild> children;
};

// Never destroyed: programs may still be reaped while the test program ends.
StarterState& TheStarter() {
  static StarterState* state = new StarterState();
  return *state;
}

// Whether this process may use the starter: a forked child of the process
// that started it must not (its programs would outlive it).
bool StarterOwnedHere() { return TheStarter().owner == getpid(); }

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

bool PidfdEnded(int pidfd, int waitMs) {
  pollfd p{pidfd, POLLIN, 0};
  return poll(&p, 1, waitMs) > 0;
}

void SayStarterGone(StarterState& s, const std::string& why) {
  if (!s.failed) fprintf(stderr, "python starter: %s; the stand-in programs start directly from now on\n", why.c_str());
  s.failed = true;
}

// Reads one answer line within the bound; false when the starter has gone
// or is late (the link is dead then).
bool StarterReadAnswer(StarterLink& link, int timeoutMs, std::string* line) {
  const long long end = SteadyMs() + timeoutMs;
  line->clear();
  for (;;) {
    const long long left = end - SteadyMs();
    pollfd p{link.fd, POLLIN, 0};
    if (left <= 0 || (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)) return false;
    if (p.revents == 0) continue;
    char c = 0;
    ssize_t n = recv(link.fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    if (line->size() >= kStarterAnswerMax) return false;
    line->push_back(c);
  }
}

bool StarterSendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// One request (fields, each ended by NUL) and its answer line ("error ..."
// when the starter refused it). False when the starter did not answer: the
// link is dead from then on.
bool StarterAsk(StarterState& s, StarterLink& link, const std::vector<std::string>& fields, std::string* answer) {
  answer->clear();
  if (!link.alive) return false;
  std::string body;
  for (const std::string& f : fields) body += f + '\0';
  const uint32_t size = static_cast<uint32_t>(body.size());
  const char head[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                        static_cast<char>(size)};
  if (StarterSendAll(link.fd, std::string(head, 4) + body) && StarterReadAnswer(link, kStarterAnswerMs, answer))
    return true;
  link.alive = false;
  if (&link == s.current.get()) SayStarterGone(s, "it stopped answering");
  return false;
}

// Starts the starter; null when it cannot run.
std::shared_ptr<StarterLink> LaunchStarter(StarterState& s) {
  const std::string python = FindPython3();
  if (python.empty() || access(s.script.c_str(), R_OK) != 0) {
    SayStarterGone(s, python.empty() ? "no python3 on PATH" : "its program is missing: " + s.script);
    return nullptr;
  }
  std::vector<std::string> words = {python, s.script, std::to_string(kStarterFd)};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  // The starter writes no byte-code beside the scripts in the source tree,
  // and has a home of its own like every program a test starts (each child
  // gets its start's environment, home included).
  static ProgramHome home("orvex-starter-");
  ProgramEnv env(home, {{"PYTHONDONTWRITEBYTECODE", "1"}});
  char** envp = env.Envp();
  int pair[2];
  // The test's end is closed in every program the test execs, so only the
  // test itself keeps the starter.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    SayStarterGone(s, std::string("no socket pair: ") + strerror(errno));
    return nullptr;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (pair[1] == kStarterFd)
      fcntl(kStarterFd, F_SETFD, 0);
    else
      dup2(pair[1], kStarterFd);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  close(pair[1]);
  auto link = std::make_shared<StarterLink>();
  link->fd = pair[0];
  if (pid < 0) {
    SayStarterGone(s, std::string("fork failed: ") + strerror(errno));
    return nullptr;
  }
  link->pid = pid;
  link->python = python;
  std::string hello;
  if (!StarterReadAnswer(*link, kStarterHelloMs, &hello) || hello != "ready " + std::to_string(pid)) {
    SayStarterGone(s, "it did not start (" + hello + ")");
    return nullptr;
  }
  link->alive = true;
  return link;
}

// The running starter, started at the first need; null when there is none.
std::shared_ptr<StarterLink> CurrentStarter(StarterState& s) {
  if (!s.configured) {
    s.configured = true;
    const char* off = getenv("ORVEX_PYTHON_STARTER");
    s.script = off != nullptr && strcmp(off, "0") == 0 ? std::string() : PythonStarterScript();
  }
  if (s.failed || s.script.empty()) return nullptr;
  if (s.current == nullptr) s.current = LaunchStarter(s);
  if (s.current != nullptr && !s.current->alive) s.current.reset();
  return s.current;
}

}  // namespace

pid_t StartThroughStarter(const std::vector<std::string>& words, const std::string& parentOption, char** envp,
                          const std::string& outPath, const std::string& errPath) {
  if (!StarterOwnedHere() || words.size() < 2) return -1;
  StarterState& s = TheStarter();
  std::lock_guard<std::mutex> hold(s.lock);
  std::shared_ptr<StarterLink> link = CurrentStarter(s);
  // Another interpreter than the starter's is started as asked.
  if (link == nullptr || words[0] != link->python) return -1;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return -1;
  // The interpreter is the starter itself: the script comes first.
  std::vector<std::string> fields = {"start", cwd, outPath, errPath, std::string()};
  fields.insert(fields.end(), words.begin() + 1, words.end());
  if (!parentOption.empty()) fields.insert(fields.end(), {parentOption, std::to_string(link->pid)});
  fields[4] = std::to_string(fields.size() - 5);
  for (char** e = envp; e != nullptr && *e != nullptr; ++e) fields.push_back(*e);
  std::string answer;
  if (!StarterAsk(s, *link, fields, &answer) || answer.compare(0, 4, "pid ") != 0) {
    if (!link->alive) s.current.reset();
    return -1;
  }
  const pid_t pid = static_cast<pid_t>(atoi(answer.c_str() + 4));
  if (pid <= 0) return -1;
  s.children[pid] = StartedChild{link, PidfdOpen(pid)};
  return pid;
}

bool StartedThroughStarter(pid_t pid) {
  if (pid <= 0 || !StarterOwnedHere()) return false;
  StarterState& s = TheStarter();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.children.count(pid) != 0;
}

StartedState ReapStarted(pid_t pid, int waitMs, int* status) {
  if (!StarterOwnedHere()) return kStartedLost;
  StarterState& s = TheStarter();
  const long long end = SteadyMs() + waitMs;
  for (;;) {
    int pidfd = -1;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      auto it = s.children.find(pid);
      if (it == s.children.end()) return kStartedLost;
      StartedChild& child = it->second;
      const bool known = child.pidfd >= 0;
      pidfd = child.pidfd;
      std::string answer = "running";
      if ((!known || PidfdEnded(child.pidfd, 0)) &&
          !StarterAsk(s, *child.link, {"wait", std::to_string(pid), known ? "1" : "0"}, &answer))
        answer = "lost";
      if (answer != "running") {
        // Ended, or not the starter's to give any more (gone, or refused).
        const bool ended = answer.compare(0, 7, "status ") == 0;
        if (ended) *status = atoi(answer.c_str() + 7);
        if (child.pidfd >= 0) close(child.pidfd);
        s.children.erase(it);
        if (s.current != nullptr && !s.current->alive) s.current.reset();
        return ended ? kStartedEnded : kStartedLost;
      }
    }
    const long long left = end - SteadyMs();
    if (left <= 0) return kStartedRuns;
    // A pidfd wakes at the end itself; without one the starter is asked again.
    if (pidfd >= 0)
      PidfdEnded(pidfd, static_cast<int>(left));
    else
      SleepForMs(1);
  }
}

bool SignalStarted(pid_t pid, int sig) {
  if (!StarterOwnedHere()) return false;
  StarterState& s = TheStarter();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.children.find(pid);
  if (it == s.children.end()) return false;
#ifdef SYS_pidfd_send_signal
  if (it->second.pidfd >= 0) return syscall(SYS_pidfd_send_signal, it->second.pidfd, sig, nullptr, 0) == 0;
#endif
  // Without a pidfd the pid is only safe while the starter holds it.
  return it->second.link->alive && kill(pid, sig) == 0;
}

void UsePythonStarter(const std::string& script) {
  StarterState& s = TheStarter();
  std::lock_guard<std::mutex> hold(s.lock);
  s.configured = true;
  s.failed = false;
  s.script = script;
  s.current.reset();
}

std::string PythonStarterScript() { return ORVEX_PYTHON_STARTER_SCRIPT; }

pid_t PythonStarterPid() {
  if (!StarterOwnedHere()) return 0;
  StarterState& s = TheStarter();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.current != nullptr && s.current->alive ? s.current->pid : 0;
}

}  // namespace kit
