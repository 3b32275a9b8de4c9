// The app config store in the context's life (open at start, close at
// stop) and the operations that join it with the device list: window
// scope and layouts, pruning of windows whose device went, and the
// firmware-upgrade reminder.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <stddef.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_paths.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_time.h"

namespace {

// The upgrade-information block as the device's firmware reply fills it.
struct UpgradeInfoLayout {
  // The fields carry no padding, so the offsets are the running sums: releaseLog starts at 512,
  // downloadUrl at 1792 and version at 2304, for 2560 bytes in all. Only version is read here; the
  // fields before it must keep their sizes or its offset moves.
  char type[256];
  char releaseDate[256];
  char releaseLog[1024];
  char releaseLogUrl[256];
  char downloadUrl[256];
  char location[256];
  char version[256];
};
static_assert(sizeof(UpgradeInfoLayout) == sizeof(IPCDeviceSettings::upgradeInfo), "upgrade-info block layout");
static_assert(sizeof(IPCCheckFwVersionResult) >= 3 * sizeof(int32_t), "the firmware-check flags are three ints");

const int32_t kRecorderKind = 1;
const int64_t kFirmwareRemindPeriod = 7 * 24 * 3600;  // seconds

// What the reminder rule reads of a device, copied under the list lock.
struct FirmwareFacts {
  int32_t kind;
  int32_t newFirmware;  // the check's "fw_new_notify"
  char runningVersion[256];
  char offeredVersion[256];
};

}  // namespace

// The order matters: the store is opened, the external folder it holds is applied, and only then
// is the rest loaded. A failed open or load returns IPC_ERR; trouble with the external folder is
// only logged.
int32_t IPCAPPCONTEXT::SetupAppConfig() {
  char folder[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(folder, sizeof(folder));
  char path[IPC_CONTEXT_PATH_BYTES];
  int n = snprintf(path, sizeof(path), "%s/%s", folder, APP_CONFIG_FILE_NAME);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppContext:: ******** SetupAppConfig %s ********\n", path);
  // snprintf returns the length the full path needed, so n at or above the buffer size means the
  // path was cut. The test stops there and Open never sees a shortened path.
  if (n < 0 || static_cast<size_t>(n) >= sizeof(path) || appConfig.Open(path, this) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to init app config\n");
    return IPC_ERR;
  }
  char external[APP_CONFIG_EXTERNAL_PATH_LIMIT];
  if (appConfig.GetString(external, sizeof(external), "/externalDataPath") == 0 && external[0] != '\0') {
    char native[APP_CONFIG_EXTERNAL_PATH_LIMIT];
    if (PlatPathToNative(external, native, sizeof(native)) != 0 || PlatPathMakeDirs(native, 0755) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: The stored external folder cannot be made\n");
    }
    // The path is passed on as stored, not in its native form, and even when the folder could not
    // be made.
    SetExternalDataPath(external);
  }
  if (appConfig.Load() != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to load app config\n");
    return IPC_ERR;
  }
  return 0;
}

int32_t IPCAPPCONTEXT::CleanupAppConfig() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppContext:: ######## CleanupAppConfig ########\n");
  if (appConfig.Close() != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to DeInit app config\n");
    return IPC_ERR;
  }
  return 0;
}

int32_t IPCAPPCONTEXT::SetWindowScope(int32_t scope) { return appConfig.SetScope(scope); }

int32_t IPCAPPCONTEXT::SaveWindowLayouts() {
  int32_t rc = appConfig.DeleteEmptyWindowKeys();
  // The save runs even when the deletion failed; or-ing the codes keeps either failure, and the
  // return turns it into IPC_ERR.
  rc |= appConfig.SaveWindowSets();
  return rc != 0 ? IPC_ERR : 0;
}

// Kind 1 clears windows whose device is gone; kind 2 also clears those whose channel is no longer
// added. Other kinds and a null set do nothing. The result is 0 in every case, so it does not tell
// whether an entry was cleared.
int32_t IPCAPPCONTEXT::PruneWindowEntries(WindowSet* set, int32_t kind) {
  if (set == nullptr || (kind != 1 && kind != 2)) return 0;
  IPCDeviceListContext* devices = GetDeviceListContext();
  if (devices == nullptr) return 0;  // nothing to hold the windows against
  const int32_t listType = appConfig.GetScope();
  for (WindowEntry& entry : set->lists[0]) {
    if (entry.IsUnused()) continue;
    // The lock is taken anew for each window and covers every use of the device pointer. If it
    // cannot be taken, the window stays as it is.
    if (devices->Lock() != 0) continue;
    IPCDeviceId id{entry.deviceId, listType, -1};
    IPCDEVICE* device = devices->FindDevice(nullptr, &id, 0);
    if (device == nullptr) {
      entry.Reset();
    } else if (kind == 2) {
      IPCChannel* channel = device->GetChannelList()->FindChannel(entry.channel);
      // A channel that is not found keeps its window; only one that is found and reports 0 from
      // IsAdded loses it.
      if (channel != nullptr && channel->IsAdded() == 0) entry.Reset();
    }
    devices->Unlock();
  }
  return 0;
}

int32_t IPCAPPCONTEXT::PruneWindowEntries1(int32_t kind) {
  return PruneWindowEntries(appConfig.GetPlaybackWindows(), kind);
}
int32_t IPCAPPCONTEXT::PruneWindowEntries2(int32_t kind) {
  return PruneWindowEntries(appConfig.GetPreviewWindows(), kind);
}
int32_t IPCAPPCONTEXT::PruneWindowEntries3(int32_t kind) {
  return PruneWindowEntries(appConfig.GetVipPreviewWindows(), kind);
}
int32_t IPCAPPCONTEXT::PruneWindowEntries4(int32_t kind) {
  return PruneWindowEntries(appConfig.GetExtraWindows(0), kind);
}

int32_t IPCAPPCONTEXT::CollectWindowDevices(int64_t* deviceIds, int32_t* channels) {
  // A fresh set has no window in use: the count is 0.
  WindowSet fresh;
  int32_t n = 0;
  for (const WindowEntry& entry : fresh.lists[0]) {
    if (entry.IsUnused()) continue;
    if (deviceIds != nullptr) deviceIds[n] = entry.deviceId;
    if (channels != nullptr) channels[n] = entry.channel;
    n++;
  }
  return n;
}

int32_t IPCAPPCONTEXT::CollectWindowDevices2(int64_t* deviceIds, int32_t* channels) {
  return CollectWindowDevices(deviceIds, channels);
}

// This is more than a query: answering 1 also stores the current time for this device and channel,
// which starts a new waiting period.
int32_t IPCAPPCONTEXT::ShouldRemindFirmwareUpgrade(const IPCDeviceId* id, int32_t channel) {
  if (id == nullptr) return 0;
  IPCDeviceListContext* devices = GetDeviceListContext();
  if (devices == nullptr || devices->Lock() != 0) return 0;
  FirmwareFacts facts{};
  IPCDEVICE* device = devices->FindDevice(nullptr, id, 0);
  if (device != nullptr) {
    const IPCDeviceSettings* settings = device->GetSettings();
    int32_t flags[3];
    // Copies the first three ints of the result; the size assertion above keeps this read inside
    // the structure.
    memcpy(flags, &settings->checkFwVersionResult, sizeof(flags));
    facts.kind = device->GetDeviceType();
    facts.newFirmware = flags[2];
    UtilCopyTextN(facts.runningVersion, sizeof(facts.runningVersion), device->GetSwVersion(),
                  sizeof(device->GetBasicInfo()->swVersion));
    UtilCopyTextN(facts.offeredVersion, sizeof(facts.offeredVersion),
                  reinterpret_cast<const char*>(settings->upgradeInfo) + offsetof(UpgradeInfoLayout, version),
                  sizeof(UpgradeInfoLayout::version));
  }
  // The facts are copies, so the list is released before the reminder times are read and written.
  // After this the device pointer is only compared with null.
  devices->Unlock();
  if (device == nullptr) return 0;
  if (facts.kind == kRecorderKind || facts.newFirmware != 1) return 0;
  // Only equality counts, not which version is newer: an offered version older than the running
  // one still passes.
  if (strcmp(facts.runningVersion, facts.offeredVersion) == 0) return 0;
  const int64_t now = GetTimeSeconds();
  // The period is 604800 seconds. With a stored time of 1000000, a call at 1604799 gives 604799
  // and returns 0, while one at 1604800 goes on to remind.
  if (now - GetFirmwareUpgradeRemindTime(id->llDeviceId, channel) < kFirmwareRemindPeriod) return 0;
  // A failed store is logged and the reminder is still given.
  if (SetFirmwareUpgradeRemindTime(now, id->llDeviceId, channel) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to store the firmware reminder time\n");
  }
  return 1;
}
