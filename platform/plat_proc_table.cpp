/*
 * Turns the text files and links under /proc into process entries and answers whether a process
 * owns a listening TCP socket. A snapshot walks the numeric folder names and reads each one
 * through the single-process call, which joins the folder's owner, the stat line and the exe link.
 * The port query works in two steps: it gathers the inodes of matching listening sockets, then
 * looks for one of them among the process's descriptors. Nothing is cached, so a process may end
 * between two reads, and that counts as absent.
 */
#include "platform/plat_proc_table.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace {

// Picks the pid folders out of /proc and the descriptors out of a process's fd folder; an empty
// name, "." and "self" all fail.
bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks and
// parentheses, so the fields are read after the last ')'.
bool ReadStat(int pid, PlatProcEntry* e) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  // The last ')' ends the name even when the name holds one itself: in "12 (a) b) S 1" the fields
  // read are 'S' and 1.
  char* close_paren = strrchr(buf, ')');
  if (!close_paren) return false;
  char state = 0;
  int ppid = 0;
  if (sscanf(close_paren + 1, " %c %d", &state, &ppid) != 2) return false;
  e->state = state;
  e->ppid = ppid;
  return true;
}

// The inodes of the listening sockets on port in one of the kernel's
// socket tables ("sl local_address rem_address st ... uid timeout inode").
// false when the table cannot be read.
bool ListeningInodes(const char* table, int port, std::set<unsigned long>* inodes) {
  FILE* f = fopen(table, "re");
  if (!f) return false;
  char line[512];
  if (!fgets(line, sizeof line, f)) {  // the heading
    fclose(f);
    return true;
  }
  while (fgets(line, sizeof line, f)) {
    char local[64], remote[64];
    unsigned state = 0, localPort = 0;
    unsigned long inode = 0;
    // The starred fields are skipped, so four conversions make a full match; a line of another
    // shape is passed over.
    if (sscanf(line, " %*d: %63s %63s %x %*s %*s %*s %*u %*u %lu", local, remote, &state, &inode) != 4) continue;
    // The port is the hexadecimal part after the last colon: "0100007F:1F90" gives 0x1F90, which
    // is 8080.
    const char* colon = strrchr(local, ':');
    if (!colon || sscanf(colon + 1, "%x", &localPort) != 1) continue;
    const unsigned kListen = 0x0A;
    if (state == kListen && (port == 0 || (int)localPort == port) && inode != 0) inodes->insert(inode);
  }
  fclose(f);
  return true;
}

}  // namespace

int PlatProcListensOnPort(int pid, int port) {
  if (pid <= 0 || port < 0 || port > 65535) return -1;
  std::set<unsigned long> inodes;
  const bool v4 = ListeningInodes("/proc/net/tcp", port, &inodes);
  const bool v6 = ListeningInodes("/proc/net/tcp6", port, &inodes);
  // One readable table is enough, as a system without IPv6 has no tcp6 table.
  if (!v4 && !v6) return -1;
  if (inodes.empty()) return 0;
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/fd", pid);
  DIR* d = opendir(path);
  if (!d) return 0;
  int found = 0;
  while (struct dirent* de = readdir(d)) {
    if (!AllDigits(de->d_name)) continue;
    char fdPath[320], target[64];
    snprintf(fdPath, sizeof fdPath, "%s/%s", path, de->d_name);
    const ssize_t n = readlink(fdPath, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    unsigned long inode = 0;
    // A socket's descriptor link reads "socket:[12345]", the number being the inode gathered
    // above; links to files and pipes do not match.
    if (sscanf(target, "socket:[%lu]", &inode) == 1 && inodes.count(inode)) {
      found = 1;
      break;
    }
  }
  closedir(d);
  return found;
}

int PlatProcTableRead(int pid, PlatProcEntry* e) {
  if (pid <= 0 || !e) return -1;
  *e = PlatProcEntry();
  e->pid = pid;
  char path[64];
  snprintf(path, sizeof path, "/proc/%d", pid);
  struct stat st;
  if (stat(path, &st) != 0) return -2;
  e->uid = (unsigned)st.st_uid;
  if (!ReadStat(pid, e)) return -2;
  // An ended process still counts as found, but its exe link is not read and the path stays empty.
  if (e->state == 'Z' || e->state == 'X') return 0;
  snprintf(path, sizeof path, "/proc/%d/exe", pid);
  char exe[PATH_MAX];
  ssize_t n = readlink(path, exe, sizeof exe - 1);
  // readlink writes no closing NUL, so the length it returns sets the end of the text.
  if (n > 0) e->exe.assign(exe, (size_t)n);
  return 0;
}

int PlatProcTableSnapshot(std::vector<PlatProcEntry>* table) {
  if (!table) return -1;
  table->clear();
  DIR* d = opendir("/proc");
  if (!d) return -1;
  while (struct dirent* de = readdir(d)) {
    if (!AllDigits(de->d_name)) continue;
    long pid = strtol(de->d_name, nullptr, 10);
    if (pid <= 0 || pid > INT_MAX) continue;
    PlatProcEntry e;
    if (PlatProcTableRead((int)pid, &e) == 0) table->push_back(e);  // gone meanwhile: skipped
  }
  closedir(d);
  return 0;
}

std::string PlatProcExeName(const std::string& exe) {
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? exe : exe.substr(slash + 1);
}
