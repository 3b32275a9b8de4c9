// The system's process table, read from /proc (the process snapshot of
// Windows).
//
// Each entry names the process's executable by its full path as the kernel
// resolved it (links followed), its parent and its owner (the effective
// user). The executable path is empty where the kernel does not show it to
// us: processes of other users, kernel threads, and processes that have
// ended and wait to be reaped (state 'Z'), so such entries never match an
// executable path.
#pragma once
#include <string>
#include <vector>

struct PlatProcEntry {
  int pid = 0;
  int ppid = 0;
  unsigned uid = 0;
  char state = '?';  // the kernel's state letter: R, S, D, T, Z, ...
  std::string exe;   // full path of the executable, or empty
};

// Every process of the system, in /proc order. 0, or -1 when /proc cannot
// be read.
int PlatProcTableSnapshot(std::vector<PlatProcEntry>* table);
// One process. 0, or -2 when there is no such process, -1 on a bad pid.
int PlatProcTableRead(int pid, PlatProcEntry* entry);
// The file name part of an executable path ("/a/b/tool.exe" gives
// "tool.exe").
std::string PlatProcExeName(const std::string& exe);
