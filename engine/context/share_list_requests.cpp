// The share context's request record of a new intimate share and the
// share marks it keeps on the cloud device records.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The position in this table is the bit number in IPCShareInfo's permission, so the order must
// follow the bits. A permission of 5 (bits 0 and 2) gives "preview" and "msg".
const char* const kPermissionTexts[] = {"preview", "playback", "msg", "voice", "motor"};

// The name a share request carries: for a recorder channel or a
// multi-sensor camera "Channel<n>-<alias>", else the alias; a default
// product name stands for an empty alias.
void ShareName(char* out, size_t size, const IPCDEVICE* device, const IPCShareInfo* share, bool recorder,
               bool multiSensor) {
  const char* alias = device->GetAlias();
  if (recorder || multiSensor) {
    const char* fallback = recorder ? "KORVAT NVR" : "KORVAT Camera";
    // Formed at full length first and cut afterwards, so the channel prefix stays and a long alias
    // loses its tail. Channel 3 with the alias "Porch" gives "Channel3-Porch".
    char formed[QZW_SHARE_TEXT_BYTES];
    snprintf(formed, sizeof(formed), "%s%d-%s", "Channel", share->channel, alias[0] != '\0' ? alias : fallback);
    // One byte more than the allowed characters, for the terminator.
    char cut[IPC_SHARE_REQUEST_NAME_CHARS + 1];
    UtilCopyText(cut, sizeof(cut), formed);
    UtilCopyText(out, size, cut);
    return;
  }
  // The request's name field holds 31 characters and its terminator.
  UtilCopyText(out, size, alias[0] != '\0' ? alias : "KORVAT Camera");
}

}  // namespace

int32_t ShareListContext::BuildDeviceShareInfo(QZWShareInfo_s* request, const IPCShareInfo* share,
                                               int64_t requestNumber) {
  if (request == nullptr || share == nullptr || context == nullptr) return IPC_ERR;
  IPCDeviceListContext* lists = context->GetDeviceListContext();
  // Lock is tried last, so each early return leaves with the device lists not locked.
  if (lists == nullptr || lists->Lock() != 0) return IPC_ERR;
  // Stays an error unless the device is found; in that case alone the request is cleared and
  // filled.
  int32_t result = IPC_ERR;
  {
    // Taken inside the device-list lock, the same order as in RefreshDeviceShareState. The block
    // ends before Unlock, so the two locks are released in reverse order.
    UtilMutexHold hold(&shareLock);
    IPCDeviceId id{share->deviceId, IPC_LIST_CLOUD, -1};
    IPCDEVICE* device = lists->FindDevice(nullptr, &id, 0);
    if (device != nullptr) {
      // The period and permission counts must start at 0, because the loops below use them as the
      // next free index.
      memset(request, 0, sizeof(*request));
      const bool recorder = device->GetDeviceType() == IPC_KIND_RECORDER;
      const bool multiSensor = device->IsMultiSensor() != 0;
      UtilCopyText(request->deviceId, sizeof(request->deviceId), device->GetCloudDeviceID());
      // Only recorders and multi-sensor cameras have a channel to name; another device is always
      // sent as "0".
      snprintf(request->subDevice, sizeof(request->subDevice), "%d", recorder || multiSensor ? share->channel : 0);
      UtilCopyText(request->category, sizeof(request->category), "ipc");
      UtilCopyText(request->version, sizeof(request->version), "1.0.0");
      request->type = IPC_SHARE_INTIMATE;
      ShareName(request->name, sizeof(request->name), device, share, recorder, multiSensor);
      UtilCopyText(request->sharerUserName, sizeof(request->sharerUserName), share->sharer);
      QZWShareIntimateData_s& d = request->intimate;
      // Capped to the array of periods; a count of zero or less adds no period.
      int32_t n = share->periodCount < IPC_SHARE_MAX_PERIODS ? share->periodCount : IPC_SHARE_MAX_PERIODS;
      for (int32_t i = 0; i < n; i++) {
        const IPCSharePeriod& p = share->periods[i];
        // Start and end as hhmm, then the day mask in decimal: 08:30 to 17:05 with mask 62 becomes
        // "08301705-62".
        snprintf(d.periods[d.periodCount++], QZW_SHARE_TEXT_BYTES, "%02d%02d%02d%02d-%d", p.w[IPC_PERIOD_START_HOUR],
                 p.w[IPC_PERIOD_START_MINUTE], p.w[IPC_PERIOD_END_HOUR], p.w[IPC_PERIOD_END_MINUTE],
                 p.w[IPC_PERIOD_DAY_MASK]);
      }
      // The bound of 5 is the length of kPermissionTexts and must change together with it.
      for (int32_t bit = 0; bit < 5; bit++) {
        if (share->permission & (1 << bit))
          UtilCopyText(d.permissions[d.permissionCount++], QZW_SHARE_TEXT_BYTES, kPermissionTexts[bit]);
      }
      // The caller's request number travels as decimal text in the group id.
      snprintf(d.groupId, sizeof(d.groupId), "%lld", static_cast<long long>(requestNumber));
      result = IPC_OK;
    }
  }
  lists->Unlock();
  return result;
}

int32_t ShareListContext::SetDeviceSharedFlag(const char* cloudId, int32_t value) {
  if (cloudId == nullptr || context == nullptr) return IPC_ERR;
  IPCDeviceListContext* lists = context->GetDeviceListContext();
  if (lists == nullptr || lists->Lock() != 0) return IPC_ERR;
  IPCDEVICE* device = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, cloudId);
  // Written while the device lists are locked, since the record belongs to them. The share lock is
  // not needed, as no share list is touched.
  if (device != nullptr) device->GetOwnModuleSpec()->video_share = value;
  lists->Unlock();
  // After Unlock the pointer is only compared with null, not followed.
  return device != nullptr ? IPC_OK : IPC_ERR;
}

int32_t ShareListContext::RefreshDeviceShareState(int32_t flag) {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  // A nonzero flag resets what the user shares out, zero resets what others share in.
  if (flag) {
    // Lock order: the device lists, then the share lists.
    bool listLocked = lists != nullptr && lists->Lock() == 0;
    // If the lists cannot be locked, the device marks stay as they are, but the owner list is
    // still emptied and the result is IPC_OK.
    if (listLocked) {
      IPCDEVICELIST* devices = lists->GetDeviceList();
      for (int32_t i = 0; i < devices->Count(); i++) {
        IPCDEVICE* device = devices->Get(i);
        device->GetBasicInfo()->sharedOut = 0;
        // Only recorders also carry a mark on each channel; for other devices the one in the basic
        // info is enough.
        if (device->GetDeviceType() != IPC_KIND_RECORDER) continue;
        IPCChannelList* channels = device->GetChannelList();
        for (int32_t c = 0; c < channels->Count(); c++) channels->Get(c)->SetSharedOut(0);
      }
    }
    {
      UtilMutexHold hold(&shareLock);
      ownerList.Clear();
    }
    if (listLocked) lists->Unlock();
    return IPC_OK;
  }
  // The shared-in records take the device-list lock themselves.
  if (lists != nullptr) lists->ClearSharedInDevices();
  // Taken only after ClearSharedInDevices has returned, so the device-list lock is not requested
  // while the share lock is held.
  UtilMutexHold hold(&shareLock);
  receivedList.Clear();
  return IPC_OK;
}
