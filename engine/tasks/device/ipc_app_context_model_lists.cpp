// The app context's list copies of the device model: a copy of each entry
// of one listed device's sub-list into the caller's list, and the device
// copies and group look-ups of the device-list context.
#include <string.h>

#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/tasks/device/ipc_app_context_model_access.h"

using ipcmodel::CopyListedEntries;

// Copies parts of a listed device's record into lists the caller owns, and answers group look-ups.
// Each sub-list getter passes CopyListedEntries a function that picks the list; the helper runs it
// under the device-list lock and appends the copies. Entries already in the caller's list stay,
// and a failed append leaves the earlier copies in place. The last two functions use the
// device-list context directly.
int32_t IPCAPPCONTEXT::GetChmAddedDevices(QZArrayList<QZWChmAddedDevice_s>* list, const IPCDeviceId* id) {
  return CopyListedEntries(this, list, id, [](IPCDEVICE* d) { return d->GetChmAddedDeviceList(); });
}

int32_t IPCAPPCONTEXT::GetChmProbeDevices(QZArrayList<QZWChmProbeDevice_s>* list, const IPCDeviceId* id) {
  return CopyListedEntries(this, list, id, [](IPCDEVICE* d) { return d->GetChmProbeDeviceList(); });
}

int32_t IPCAPPCONTEXT::GetClientConnections(QZArrayList<QZWCLIENTCONNECTIONINFO_s>* list, const IPCDeviceId* id) {
  return CopyListedEntries(this, list, id, [](IPCDEVICE* d) { return d->GetClientConnectionList(); });
}

int32_t IPCAPPCONTEXT::GetPtzPlans(QZArrayList<QZWPTZPLAN_s>* list, const IPCDeviceId* id) {
  return CopyListedEntries(this, list, id, [](IPCDEVICE* d) { return d->GetPtzPlanList(); });
}

int32_t IPCAPPCONTEXT::GetCloudStorageUploadPlans(QZArrayList<QZWPlan_s>* list, const IPCDeviceId* id,
                                                  int32_t channel) {
  // A missing channel yields null, which CopyListedEntries reports as IPC_ERR_NO_DEVICE, the same
  // code as for a missing device.
  return CopyListedEntries(this, list, id, [&](IPCDEVICE* d) -> QZArrayList<QZWPlan_s>* {
    IPCChannel* c = d->GetChannelList()->FindChannel(channel);
    return c != nullptr ? c->GetCloudStorageUploadPlan() : nullptr;
  });
}

int32_t IPCAPPCONTEXT::GetPresets(QZArrayList<IPCPRESET_s>* list, const IPCDeviceId* id, int32_t channel) {
  return CopyListedEntries(this, list, id, [&](IPCDEVICE* d) { return d->GetPresetList(channel); });
}

int32_t IPCAPPCONTEXT::GetDevicesByKind(IPCDEVICELIST* list, int32_t listType, int32_t withShared) {
  IPCDeviceListContext* devices = GetDeviceListContext();
  return devices != nullptr ? devices->CopyDevices(list, listType, withShared) : 0;
}

// False also covers a null name, a missing context and a lock that could not be taken, so it does
// not prove the group absent.
bool IPCAPPCONTEXT::IsDeviceInGroup(const char* groupName, int32_t listType) {
  IPCDeviceListContext* devices = GetDeviceListContext();
  if (groupName == nullptr || devices == nullptr || devices->LockGroups() != 0) return false;
  // Every list type but IPC_LIST_LOCAL selects tree 0. The node found is reduced to a bool before
  // the unlock, so no pointer into the tree outlives the group lock.
  IPCGroupTreeNode* root = *devices->GetGroupTreeRoot(listType == IPC_LIST_LOCAL ? 1 : 0);
  const bool found = root != nullptr && root->FindGroupByName(groupName) != nullptr;
  devices->UnlockGroups();
  return found;
}
