// What a benchmark reads of its own process: the CPU time its threads have
// used, the CPU it uses per second of wall time while the caller's threads
// idle, and its resident set. Shared by the idle-cost and memory
// benchmarks so that each figure and its floor are measured the same way.
#pragma once
#include <stdio.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace benchproc {

// CPU seconds used so far by every thread of the process.
inline double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU milliseconds per wall second while the calling thread sleeps for
// seconds: the cost of whatever else runs in the process.
inline double MeasureCpuMsPerSecond(int seconds) {
  double cpu0 = ProcessCpuSeconds();
  auto wall0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double cpu = ProcessCpuSeconds() - cpu0;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  return cpu * 1000.0 / wall;
}

// Resident set in bytes, from /proc/self/statm; -1 when it cannot be read.
inline long ResidentBytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long size = 0, resident = 0;
  int n = fscanf(f, "%ld %ld", &size, &resident);
  fclose(f);
  return n == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Runs measure in a child process (a clean heap of its own, so that every
// run of a memory figure starts alike) and returns what it returned; -1
// when the child gave nothing. The child ends without running destructors.
inline long MeasureInChild(const std::function<long()>& measure) {
  fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    close(fds[0]);
    long value = measure();
    ssize_t n = write(fds[1], &value, sizeof(value));
    _exit(n == (ssize_t)sizeof(value) ? 0 : 1);
  }
  close(fds[1]);
  long value = -1;
  if (read(fds[0], &value, sizeof(value)) != (ssize_t)sizeof(value)) value = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return value;
}

}  // namespace benchproc
