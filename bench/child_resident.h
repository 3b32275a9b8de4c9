// The resident set of another process (a program the benchmark started),
// from its /proc status: the start benchmarks report each process's memory
// beside its start time.
#pragma once
#include <sys/types.h>

#include <fstream>
#include <string>

namespace benchproc {

// VmRSS in MiB; 0 when the process is gone or its status cannot be read.
inline double ResidentMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace benchproc
