// The state of other processes as /proc tells it, for tests that start
// programs: whether one is gone, which processes live below one, and which
// run a given program; and a signal only to a process below one.
#pragma once
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// The text of /proc/<pid>/stat; empty when there is no such process.
inline std::string ProcessStat(long pid) {
  if (pid <= 0) return std::string();
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return std::string();
  char buf[512];
  size_t n = fread(buf, 1, sizeof(buf) - 1, f);
  fclose(f);
  return std::string(buf, n);
}

// Whether a process is gone (no entry, or only a zombie left).
inline bool ProcessGone(long pid) {
  const std::string stat = ProcessStat(pid);
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z';
}

// The live processes below pid (children, their children, ...).
inline std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
  DIR* proc = opendir("/proc");
  while (dirent* e = proc != nullptr ? readdir(proc) : nullptr) {
    pid_t p = (pid_t)atoi(e->d_name);
    if (p <= 0) continue;
    const std::string stat = ProcessStat(p);
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 4 >= stat.size() || stat[paren + 2] == 'Z') continue;
    all.emplace_back(p, (pid_t)atoi(stat.c_str() + paren + 4));
  }
  if (proc != nullptr) closedir(proc);
  std::vector<pid_t> out{pid};
  for (size_t i = 0; i < out.size(); ++i) {
    for (const auto& entry : all) {
      if (entry.second == out[i]) out.push_back(entry.first);
    }
  }
  out.erase(out.begin());
  return out;
}

// The live processes running the program at path (as /proc/<pid>/exe
// names it: the real file, links resolved).
inline std::vector<pid_t> ProcessesOf(const std::string& path) {
  std::vector<pid_t> out;
  char* real = realpath(path.c_str(), nullptr);
  const std::string program = real != nullptr ? real : path;
  free(real);
  DIR* proc = opendir("/proc");
  while (dirent* e = proc != nullptr ? readdir(proc) : nullptr) {
    pid_t p = (pid_t)atoi(e->d_name);
    if (p <= 0 || ProcessGone(p)) continue;
    char exe[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(p) + "/exe").c_str(), exe, sizeof(exe) - 1);
    if (n > 0 && std::string(exe, (size_t)n) == program) out.push_back(p);
  }
  if (proc != nullptr) closedir(proc);
  return out;
}

// Signals pid only while it is a live process below ancestor, and says
// whether it did. A pid read from a log or found a moment ago may name a
// process that has ended since, its number then taken by another: the
// process is held by a pidfd before the check, so the signal reaches the
// process that was checked or none.
inline bool SignalDescendant(pid_t ancestor, pid_t pid, int sig) {
  if (pid <= 1 || ancestor <= 0) return false;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  const std::vector<pid_t> below = Descendants(ancestor);
  const bool ours = std::find(below.begin(), below.end(), pid) != below.end();
  const bool sent = ours && syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
  close(pidfd);
  return sent;
}

}  // namespace kit
