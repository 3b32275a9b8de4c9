// The cloud-storage channels of the cloud account's devices: which of them
// have a service to show, and the company-share devices in their order.
//
// The device records are copied out of the cloud list first (under the
// device-list lock, inside CopyDevices) and read from the copies, so the
// cloud-service context's lock is never taken under the device-list lock.
#include "engine/context/cloud_service_context.h"

#include <map>
#include <vector>

#include "engine/context/cloud_storage_device_entry.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device_list.h"
#include "engine/tasks/device/ipc_app_context_model_access.h"

namespace {

// The cloud-storage services (CloudServiceContext kind 0).
constexpr int32_t kCloudStorageServices = 0;

// One entry per camera (channel 0), or per channel of a recorder or a
// multi-sensor camera, of the cloud list's devices that can share video.
std::vector<CloudStorageDeviceEntry> CloudStorageEntries(IPCDeviceListContext* devices) {
  std::vector<CloudStorageDeviceEntry> entries;
  if (devices == nullptr) return entries;
  IPCDEVICELIST copies;
  devices->CopyDevices(&copies, IPC_LIST_CLOUD, 1);
  for (int32_t i = 0; i < copies.Count(); i++) {
    IPCDEVICE* d = copies.Get(i);
    if (d == nullptr || d->IsSupportVideoShare(-1) == 0) continue;
    if (d->GetDeviceType() != IPC_KIND_RECORDER && d->IsMultiSensor() == 0) {
      CloudStorageDeviceEntry entry;
      entry.FillFromDevice(d, nullptr);
      entries.push_back(entry);
      continue;
    }
    IPCChannelList* channels = d->GetChannelList();
    for (int32_t c = 0; c < channels->Count(); c++) {
      if (channels->Get(c) == nullptr) continue;
      CloudStorageDeviceEntry entry;
      entry.FillFromDevice(d, channels->Get(c));
      entries.push_back(entry);
    }
  }
  return entries;
}

}  // namespace

int32_t IPCAPPCONTEXT::IsCloudServiceActive(const char* cloudDeviceId, int32_t channel) {
  CloudServiceContext* services = GetCloudServiceContext();
  if (services == nullptr || cloudDeviceId == nullptr) return 0;
  QZWCloudServiceInfo_s info{};
  if (services->GetChannelServiceInfo(&info, nullptr, nullptr, nullptr, cloudDeviceId, channel,
                                      kCloudStorageServices) != IPC_OK) {
    return 0;
  }
  const int32_t state = info.state;
  const bool shown = state == 0 || state == 3 || state == 5;
  return static_cast<int32_t>((static_cast<uint32_t>(state) & ~0xFFu) | (shown ? 1u : 0u));
}

int32_t IPCAPPCONTEXT::CollectCloudStorageChannels(std::vector<CloudStorageDeviceEntry>* active,
                                                   std::vector<CloudStorageDeviceEntry>* inactive) {
  CloudServiceContext* services = GetCloudServiceContext();
  int32_t placed = 0;
  for (const CloudStorageDeviceEntry& entry : CloudStorageEntries(GetDeviceListContext())) {
    if ((IsCloudServiceActive(entry.cloudDeviceId, entry.channelId) & 0xFF) == 0) {
      if (inactive != nullptr) inactive->push_back(entry);
      placed++;
      continue;
    }
    int32_t shared = -1;
    if (services != nullptr && services->Lock() == 0) {
      shared = services->FindValidDeviceOfCompanyShare(entry.cloudDeviceId, entry.channelId);
      services->Unlock();
    }
    if (shared != -1) continue;  // the company's share shows it
    if (active != nullptr) active->push_back(entry);
    placed++;
  }
  return placed;
}

int32_t IPCAPPCONTEXT::GetCloudStorageChannelsInOrder(std::vector<CloudStorageDeviceEntry>* list) {
  if (list == nullptr) return IPC_ERR;
  const std::vector<CloudStorageDeviceEntry> entries = CloudStorageEntries(GetDeviceListContext());
  CloudServiceContext* services = GetCloudServiceContext();
  list->clear();
  if (services == nullptr || services->Lock() != 0) return 0;
  std::map<int32_t, CloudStorageDeviceEntry> ordered;
  for (const CloudStorageDeviceEntry& entry : entries) {
    int32_t index = services->FindValidDeviceOfCompanyShare(entry.cloudDeviceId, entry.channelId);
    if (index >= 0) ordered.emplace(index, entry);
  }
  services->Unlock();
  for (const auto& placed : ordered) list->push_back(placed.second);
  return static_cast<int32_t>(list->size());
}
