/*
 * Answers questions about the machine and the user's folders from environment variables, system
 * calls and text files under /proc, /sys and /etc, and records a few process-wide settings. Paths
 * of system files go through Fact, which puts a settable root in front, and FindField, ReadLine or
 * ReadSmallFile then picks out the value. Folder lookups, uname and statvfs do not use that root.
 * The shared state sits under one mutex, held only for short copies and updates.
 */
#include "platform/plat_sysinfo.h"

#include "platform/plat_paths.h"
#include "platform/plat_result.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;  // guards everything below
std::string g_factsRoot;
std::string g_fileVersion;
uint32_t g_executionState = 0x80000000u;
int g_screenSaverActive = 1;
unsigned g_timerCounts[1001];  // requests per period, 1..1000 ms

// Returns a new string, so the lock is released before a file is read. Do not call it with g_mutex
// held, as the mutex is not recursive. With root "/tmp/t", "/proc/stat" becomes
// "/tmp/t/proc/stat".
std::string Fact(const char* path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_factsRoot + path;
}

// All or nothing: a text that does not fit with its terminator is refused and out stays as it was.
// "abc" needs a size of 4.
int CopyFactOut(const std::string& s, char* out, size_t size) {
  if (!out || s.size() + 1 > size) return PLAT_ERR_FAILED;
  memcpy(out, s.c_str(), s.size() + 1);
  return 0;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

bool ReadLine(FILE* f, std::string* line) {
  line->clear();
  int c;
  while ((c = fgetc(f)) != EOF && c != '\n') *line += (char)c;
  // A last line without a newline still counts, and so does an empty line; false comes only when
  // the input ends with nothing read.
  return c != EOF || !line->empty();
}

// "Key<sep>value" lookup in a text file (first match).
bool FindField(const std::string& path, const char* key, char sep, std::string* value) {
  FILE* f = fopen(path.c_str(), "re");
  if (!f) return false;
  std::string line;
  bool found = false;
  size_t klen = strlen(key);
  while (!found && ReadLine(f, &line)) {
    // Splits at the first sep, so the value may contain more of them. The whole trimmed key is
    // compared, so NAME does not match a PRETTY_NAME line.
    size_t p = line.find(sep);
    if (p == std::string::npos) continue;
    if (Trim(line.substr(0, p)) == std::string(key, klen)) {
      *value = Trim(line.substr(p + 1));
      found = true;
    }
  }
  fclose(f);
  return found;
}

std::string ReadSmallFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "re");
  if (!f) return "";
  std::string s, line;
  if (ReadLine(f, &line)) s = line;
  fclose(f);
  return Trim(s);
}

std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) {
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      // A backslash gives way to the character after it, unless that is the closing quote: "a\"b"
      // becomes a"b.
      if (v[i] == '\\' && i + 2 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return v;
}

std::string Home() {
  const char* h = getenv("HOME");
  return (h && *h == '/') ? h : "";
}

std::string EnvFolder(const char* name) {
  const char* v = getenv(name);
  return (v && *v == '/') ? v : "";
}

// A user folder: its variable, then user-dirs.dirs, then HOME/fallback.
std::string UserDir(const char* var, const char* fallback) {
  std::string v = EnvFolder(var);
  if (!v.empty()) return v;
  std::string home = Home();
  if (home.empty()) return "";
  std::string conf = EnvFolder("XDG_CONFIG_HOME");
  if (conf.empty()) conf = home + "/.config";
  std::string value;
  if (FindField(conf + "/user-dirs.dirs", var, '=', &value)) {
    value = Unquote(value);
    // With home /home/u, "$HOME/Music" becomes /home/u/Music. No other variable is expanded, and a
    // result that is not absolute falls through to the fallback.
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return home + "/" + fallback;
}

}  // namespace

int PlatSysSpecialFolder(int csidl, char* out, size_t size) {
  std::string dir;
  // Only the low byte selects the folder; bits above it are ignored.
  switch (csidl & 0xFF) {
    case PLAT_CSIDL_DESKTOP:
    case PLAT_CSIDL_DESKTOPDIRECTORY: dir = UserDir("XDG_DESKTOP_DIR", "Desktop"); break;
    case PLAT_CSIDL_PERSONAL: dir = UserDir("XDG_DOCUMENTS_DIR", "Documents"); break;
    case PLAT_CSIDL_MYMUSIC: dir = UserDir("XDG_MUSIC_DIR", "Music"); break;
    case PLAT_CSIDL_MYVIDEO: dir = UserDir("XDG_VIDEOS_DIR", "Videos"); break;
    case PLAT_CSIDL_MYPICTURES: dir = UserDir("XDG_PICTURES_DIR", "Pictures"); break;
    case PLAT_CSIDL_APPDATA:
    case PLAT_CSIDL_LOCAL_APPDATA:
    {
      // The same folder as every other user of the data home.
      char buf[4096];
      if (PlatPathUserDataHome(buf, sizeof buf) == 0) dir = buf;
      break;
    }
    case PLAT_CSIDL_PROFILE: dir = Home(); break;
    default: return PLAT_ERR_FAILED;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return PLAT_ERR_FAILED;
  return CopyFactOut(dir, out, size);
}

void PlatSysSetFactsRoot(const char* root) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_factsRoot = root ? root : "";
}

int PlatSysParseOsRelease(const char* path, const char* key, char* out, size_t size) {
  if (!path || !key || !*key) return PLAT_ERR_FAILED;
  std::string v;
  if (!FindField(path, key, '=', &v)) return PLAT_ERR_FAILED;
  v = Unquote(v);
  if (v.empty()) return PLAT_ERR_FAILED;
  return CopyFactOut(v, out, size);
}

int PlatSysOsName(char* out, size_t size) {
  if (PlatSysParseOsRelease(Fact("/etc/os-release").c_str(), "NAME", out, size) == 0) return 0;
  // Also tried when the first file exists but has no NAME, or an empty one.
  return PlatSysParseOsRelease(Fact("/usr/lib/os-release").c_str(), "NAME", out, size);
}

int PlatSysMachine(char* out, size_t size) {
  struct utsname u;
  if (uname(&u) != 0 || !u.machine[0]) return PLAT_ERR_FAILED;
  return CopyFactOut(u.machine, out, size);
}

int PlatSysKernelVersion(unsigned* major, unsigned* minor, unsigned* patch) {
  struct utsname u;
  if (uname(&u) != 0) return PLAT_ERR_FAILED;
  unsigned a = 0, b = 0, c = 0;
  // "6.8.0-45-generic" gives 6, 8 and 0, as parsing stops at the dash. Two numbers are enough:
  // "6.1-rc3" gets patch 0.
  int n = sscanf(u.release, "%u.%u.%u", &a, &b, &c);
  if (n < 2) return PLAT_ERR_FAILED;
  if (major) *major = a;
  if (minor) *minor = b;
  if (patch) *patch = n >= 3 ? c : 0;
  return 0;
}

int PlatSysCpuBrand(char* out, size_t size) {
  std::string path = Fact("/proc/cpuinfo"), v;
  // The label depends on the processor architecture, so these are tried in order; one that is
  // present but empty is passed over.
  const char* keys[] = {"model name", "Processor", "Hardware", "cpu model"};
  for (const char* k : keys) {
    if (FindField(path, k, ':', &v) && !v.empty()) {
      // Cut to fit instead of failing; with size 0 the copy below still refuses.
      if (v.size() + 1 > size) v.resize(size ? size - 1 : 0);
      return CopyFactOut(v, out, size);
    }
  }
  return PLAT_ERR_FAILED;
}

int PlatSysCpuTimes(uint64_t* idle, uint64_t* total) {
  FILE* f = fopen(Fact("/proc/stat").c_str(), "re");
  if (!f) return PLAT_ERR_FAILED;
  std::string line;
  bool ok = ReadLine(f, &line);
  fclose(f);
  // The space matters: "cpu " is the sum over all processors, while "cpu0" is a single one.
  if (!ok || line.compare(0, 4, "cpu ") != 0) return PLAT_ERR_FAILED;
  // Only eight columns are read: the guest times after them are already contained in the user and
  // nice times and would count twice.
  unsigned long long v[8] = {0};
  int n = sscanf(line.c_str() + 4, "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                 &v[3], &v[4], &v[5], &v[6], &v[7]);
  if (n < 4) return PLAT_ERR_FAILED;
  uint64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += v[i];
  // I/O wait counts as idle. "cpu  100 0 50 800 50" gives idle 850 and total 1000. Both grow from
  // boot on, so a load figure needs the difference between two calls.
  if (idle) *idle = v[3] + (n > 4 ? v[4] : 0);
  if (total) *total = sum;
  return 0;
}

int PlatSysMemory(uint64_t* totalBytes, uint64_t* availableBytes) {
  std::string path = Fact("/proc/meminfo"), t, a;
  if (!FindField(path, "MemTotal", ':', &t)) return PLAT_ERR_FAILED;
  unsigned long long tk = strtoull(t.c_str(), nullptr, 10), ak = 0;
  if (tk == 0) return PLAT_ERR_FAILED;
  // Kernels without MemAvailable fall back to MemFree, which leaves out reclaimable cache; with
  // neither field the available amount is 0.
  if (FindField(path, "MemAvailable", ':', &a)) {
    ak = strtoull(a.c_str(), nullptr, 10);
  } else if (FindField(path, "MemFree", ':', &a)) {
    ak = strtoull(a.c_str(), nullptr, 10);
  }
  if (ak > tk) ak = tk;
  if (totalBytes) *totalBytes = (uint64_t)tk * 1024u;
  if (availableBytes) *availableBytes = (uint64_t)ak * 1024u;
  return 0;
}

uint64_t PlatSysProcessPrivateBytes(void) {
  std::string path = Fact("/proc/self/status"), d, s;
  uint64_t kb = 0;
  if (FindField(path, "VmData", ':', &d)) kb += strtoull(d.c_str(), nullptr, 10);
  if (FindField(path, "VmStk", ':', &s)) kb += strtoull(s.c_str(), nullptr, 10);
  return kb * 1024u;
}

int PlatSysDiskFreeBytes(const char* folder, uint64_t* freeBytes) {
  struct statvfs st;
  if (!folder || !*folder || statvfs(folder, &st) != 0) return PLAT_ERR_FAILED;
  // f_bfree counts units of f_frsize, not of f_bsize. Both are widened first, so the product
  // cannot wrap at 32 bits.
  if (freeBytes) *freeBytes = (uint64_t)st.f_bfree * (uint64_t)st.f_frsize;
  return 0;
}

int PlatSysHasDefaultRoute(void) {
  // /proc/net/route: Iface Destination Gateway Flags ...; RTF_UP is 1.
  FILE* f = fopen(Fact("/proc/net/route").c_str(), "re");
  std::string line;
  if (f) {
    ReadLine(f, &line);  // header
    while (ReadLine(f, &line)) {
      char iface[64];
      unsigned long dest = 1, gw = 0, flags = 0;
      if (sscanf(line.c_str(), "%63s %lx %lx %lx", iface, &dest, &gw, &flags) == 4 && dest == 0 &&
          (flags & 1)) {
        fclose(f);
        return 1;
      }
    }
    fclose(f);
  }
  // /proc/net/ipv6_route: destination ::/0 on a device other than lo.
  f = fopen(Fact("/proc/net/ipv6_route").c_str(), "re");
  if (!f) return 0;
  int found = 0;
  while (!found && ReadLine(f, &line)) {
    char dst[40], len[8], dev[64];
    // Skipped columns do not count towards the result, so 3 is a full match. lo is left out
    // because the kernel can list an unreachable default route there.
    if (sscanf(line.c_str(), "%39s %7s %*s %*s %*s %*s %*s %*s %*s %63s", dst, len, dev) == 3 &&
        strcmp(dst, "00000000000000000000000000000000") == 0 && strcmp(len, "00") == 0 &&
        strcmp(dev, "lo") != 0)
      found = 1;
  }
  fclose(f);
  return found;
}

int PlatSysDisplayAdapters(char (*names)[64], int max) {
  std::string base = Fact("/sys/class/drm");
  DIR* d = opendir(base.c_str());
  if (!d) return PLAT_ERR_FAILED;
  int count = 0;
  while (struct dirent* e = readdir(d)) {
    // cardN is an adapter; cardN-HDMI-A-1 and the like are its connectors.
    if (strncmp(e->d_name, "card", 4) != 0 || !e->d_name[4]) continue;
    bool digits = true;
    for (const char* p = e->d_name + 4; *p; ++p)
      if (*p < '0' || *p > '9') digits = false;
    if (!digits) continue;
    // Adapters past max are counted but not stored, so the result can exceed max; null names just
    // counts them.
    if (names && count < max) {
      std::string dev = base + "/" + e->d_name + "/device";
      std::string vendor = ReadSmallFile(dev + "/vendor"), device = ReadSmallFile(dev + "/device");
      char link[PATH_MAX];
      ssize_t n = readlink((dev + "/driver").c_str(), link, sizeof link - 1);
      std::string driver;
      if (n > 0) {
        // readlink adds no terminator, and one byte was kept back for it. The last path part is
        // the driver's name: "../drivers/abc" gives abc.
        link[n] = 0;
        const char* slash = strrchr(link, '/');
        driver = slash ? slash + 1 : link;
      }
      std::string name = driver.empty() ? std::string(e->d_name) : driver;
      if (!vendor.empty() && !device.empty()) name += " (" + vendor + ":" + device + ")";
      snprintf(names[count], 64, "%s", name.c_str());
    }
    ++count;
  }
  closedir(d);
  return count;
}

int PlatSysMachineModel(char* model, size_t modelSize, char* maker, size_t makerSize) {
  std::string base = Fact("/sys/class/dmi/id");
  std::string m = ReadSmallFile(base + "/product_name"), v = ReadSmallFile(base + "/sys_vendor");
  if (m.empty() && v.empty()) return PLAT_ERR_FAILED;
  if (m.empty()) m = "Unknown";
  if (v.empty()) v = "Unknown";
  if (model && modelSize) snprintf(model, modelSize, "%s", m.c_str());
  if (maker && makerSize) snprintf(maker, makerSize, "%s", v.c_str());
  return 0;
}

int PlatSysSetFileVersion(const char* text) {
  unsigned p[4] = {0, 0, 0, 0};
  // One leading number is enough: "2.5" is accepted and PlatSysGetFileVersion later reads it as 2,
  // 5, 0, 0.
  if (!text || sscanf(text, "%u.%u.%u.%u", &p[0], &p[1], &p[2], &p[3]) < 1) return PLAT_ERR_FAILED;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fileVersion = text;
  return 0;
}

int PlatSysGetFileVersion(unsigned parts[4]) {
  std::string v;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    v = g_fileVersion;
  }
  if (v.empty() || !parts) return PLAT_ERR_FAILED;
  parts[0] = parts[1] = parts[2] = parts[3] = 0;
  return sscanf(v.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) >= 1 ? 0 : -1;
}

uint32_t PlatSysSetExecutionState(uint32_t flags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The old flags go back to the caller, who can restore them with a second call.
  uint32_t previous = g_executionState;
  g_executionState = flags;
  return previous;
}

int PlatSysScreenSaverActive(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_screenSaverActive;
}

void PlatSysSetScreenSaverActive(int active) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_screenSaverActive = active ? 1 : 0;
}

int PlatSysTimerBeginPeriod(unsigned ms) {
  if (ms == 0 || ms > 1000) return 97;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Requests are counted per period, so each Begin needs its own End with the same ms.
  ++g_timerCounts[ms];
  return 0;
}

int PlatSysTimerEndPeriod(unsigned ms) {
  if (ms == 0 || ms > 1000) return 97;
  std::lock_guard<std::mutex> lock(g_mutex);
  // An End without a matching Begin is refused; decrementing 0 would wrap the unsigned count and
  // make the period look requested.
  if (g_timerCounts[ms] == 0) return 97;
  --g_timerCounts[ms];
  return 0;
}

unsigned PlatSysTimerPeriodMs(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Searching upwards makes the smallest open request win: after Begin 5 and Begin 1 the answer is
  // 1, and after End 1 it is 5 again.
  for (unsigned ms = 1; ms <= 1000; ++ms)
    if (g_timerCounts[ms]) return ms;
  return 0;
}
