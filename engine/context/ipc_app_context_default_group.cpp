// Default group placement: the cloud tree keeps an ungrouped group "-1"
// under its root, and a device channel that no group holds is placed there,
// or it would not show in the tree at all. Both functions work under the
// group-tree lock alone: they read only the device's cloud id and channel
// count, which do not change while the device is listed.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_group_tree.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The values a placed node carries: order 0, then the two pairs of
// switches on and off, and a last word 0.
constexpr int32_t kDefaultPlacedValues[6] = {0, 1, 0, 1, 0, 0};

// The channel count the device's answering spec gives; a device without
// one still is one channel, the whole camera.
int32_t PlacedChannelCountOf(const IPCDEVICE* device) {
  IPCDEVICE* d = const_cast<IPCDEVICE*>(device);
  const ModuleSpecInfo* spec = d->IsMultiSensor() != 0 ? d->GetCommonModuleSpec() : d->GetOwnModuleSpec();
  int32_t n = spec->max_channels;
  if (n < 1) return 1;
  // The count comes from the device: never more nodes than a recorder has.
  return n > IPC_DEVICE_MAX_CHANNELS ? IPC_DEVICE_MAX_CHANNELS : n;
}

}  // namespace

int32_t IPCAPPCONTEXT::AddDeviceChannelsToDefaultGroup(const IPCDEVICE* device) {
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr || device == nullptr) return IPC_OK;
  char cloudId[IPC_GROUP_ID_SIZE] = {};
  UtilCopyText(cloudId, sizeof(cloudId), device->GetCloudDeviceID());
  const int32_t channels = PlacedChannelCountOf(device);
  if (lists->LockGroups() != 0) return IPC_OK;
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  IPCGroupTreeNode* group = root != nullptr ? root->FindGroup(IPC_DEFAULT_GROUP_ID, false) : nullptr;
  if (group != nullptr && group->ContainsDevice(cloudId) == 0) {
    for (int32_t c = 0; c < channels; c++) group->AppendDeviceNode(cloudId, c, kDefaultPlacedValues);
  }
  lists->UnlockGroups();
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::AddDeviceToDefaultGroup(const IPCDEVICE* device, int32_t channel) {
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr || device == nullptr) return IPC_OK;
  char cloudId[IPC_GROUP_ID_SIZE] = {};
  UtilCopyText(cloudId, sizeof(cloudId), device->GetCloudDeviceID());
  if (lists->LockGroups() != 0) return IPC_OK;
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  bool placed = false;
  // "-1" is a child of the root like any other: a channel it holds is placed.
  for (int32_t i = 0; root != nullptr && i < root->ChildCount() && !placed; i++) {
    placed = root->ChildAt(i)->FindDeviceChild(cloudId, channel) != nullptr;
  }
  if (!placed && root != nullptr) {
    IPCGroupTreeNode* group = root->FindGroup(IPC_DEFAULT_GROUP_ID, false);
    if (group != nullptr) group->AppendDeviceNode(cloudId, channel, kDefaultPlacedValues);
  }
  lists->UnlockGroups();
  return IPC_OK;
}
