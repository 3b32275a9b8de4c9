/*
 * Answers questions about the machine by asking the platform layer and shaping its replies into
 * fixed-size texts or plain numbers. The text functions write into a buffer of the caller's, whose
 * size is agreed and not passed, and mostly put a stock phrase there when the platform call fails;
 * the number functions fall back to 0. The folder lookup also joins, converts and creates the
 * path. CPU load is a difference between two samples, and the earlier one lives in globals under a
 * mutex, so all callers share one measuring interval. The autostart, power and timer calls pass
 * requests on to the platform layer.
 */
#include "vms-libs/util/util_sysinfo.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "platform/plat_autostart.h"
#include "platform/plat_display_scale.h"
#include "platform/plat_instance_lock.h"
#include "platform/plat_paths.h"
#include "vms-libs/util/util_file.h"
#include "vms-libs/util/util_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Guards the last sample and the load worked out from it, which have to change together.
std::mutex g_cpuMutex;
uint64_t g_prevIdle = 0, g_prevTotal = 0;
int32_t g_prevLoad = 0;

}  // namespace

int32_t GetPlatformText(char* out) {
  if (!out) return UTIL_ERR_FAILED;
  memcpy(out, "x64", 4);
  return 0;
}

int32_t GetFileVersionText(char* out) {
  if (!out) return UTIL_ERR_FAILED;
  unsigned v[4];
  // Version numbers 5, 2, 1 and 77 give "5.2.1"; the fourth is left out.
  if (PlatSysGetFileVersion(v) == 0)
    snprintf(out, 64, "%d.%d.%d", (int)v[0], (int)v[1], (int)v[2]);
  else
    UtilCopyText(out, 64, "Unknow Soft Version");
  return 0;
}

int32_t GetOsNameText(char* out) {
  if (!out) return UTIL_ERR_FAILED;
  char machine[65];
  if (PlatSysMachine(machine, sizeof machine) != 0) return 0;  // out untouched
  // Up to 63 characters are read but the format below keeps 59: with 4 for the suffix and the NUL,
  // that fills the 64 bytes of out exactly.
  char name[64];
  if (PlatSysOsName(name, sizeof name) != 0) UtilCopyText(name, sizeof name, "Unknow OS");
  bool wide = strcmp(machine, "x86_64") == 0 || strcmp(machine, "amd64") == 0 ||
              strcmp(machine, "ia64") == 0;
  // Cut a long name so the architecture always fits.
  snprintf(out, 64, "%.59s%s", name, wide ? " x64" : " x86");
  return 0;
}

int32_t GetOsVersionText(char* out) {
  if (!out) return UTIL_ERR_FAILED;
  unsigned major, minor;
  if (PlatSysKernelVersion(&major, &minor, nullptr) == 0)
    snprintf(out, 64, "%u.%u", major, minor);
  else
    UtilCopyText(out, 64, "Unknow Version");
  return 0;
}

int32_t GetOsBuildText(char* out) {
  if (!out) return UTIL_ERR_FAILED;
  unsigned patch;
  if (PlatSysKernelVersion(nullptr, nullptr, &patch) == 0)
    snprintf(out, 64, "%u", patch);
  else
    UtilCopyText(out, 64, "Unknow Build");
  return 0;
}

int32_t GetSpecialFolderPath(char* out, const char* subPath, int32_t csidl) {
  if (!out) return UTIL_ERR_FAILED;
  char folder[260];
  if (PlatSysSpecialFolder(csidl, folder, sizeof folder) != 0) return UTIL_ERR_FAILED;
  // No separator is added between the two, so unless the folder ends in one, subPath must begin
  // with one: "/home/u" and "/Data" give "/home/u/Data", but "Data" gives "/home/uData".
  int n = snprintf(out, 260, "%s%s", folder, subPath ? subPath : "");
  // snprintf returns the length it wanted, so 260 or more means a cut path. It is emptied so that
  // no folder is made under a shortened name.
  if (n < 0 || n >= 260) {
    out[0] = 0;
    return UTIL_ERR_FAILED;
  }
  // The engine writes "\\" between names; here they are '/'.
  PlatPathToNativeInPlace(out);
  if (PlatPathIsDirectory(out)) return 0;
  return MakeDirs(out);
}

int32_t NamedMutexExists(const char* name) {
  // A lock that cannot be had at all does not mean another copy runs.
  return PlatInstanceLockAcquire(name) == 0 ? 1 : 0;
}

float GetDisplayScale(void) { return (float)PlatDisplayScale(); }

int32_t GetCpuBrandText(char* out) {
  if (!out) return UTIL_ERR_FAILED;
  if (PlatSysCpuBrand(out, 48) != 0) UtilCopyText(out, 48, "Unknown");
  return 0;
}

int32_t GetCpuLoadPercent(void) {
  uint64_t idle, total;
  if (PlatSysCpuTimes(&idle, &total) != 0) return 0;
  std::lock_guard<std::mutex> lock(g_cpuMutex);
  uint64_t dIdle = idle - g_prevIdle, dTotal = total - g_prevTotal;
  // The differences are unsigned and would wrap to huge values if a counter went back, as when
  // another thread stored a newer sample first. Such a call counts as no time passed, and its
  // sample becomes the new base.
  if (total < g_prevTotal || idle < g_prevIdle) dTotal = 0;
  g_prevIdle = idle;
  g_prevTotal = total;
  // The counters tick in 10 ms steps: with no step between two calls there
  // is nothing to measure, so the last result stands.
  if (dTotal == 0) return g_prevLoad;
  // Keeps the load from falling below 0 when idle time grew by more than the total.
  if (dIdle > dTotal) dIdle = dTotal;
  // With 30 idle ticks out of 120 this is 100 * (1 - 0.25) = 75; the cast drops any fraction.
  g_prevLoad = (int32_t)(100.0 * (1.0 - (double)dIdle / (double)dTotal));
  return g_prevLoad;
}

int32_t GetMemoryLoadPercent(void) {
  uint64_t total, avail;
  // A total of 0 is turned away as well, since it is the divisor below.
  if (PlatSysMemory(&total, &avail) != 0 || total == 0) return 0;
  // Multiplying first keeps the integer division from giving 0: with 16000 in total and 4000
  // available, 12000 * 100 / 16000 is 75.
  return (int32_t)((total - avail) * 100 / total);
}

int32_t GetPhysicalMemoryMB(void) {
  uint64_t total;
  if (PlatSysMemory(&total, nullptr) != 0) return 0;
  // Half a MiB (1 << 19) is added before the shift so that it rounds to the nearest: 1.5 MiB gives
  // 2, 1.4 MiB gives 1.
  return (int32_t)((total + (1u << 19)) >> 20);
}

uint64_t GetProcessPagefileUsage(void) { return PlatSysProcessPrivateBytes(); }

uint64_t GetDiskTotalFreeBytes(const char* folder) {
  char native[4096];
  uint64_t free = 0;
  if (!folder || PlatPathToNative(folder, native, sizeof native) != 0) return 0;
  // A full volume and a failed query both give 0, so callers cannot tell them apart.
  return PlatSysDiskFreeBytes(native, &free) == 0 ? free : 0;
}

int32_t IsInternetConnected(void) { return PlatSysHasDefaultRoute() ? 1 : 0; }

int32_t GetD3DAdapterCount(void) {
  // A null list with room for 0 names asks only for the number of adapters.
  int n = PlatSysDisplayAdapters(nullptr, 0);
  return n > 0 ? n : 0;
}

int32_t GetD3DAdapterNames(char (*names)[64], int32_t count) {
  if (!names || count <= 0) return UTIL_ERR_FAILED;
  int n = PlatSysDisplayAdapters(names, count);
  if (n < 0) {
    UtilCopyText(names[0], 64, "Unknown");
    return UTIL_ERR_FAILED;
  }
  // Fewer adapters than count is still a success and their number is not returned;
  // GetD3DAdapterCount tells how many names to read.
  return 0;
}

int32_t GetSystemInfoWmi(SystemInfoWmi* info, int32_t flags) {
  if (!info) return UTIL_ERR_FAILED;
  // These two only give the test calls somewhere to write; just their success or failure is used.
  char probe[8];
  uint64_t t;
  // Neither /proc nor /sys: nothing can be asked.
  if (PlatSysCpuTimes(&t, &t) != 0 && PlatSysDisplayAdapters(nullptr, 0) < 0 &&
      PlatSysMachineModel(probe, sizeof probe, probe, sizeof probe) != 0) {
    UtilCopyText(info->processorName, 64, "Unknown");
    UtilCopyText(info->computer, 64, "Unknown");
    UtilCopyText(info->adapterNames[0], 64, "Unknown");
    info->adapterCount = 1;
    return UTIL_ERR_FAILED;
  }
  // From here on a part that was not asked for keeps whatever the caller had in its fields.
  if (flags & SYSINFO_PROCESSOR) {
    if (PlatSysCpuBrand(info->processorName, 64) != 0) UtilCopyText(info->processorName, 64, "Unknown");
  }
  if (flags & SYSINFO_COMPUTER) {
    char model[64], maker[64];
    // Two texts of at most 30 characters, the ", " and the NUL come to 63 bytes, so computer holds
    // them.
    if (PlatSysMachineModel(model, sizeof model, maker, sizeof maker) == 0)
      snprintf(info->computer, 64, "%.30s, %.30s", model, maker);
    else
      UtilCopyText(info->computer, 64, "Unknown");
  }
  if (flags & SYSINFO_ADAPTERS) {
    int n = PlatSysDisplayAdapters(info->adapterNames, 8);
    if (n <= 0) {
      UtilCopyText(info->adapterNames[0], 64, "Unknown");
      info->adapterCount = 1;
    } else {
      // Clipped to the size of adapterNames, so a loop up to adapterCount stays inside the array.
      info->adapterCount = n < 8 ? n : 8;
    }
  }
  return 0;
}

int32_t AutoStartValueExists(const char* valueName) {
  char program[260];
  return PlatAutostartGet(valueName, program, sizeof program) == 0 ? 1 : 0;
}

int32_t SetAutoStartValue(const char* valueName, const char* command, int32_t enable) {
  // Both results are reported: a failed write must not look like success.
  if (enable) return PlatAutostartSet(valueName, command) == 0 ? 0 : -1;
  return PlatAutostartRemove(valueName) == 0 ? 0 : -1;
}

uint32_t KeepSystemAwake(void) {
  // The earlier state is not kept: EnableScreenSaver turns the saver on even if it was off before
  // this call.
  if (PlatSysScreenSaverActive()) PlatSysSetScreenSaverActive(0);
  // Continuous, system, display and away mode; the stand-in never refuses,
  // so the fallback without away mode is not needed.
  return PlatSysSetExecutionState(0x80000043u);
}

void EnableScreenSaver(void) { PlatSysSetScreenSaverActive(1); }

int32_t TimerBeginPeriod(uint32_t ms) { return PlatSysTimerBeginPeriod(ms); }

int32_t TimerEndPeriod(uint32_t ms) { return PlatSysTimerEndPeriod(ms); }
