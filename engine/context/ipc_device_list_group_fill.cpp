// Group trees in display order, and device records filled from the nodes
// that name them. Callers hold the locks the header names.
#include "engine/context/ipc_device_list_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"

namespace {

// The group values of a device node: pairs A, B, C for kinds 1 and 2.
void ApplyGroupValues(IPCChannel* channel, const int32_t* v) {
  // A channel is also flagged as being in a group, which the device overload below does not do. v
  // must hold at least six values laid out as A1, A2, B1, B2, C1, C2, so v[3] becomes attribute B
  // of kind 2.
  channel->SetInGroup(1);
  channel->SetGroupAttrA(v[0], 1);
  channel->SetGroupAttrA(v[1], 2);
  channel->SetGroupAttrB(v[2], 1);
  channel->SetGroupAttrB(v[3], 2);
  channel->SetGroupAttrC(v[4], 1);
  channel->SetGroupAttrC(v[5], 2);
}

void ApplyGroupValues(IPCDEVICE* device, const int32_t* v) {
  device->SetGroupAttrA(v[0], 1);
  device->SetGroupAttrA(v[1], 2);
  device->SetGroupAttrB(v[2], 1);
  device->SetGroupAttrB(v[3], 2);
  device->SetGroupAttrC(v[4], 1);
  device->SetGroupAttrC(v[5], 2);
}

// A copy of the node appended unless the group holds an equal one already:
// a device node stands once in a group whatever the stored rows repeat.
void AppendOnce(IPCGroupTreeNode* group, const IPCGroupTreeNode* node) {
  // The first node added keeps its place and later equal ones are ignored, so callers must add in
  // order of preference: stored order first, cloud order second.
  if (group->FindChildNode(node) == nullptr) group->AppendCopy(node);
}

// A new group node with a copy of the group's own record.
IPCGroupTreeNode* CopyOfGroup(const IPCGroupTreeNode* group) {
  // Only the group's record is copied, not its children. The caller owns the new node until a
  // parent accepts it.
  IPCGroupTreeNode* node = IPCGroupTreeNode::InitEmptyGroupNode();
  node->SetGroupInfoCopy(group->GetGroupInfo());
  return node;
}

}  // namespace

// Uses the stored rows only for order and the cloud group for membership: what is appended is a
// copy of a cloud node. Stored rows B, X, A against cloud nodes A, B, C give B, A, C; X is dropped
// because the cloud group lacks it. The node is not emptied first, so children it already has stay
// in front.
int32_t IPCDeviceListContext::FillGroupDevices(IPCGroupTreeNode* node) {
  if (node == nullptr || !node->IsGroupNode()) return IPC_ERR;
  const IPCGroupTreeNode* cloud = FindGroupInTree(&cloudRoot, node->GroupId());
  if (cloud == nullptr) return IPC_ERR;
  // A scratch group that carries just the id, which tells the database whose rows to load. Without
  // a database it stays empty and the last loop alone sets the order.
  IPCGroupTreeNode* stored = IPCGroupTreeNode::InitGroupNodeFromText(node->GroupId());
  if (pDatabase != nullptr) pDatabase->LoadGroupChildren(stored, IPC_LIST_CLOUD);
  for (int32_t i = 0; i < stored->ChildCount(); i++) {
    const IPCGroupTreeNode* row = stored->ChildAt(i);
    const IPCGroupDeviceInfo* info = row->GetDeviceInfo();
    if (!row->IsDeviceNode() || info == nullptr) continue;
    // A row for one channel places at most one node; if the cloud group no longer has that device
    // and channel, the row is passed over.
    if (info->channel != IPC_GROUP_ALL_CHANNELS) {
      const IPCGroupTreeNode* child = cloud->FindDeviceChild(info->deviceId, info->channel);
      if (child != nullptr) AppendOnce(node, child);
      continue;
    }
    // A row for all channels stands for each node the device has in the cloud group. They follow
    // one another in cloud order: cloud nodes D/2 and D/0 are appended as D/2, then D/0.
    for (int32_t j = 0; j < cloud->ChildCount(); j++) {
      const IPCGroupTreeNode* child = cloud->ChildAt(j);
      if (child->IsDeviceNode() && child->GetDeviceInfo() != nullptr &&
          strcmp(child->GetDeviceInfo()->deviceId, info->deviceId) == 0)
        AppendOnce(node, child);
    }
  }
  delete stored;
  // Devices the stored order does not know follow in the cloud's order.
  for (int32_t j = 0; j < cloud->ChildCount(); j++) {
    const IPCGroupTreeNode* child = cloud->ChildAt(j);
    if (child->IsDeviceNode()) AppendOnce(node, child);
  }
  return 0;
}

// Works as FillGroupDevices does, one level up: stored rows give the order of the groups and the
// cloud tree decides which exist. The caller must hold the group lock, since cloudRoot is read
// throughout.
int32_t IPCDeviceListContext::FillTopLevelGroups(IPCGroupTreeNode* node) {
  IPCGroupTreeNode* stored = IPCGroupTreeNode::InitGroupNodeFromText(IPC_ROOT_GROUP_ID);
  if (pDatabase != nullptr) pDatabase->LoadGroupChildren(stored, IPC_LIST_CLOUD);
  auto add = [&](const IPCGroupTreeNode* group) {
    // Stops the second loop from adding again a group that the stored rows have already placed.
    if (node->FindGroup(group->GroupId(), false) != nullptr) return;
    IPCGroupTreeNode* copy = CopyOfGroup(group);
    FillGroupDevices(copy);
    // A refused append leaves the copy with this function, so it is freed here along with the
    // devices just filled in.
    if (node->AppendChild(copy) != 0) delete copy;
  };
  for (int32_t i = 0; i < stored->ChildCount(); i++) {
    const IPCGroupTreeNode* row = stored->ChildAt(i);
    if (!row->IsGroupNode()) continue;
    // The stored row supplies only the id; the record that gets copied is the one in the cloud
    // tree.
    const IPCGroupTreeNode* group = cloudRoot->FindGroup(row->GroupId(), false);
    if (group != nullptr) add(group);
  }
  delete stored;
  // Groups missing from dev.db are listed after the stored ones.
  for (int32_t i = 0; i < cloudRoot->ChildCount(); i++) {
    const IPCGroupTreeNode* group = cloudRoot->ChildAt(i);
    if (group->IsGroupNode()) add(group);
  }
  return 0;
}

// A local tree is read from the database as stored, and without a database the node stays as it
// is. A cloud tree is put together from cloudRoot, which needs the group lock: callers already
// holding it pass lock as 0, as MoveGroupDevice and BuildCloudPreviewOrder do.
int32_t IPCDeviceListContext::LoadGroupTree(IPCGroupTreeNode* node, int32_t isLocal, int32_t lock) {
  if (node == nullptr) return IPC_ERR;
  if (isLocal != 0) return pDatabase != nullptr ? pDatabase->LoadGroupTree(node, IPC_LIST_LOCAL) : 0;
  if (!node->IsGroupNode()) return IPC_ERR;
  if (lock != 0 && LockGroups() != 0) return IPC_ERR;
  if (strcmp(node->GroupId(), IPC_ROOT_GROUP_ID) == 0)
    FillTopLevelGroups(node);
  else
    FillGroupDevices(node);
  if (lock != 0) UnlockGroups();
  return 0;
}

// listType is handed to FindDeviceByIdText as its local flag, where zero selects the cloud list
// and another value the local one. On error the caller's record has not been touched.
int32_t IPCDeviceListContext::UpdateDeviceFromNode(IPCDEVICE* record, const IPCGroupDeviceInfo* info,
                                                   int32_t listType) {
  if (record == nullptr || info == nullptr) return IPC_ERR;
  IPCDEVICE* listed = FindDeviceByIdText(nullptr, info->deviceId, listType);
  if (listed == nullptr) return IPC_ERR;
  // The copy comes before the group values, since it would overwrite them; the listed record
  // itself never receives them.
  IPCDEVICE::CopyFrom(listed, record);
  IPCChannel* channel = record->GetChannelList()->FindChannel(info->channel);
  if (channel != nullptr) ApplyGroupValues(channel, info->groupValues);
  if (record->GetDeviceType() == IPC_KIND_CAMERA) ApplyGroupValues(record, info->groupValues);
  return 0;
}

// Unlike UpdateDeviceFromNode this reads all nodes of the device in the group, so a recorder gets
// values for several channels in one call. For a camera with several nodes, the last one sets the
// device values.
int32_t IPCDeviceListContext::UpdateDeviceFromGroup(IPCDEVICE* record, const IPCGroupTreeNode* group,
                                                    const char* deviceIdText, int32_t isLocal) {
  if (record == nullptr || group == nullptr || deviceIdText == nullptr) return IPC_ERR;
  IPCDEVICE* listed = FindDeviceByIdText(nullptr, deviceIdText, isLocal);
  if (listed == nullptr) return IPC_ERR;
  IPCDEVICE::CopyFrom(listed, record);
  IPCChannelList* channels = record->GetChannelList();
  for (int32_t i = 0; i < group->ChildCount(); i++) {
    const IPCGroupTreeNode* child = group->ChildAt(i);
    const IPCGroupDeviceInfo* info = child->GetDeviceInfo();
    if (!child->IsDeviceNode() || info == nullptr || strcmp(info->deviceId, deviceIdText) != 0) continue;
    // With four channels only numbers 0 to 3 pass. A node skipped here does not set device values
    // either.
    if (info->channel < 0 || info->channel >= channels->Count()) continue;
    IPCChannel* channel = channels->FindChannel(info->channel);
    if (channel != nullptr) ApplyGroupValues(channel, info->groupValues);
    if (record->GetDeviceType() == IPC_KIND_CAMERA) ApplyGroupValues(record, info->groupValues);
  }
  return 0;
}

int32_t IPCDeviceListContext::AddDeviceFromNode(IPCDEVICELIST* list, const IPCGroupDeviceInfo* info, int32_t listType,
                                                int32_t mergeChannels) {
  if (list == nullptr || info == nullptr) return IPC_ERR;
  IPCDEVICE* record = new IPCDEVICE();
  if (UpdateDeviceFromNode(record, info, listType) != 0) {
    IPCDEVICE::Release(record);
    return IPC_ERR;
  }
  // With merging, nodes D/0 and D/3 of one recorder end as a single record whose channels 0 and 3
  // both carry group values. Plain cameras are not merged.
  if (mergeChannels != 0 && (record->GetDeviceType() == IPC_KIND_RECORDER || record->IsMultiSensor() != 0)) {
    for (int32_t i = 0; i < list->Count(); i++) {
      IPCDEVICE* same = list->Get(i);
      if (strcmp(same->GetCloudDeviceID(), record->GetCloudDeviceID()) != 0) continue;
      IPCChannel* channel = same->GetChannelList()->FindChannel(info->channel);
      if (channel != nullptr) ApplyGroupValues(channel, info->groupValues);
      // The earlier record now holds this channel's values, so the new one has served its purpose
      // and is freed.
      IPCDEVICE::Release(record);
      return 0;
    }
  }
  if (list->Append(record) != 0) IPCDEVICE::Release(record);
  return 0;
}
