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
// Whether process pid holds a TCP socket listening on port (IPv4 or IPv6,
// any address; port 0: on any port), read from /proc/net/tcp{,6} and the process's open files:
// 1 yes, 0 no (also when its files cannot be read: another user's, gone),
// -1 on a bad pid or port or when the socket tables cannot be read.
int PlatProcListensOnPort(int pid, int port);
// The file name part of an executable path ("/a/b/tool.exe" gives
// "tool.exe").
std::string PlatProcExeName(const std::string& exe);
