// What a benchmark reads of its own process: the CPU time its threads have
// used, the CPU it uses per second of wall time while the caller's threads
// idle, and its resident set. Shared by the idle-cost and memory
// benchmarks so that each figure and its floor are measured the same way.
#pragma once
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace benchproc
