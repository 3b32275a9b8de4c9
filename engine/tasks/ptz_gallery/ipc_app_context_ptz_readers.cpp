// The context's readers of PTZ replies: preset and tour lists, tours asked
// for by number, the weekly PTZ plan and the park settings into the device
// model; and the preset pictures and order those lists keep beside them.
//
// Each reader parses and writes under the device-list lock it takes
// itself. Lists are emptied before they are filled, so a second read of the
// same device never doubles them; counts are cut to the reader's room.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/ptz_gallery/ptz_plan_days.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// PTZ plan windows the engine keeps of one weekday.
const int32_t kPlanDayWindows = 16;

// Unlocks on every way out of a reader, early returns included, and only if the lock was really
// taken.
class PtzListLock {
 public:
  explicit PtzListLock(IPCAPPCONTEXT* context) : list_(context->GetDeviceListContext()) {
    if (list_ != nullptr && list_->Lock() != 0) list_ = nullptr;
  }
  ~PtzListLock() {
    if (list_ != nullptr) list_->Unlock();
  }
  PtzListLock(const PtzListLock&) = delete;
  PtzListLock& operator=(const PtzListLock&) = delete;

 private:
  IPCDeviceListContext* list_;
};

QZWCOMMHLIPC* PtzRequestObject(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// Zeroed first, so fields that are not set here hold no stray stack bytes when the record is
// copied into a list. The name is bounded by the record's own field.
IPCTOUR_s TourRecord(int32_t id, const char* name, int32_t status) {
  IPCTOUR_s t;
  memset(&t, 0, sizeof(t));
  t.id = id;
  UtilCopyText(t.name, sizeof(t.name), name);
  t.status = status;
  return t;
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekPresets(int32_t* countOut, IPCDEVICE* device, int32_t channel, int32_t commId,
                                   DeviceRoute route) {
  // Set before anything can fail, so a caller that looks only at the count sees 0 after an error.
  if (countOut != nullptr) *countOut = 0;
  PtzListLock lock(this);
  QZWCOMMHLIPC* ipc = PtzRequestObject(device);
  QZArrayList<IPCPRESET_s>* list = device != nullptr ? device->GetPresetList(channel) : nullptr;
  if (ipc == nullptr || list == nullptr) return IPC_ERR;
  QZWPresetEntry_s entries[QZW_PTZ_PAGE_SIZE];
  memset(entries, 0, sizeof(entries));
  int32_t n = 0;
  // A nonzero result is no failure here: the entries parsed so far are kept, the shortfall is
  // logged and IPC_OK is returned.
  int32_t r = ipc->OnGetAllPresets(commId, entries, QZW_PTZ_PAGE_SIZE, &n, route);
  list->Clear();
  // A new pager for each call, so nothing carries over from an earlier read of the list.
  PtzPresetPager pager;
  PtzAddPresetPage(&pager, list, entries, n, QZW_PTZ_PAGE_SIZE);
  if (countOut != nullptr) *countOut = n;
  if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: preset reply incomplete (%d)\n", r);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekTours(int32_t* countOut, IPCDEVICE* device, int32_t channel, int32_t commId,
                                 DeviceRoute route) {
  if (countOut != nullptr) *countOut = 0;
  PtzListLock lock(this);
  QZWCOMMHLIPC* ipc = PtzRequestObject(device);
  QZArrayList<IPCTOUR_s>* list = device != nullptr ? device->GetTourList(channel) : nullptr;
  if (ipc == nullptr || list == nullptr) return IPC_ERR;
  QZWTourEntry_s entries[QZW_PTZ_PAGE_SIZE];
  memset(entries, 0, sizeof(entries));
  // The list is filled by this count alone; if it stays 0, the list ends up empty.
  int32_t n = 0;
  ipc->OnGetAllTours(commId, entries, QZW_PTZ_PAGE_SIZE, &n, route);
  list->Clear();
  for (int32_t i = 0; i < n; ++i) list->AppendCopy(TourRecord(entries[i].id, entries[i].name, entries[i].status));
  if (countOut != nullptr) *countOut = n;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekSpecificTour(const int32_t* tourIds, int32_t count, IPCDEVICE* device, int32_t channel,
                                        int32_t commId, DeviceRoute route, TourDetailInfo* details) {
  // Keeps the count within the read array below. The caller's details, when given, must have room
  // for count entries.
  if (tourIds == nullptr || count < 0 || count > QZW_TOUR_MAX) return IPC_ERR;
  PtzListLock lock(this);
  QZWCOMMHLIPC* ipc = PtzRequestObject(device);
  QZArrayList<IPCTOUR_s>* list = device != nullptr ? device->GetTourList(channel) : nullptr;
  // Details are merged into tours already listed, so an empty list is an error: read the list with
  // PeekTours first.
  if (ipc == nullptr || list == nullptr || list->IsEmpty()) return IPC_ERR;
  TourDetailInfo read[QZW_TOUR_MAX];
  if (ipc->OnGetSpecificTour(commId, read, QZW_TOUR_MAX, tourIds, count, route) < 0) return IPC_ERR;
  for (int32_t k = 0; k < count; ++k) {
    // The stored record keeps no spots; the caller's copy has them.
    if (details != nullptr) details[k] = read[k];
    // The status 0 is a placeholder. A tour already in the list gives its own status back below,
    // so reading details does not reset it; a newly inserted tour keeps the 0.
    IPCTOUR_s tour = TourRecord(read[k].id, read[k].name, 0);
    bool replaced = false;
    for (int32_t i = 0; i < list->Count(); ++i) {
      IPCTOUR_s* t = list->Get(i);
      if (t == nullptr || t->id != tour.id) continue;
      tour.status = t->status;
      *t = tour;
      replaced = true;
      break;
    }
    if (!replaced) {
      IPCTOUR_s* copy = new IPCTOUR_s(tour);
      // The list owns the copy once InsertAt returns 0; on failure it is still ours and must be
      // freed here.
      if (list->InsertAt(PtzTourInsertPosition(list, tour.id), copy) != 0) delete copy;
    }
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekPtzPlan(IPCDEVICE* device, int32_t channel, int32_t commId, DeviceRoute route) {
  (void)channel;
  PtzListLock lock(this);
  QZWCOMMHLIPC* ipc = PtzRequestObject(device);
  if (ipc == nullptr || ipc->GetComm() == nullptr) return IPC_ERR;
  QZArrayList<QZWPTZPLAN_s>* plans = device->GetPtzPlanList();
  // The device has one plan list, not one per channel, so it holds the windows of the route read
  // last.
  plans->Clear();
  for (int32_t d = 0; d < QZW_PTZ_WEEKDAYS; ++d) {
    char section[IPC_SECTION_NAME_SIZE];
    // A day whose section name cannot be made is left out, and the other days are still read.
    if (MakeChannelSectionName(section, PtzPlanDayName(d), route.channel, route.nvrForward) != 0) continue;
    int32_t n = ipc->GetComm()->GetGroupValueCount("start_time", section, commId, "ptz_plan");
    // A day with 20 start times gives its first 16 windows. A count of zero or below needs no
    // test, as the loop then does not run.
    if (n > kPlanDayWindows) n = kPlanDayWindows;
    for (int32_t i = 0; i < n; ++i) {
      // The weekday is stored as a bit: d = 0 gives 1, d = 3 gives 8. The last field is the
      // window's place within its day, so windows after a skipped one keep their own number.
      QZWPTZPLAN_s window = {1 << d, 0, 0, 0, 0, i};
      if (ipc->OnGetPtzPlan(&window, i, section, commId) < 0) continue;
      plans->AppendCopy(window);
    }
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekParkConfig(IPCDEVICE* device, int32_t channel, int32_t commId, DeviceRoute route) {
  (void)channel;
  PtzListLock lock(this);
  QZWCOMMHLIPC* ipc = PtzRequestObject(device);
  if (ipc == nullptr) return IPC_ERR;
  ParkConfigInfo park;
  memset(&park, 0, sizeof(park));
  if (ipc->OnGetParkConfig(commId, &park, route) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek qzwParkConfig\n");
    return IPC_ERR;
  }
  // Reached only after a full read, so a failed one leaves the model's earlier park settings
  // alone.
  device->SetParkConfig(&park);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekNVRPTZCapability(int32_t status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  QZWCOMMHLIPC* ipc = PtzRequestObject(device);
  // Status is the outcome of the request itself; unless it was IPC_OK there is no reply to parse.
  // A null device is caught here too, through the null request object.
  if (status != IPC_OK || ipc == nullptr) return IPC_ERR;
  PTZCapabilityInfo cap;
  memset(&cap, 0, sizeof(cap));
  // The reply is looked up by channel id, while the channel list below is searched by the index,
  // hence the conversion in this call only.
  if (ipc->OnGetPtzCapability(&cap, commId, ChannelIndexToId(channel), device->GetDeviceType()) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek NVR PTZCapability\n");
    return IPC_ERR;
  }
  PtzListLock lock(this);
  // Stored only for a channel with its own PTZ support. For others the capability is read but not
  // kept, and the result is still IPC_OK.
  IPCChannel* own = device->IsSupportPTZPrivate(1, channel) != 0 ? device->GetChannelList()->FindChannel(channel)
                                                                   : nullptr;
  if (own != nullptr) *own->GetPTZCapability() = cap;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: Get NVR PTZCapability Successful\n");
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::GetPresetPicturePath(char* out, size_t size, int64_t deviceId, int32_t channel,
                                            int32_t presetId) {
  char folder[IPC_CONTEXT_PATH_BYTES];
  if (out == nullptr || size == 0) return IPC_ERR;
  // Emptied before the folder lookup, so a caller that ignores the error finds an empty path and
  // not old bytes. The size test above guarantees room for this one byte.
  out[0] = '\0';
  if (GetPresetFolder(folder, sizeof(folder)) != 0) return IPC_ERR;
  return PtzPresetPicturePath(out, size, folder, deviceId, channel, presetId);
}

int32_t IPCAPPCONTEXT::DeletePresetPicture(int64_t deviceId, int32_t channel, int32_t presetId) {
  char path[IPC_PRESET_PICTURE_PATH_SIZE];
  if (GetPresetPicturePath(path, sizeof(path), deviceId, channel, presetId) != 0) return IPC_ERR;
  // A picture that does not exist also makes unlink fail, so IPC_ERR can simply mean there was
  // nothing to delete.
  return unlink(path) == 0 ? IPC_OK : IPC_ERR;
}

bool IPCAPPCONTEXT::IsOwnTemporaryPicture(const char* path) {
  // Without a cache folder no caller's file is the engine's to move.
  const char* cache = GetCachePath();
  // The null test must come first, since the path check needs a folder to compare with.
  return cache != nullptr && PtzPathInsideFolder(path, cache);
}

int32_t IPCAPPCONTEXT::SaveDevicePresetOrder(const int64_t* deviceId, int32_t channel,
                                             const QZArrayList<IPCPRESET_s>* list) {
  if (deviceId == nullptr || list == nullptr) return IPC_ERR;
  // Any nonzero database code becomes IPC_ERR; the code itself is not passed on.
  return GetSqlContext()->SavePresetOrder(list, *deviceId, channel) == 0 ? IPC_OK : IPC_ERR;
}
