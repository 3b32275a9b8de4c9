// Group operations of the device-list context: every structural change is
// written to dev.db before the group lock is released, and a failed write
// is reported (the tree in memory keeps the change).
#include "engine/context/ipc_device_list_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/field_codec.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Database calls take a list constant while the callers pass a zero or nonzero flag; converting in
// one place keeps the two apart.
int32_t ListTypeOf(int32_t isLocal) { return isLocal != 0 ? IPC_LIST_LOCAL : IPC_LIST_CLOUD; }

IPCGroupTreeNode* NewDeviceNode(const char* deviceId, int32_t channel) {
  IPCGroupDeviceInfo* info = new IPCGroupDeviceInfo();
  // Clears the group values and the other fields, which the code below does not set. This relies
  // on the struct staying plain data without constructors or owned members.
  memset(info, 0, sizeof(*info));
  DEVICE_COPY_TEXT(info->deviceId, deviceId);
  info->channel = channel;
  return IPCGroupTreeNode::InitDeviceNode(info);
}

}  // namespace

// Without a database the change lives in memory only and counts as success. The callers here hold
// the group lock across the write, so the tree cannot change under it; what names the calling
// operation in the log.
int32_t IPCDeviceListContext::SaveTree(IPCGroupTreeNode* node, int32_t listType, int32_t merge, const char* what) {
  if (pDatabase == nullptr) return 0;
  if (pDatabase->SaveGroupTree(node, listType, merge) == 0) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCDeviceListContext::  %s: group tree not written to db\n", what);
  return IPC_ERR;
}

int32_t IPCDeviceListContext::AddGroupChild(IPCGroupTreeNode* child, const char* groupIdText, int32_t isLocal) {
  if (child == nullptr || groupIdText == nullptr) return IPC_ERR;
  UtilMutexHold hold(&groupLock);
  IPCGroupTreeNode* group = FindGroupInTree(GetGroupTreeRoot(isLocal), groupIdText);
  if (group == nullptr) return IPC_ERR;
  int32_t rc = group->AppendChild(child);
  // A refused append passes its own code on and nothing is written. A failed write below returns
  // IPC_ERR with the child already linked into the tree.
  if (rc != 0) return rc;
  return SaveTree(group, ListTypeOf(isLocal), 0, "AddGroupChild");
}

// Removes the nodes that match the given one and puts nothing in their place, then writes the tree
// from its root.
int32_t IPCDeviceListContext::ReplaceGroupTree(const IPCGroupTreeNode* node, int32_t isLocal) {
  if (node == nullptr) return IPC_ERR;
  // A copy: the node may itself be one of those removed.
  IPCGroupTreeNode copy(*node);
  UtilMutexHold hold(&groupLock);
  IPCGroupTreeNode* root = *GetGroupTreeRoot(isLocal);
  root->RemoveChild(&copy, true);
  return SaveTree(root, ListTypeOf(isLocal), 0, "ReplaceGroupTree");
}

int32_t IPCDeviceListContext::RenameGroup(const char* groupIdText, const char* name, int32_t isLocal) {
  if (groupIdText == nullptr || name == nullptr) return IPC_ERR;
  UtilMutexHold hold(&groupLock);
  IPCGroupTreeNode* group = (*GetGroupTreeRoot(isLocal))->FindGroup(groupIdText, true);
  // An unknown group counts as success, with nothing to rename and nothing to write.
  if (group == nullptr || group->GetGroupInfo() == nullptr) return 0;
  DEVICE_COPY_TEXT(group->GetGroupInfo()->name, name);
  // Only the name is written, through the database's own rename call, so the stored children are
  // not rewritten.
  if (pDatabase == nullptr || pDatabase->RenameGroup(group, ListTypeOf(isLocal)) == 0) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCDeviceListContext::  RenameGroup: name not written to db\n");
  return IPC_ERR;
}

// The text is a device id, not a group id: the device's nodes are taken out of the groups, first
// in memory and then in the stored tree.
int32_t IPCDeviceListContext::DeleteGroup(const char* deviceIdText, int32_t isLocal) {
  if (deviceIdText == nullptr) return IPC_ERR;
  const int32_t listType = ListTypeOf(isLocal);
  UtilMutexHold hold(&groupLock);
  IPCGroupTreeNode* root = *GetGroupTreeRoot(isLocal);
  root->RemoveDevice(deviceIdText, true);
  // The stored tree may hold groups the tree in memory lacks: the device
  // leaves those too.
  IPCGroupTreeNode* stored = IPCGroupTreeNode::InitEmptyGroupNode();
  // Gives the scratch node the root's identity, so that the load and the later save address the
  // same tree.
  stored->SetGroupInfoCopy(root->GetGroupInfo());
  int32_t rc = 0;
  if (pDatabase != nullptr) {
    if (pDatabase->LoadGroupTree(stored, listType) != 0) rc = IPC_ERR;
    stored->RemoveDevice(deviceIdText, true);
    // A tree that failed to load may be incomplete, and writing it back could wipe stored groups,
    // so it is saved only after a good load.
    if (rc == 0) rc = SaveTree(stored, listType, 0, "DeleteGroup");
  }
  delete stored;
  return rc;
}

// Moves a node between two groups or, when both ids are equal, to another position in the same
// group. A local move changes localRoot itself; a cloud move leaves cloudRoot alone and reaches
// only the database. If either group is missing, nothing moves and the result is 0.
int32_t IPCDeviceListContext::MoveGroupDevice(const IPCGroupTreeNode* node, const char* fromIdText,
                                              const char* toIdText, int32_t index, int32_t isLocal) {
  if (node == nullptr || fromIdText == nullptr || toIdText == nullptr) return IPC_ERR;
  const int32_t listType = ListTypeOf(isLocal);
  UtilMutexHold hold(&groupLock);
  // The cloud tree is the cloud's; its display order lives in dev.db, so a
  // cloud move works on an ordered copy and writes that.
  IPCGroupTreeNode* working = nullptr;
  if (isLocal == 0) {
    IPCGroupTreeNode::CreateRoot(&working);
    // The last argument is 0 because the group lock is already held here.
    LoadGroupTree(working, 0, 0);
  }
  IPCGroupTreeNode* tree = isLocal != 0 ? localRoot : working;
  int32_t rc = 0;
  // Runs once; the loop form lets each break reach the delete of the working copy below.
  do {
    IPCGroupTreeNode* source = FindGroupInTree(&tree, fromIdText);
    IPCGroupTreeNode* target = FindGroupInTree(&tree, toIdText);
    if (source == nullptr || target == nullptr) break;
    // A group cannot move into itself or below itself.
    const IPCGroupTreeNode* inTree = source->FindChildNode(node);
    // Both the caller's node and its counterpart in the tree are searched, as the caller's may
    // come without children. Moving G1 into its child G2 with a bare G1 is caught only through
    // inTree.
    if (target->Equals(node) || node->FindGroup(toIdText, true) != nullptr ||
        (inTree != nullptr && inTree->FindGroup(toIdText, true) != nullptr)) {
      rc = IPC_ERR;
      break;
    }
    if (strcmp(fromIdText, toIdText) == 0) {
      source->MoveChild(node, index);
      rc = SaveTree(source, listType, 0, "MoveGroupDevice");
      break;
    }
    // FindChild detaches the node from the source, whereas FindChildNode above only looks. From
    // here on moved must be handed to the target or freed.
    IPCGroupTreeNode* moved = source->FindChild(node);
    if (moved == nullptr) {
      rc = IPC_ERR;
      break;
    }
    // The target already has an equal node, so the detached one is dropped; the target needs no
    // write, but the source still does.
    if (target->FindChildNode(moved) != nullptr) {
      delete moved;
    } else if (target->InsertChild(index, moved) != 0) {
      delete moved;
    } else {
      rc = SaveTree(target, listType, 0, "MoveGroupDevice");
    }
    // Writing the target before the source means that a stop between the two leaves the node
    // stored in both groups rather than in neither. The first error is the one returned.
    int32_t sourceRc = SaveTree(source, listType, 0, "MoveGroupDevice");
    if (rc == 0) rc = sourceRc;
  } while (false);
  // Null after a local move, where delete does nothing.
  delete working;
  return rc;
}

// Empties the default group of the cloud tree and refills it from the device array. A tree without
// that group is left alone and the result is 0.
int32_t IPCDeviceListContext::RebuildDefaultGroup() {
  if (Lock() != 0) return IPC_ERR;
  // The device-list lock comes before the group lock, as in MoveDeviceToGroup and
  // AddDevicesOfGroup; taking them the other way round could deadlock.
  if (LockGroups() != 0) {
    Unlock();
    return IPC_ERR;
  }
  IPCGroupTreeNode* group = cloudRoot->FindGroup(IPC_DEFAULT_GROUP_ID, false);
  if (group == nullptr) {
    UnlockGroups();
    Unlock();
    return 0;
  }
  group->ClearChildren();
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    if (d->IsInList(IPC_LIST_CLOUD) == 0) continue;
    IPCChannelList* channels = d->GetChannelList();
    // A device with no channels would be missed by the loop below, so it gets one node with
    // channel 0.
    if (channels->Count() == 0) {
      IPCGroupTreeNode* node = NewDeviceNode(d->GetCloudDeviceID(), 0);
      if (group->AppendChild(node) != 0) delete node;
      continue;
    }
    // A recorder with channel ids 0, 1 and 2 yields nodes for 0, 1 and 2, added or not;
    // BuildCloudPreviewOrder filters by added state later. A plain camera's nodes are numbered 0.
    const bool byChannel = d->GetDeviceType() != IPC_KIND_CAMERA || d->IsMultiSensor() != 0;
    for (int32_t c = 0; c < channels->Count(); c++) {
      IPCGroupTreeNode* node = NewDeviceNode(d->GetCloudDeviceID(), byChannel ? channels->Get(c)->GetChannelId() : 0);
      if (group->AppendChild(node) != 0) delete node;
    }
  }
  // The records are read; the write needs only the tree, and the merge of
  // the write reorders it, so the group lock stays until it is written.
  Unlock();
  // The only save in this group of functions that asks for a merge.
  int32_t rc = SaveTree(cloudRoot, IPC_LIST_CLOUD, 1, "RebuildDefaultGroup");
  UnlockGroups();
  return rc;
}

// Despite its name it adds nothing: it removes device nodes whose device or recorder channel is
// gone, at all depths. It returns 1 if a node went and 0 otherwise. It neither locks nor saves, so
// the caller has to do both.
int32_t IPCDeviceListContext::AddDevicesFromGroupNode(IPCGroupTreeNode* node, int32_t isLocal) {
  if (node == nullptr) return 0;
  int32_t removed = 0;
  // Runs backwards because removing a child shifts those after it; a forward loop would skip the
  // next one.
  for (int32_t i = node->ChildCount() - 1; i >= 0; i--) {
    IPCGroupTreeNode* child = node->ChildAt(i);
    if (child->IsGroupNode()) {
      removed |= AddDevicesFromGroupNode(child, isLocal);
      continue;
    }
    const IPCGroupDeviceInfo* info = child->GetDeviceInfo();
    if (info == nullptr) continue;
    IPCDEVICE* d = FindDeviceByIdText(nullptr, info->deviceId, isLocal);
    // Recorder nodes also need their channel to be added still. Other kinds stay for as long as
    // the device is listed.
    bool gone = d == nullptr ||
                (d->GetDeviceType() == IPC_KIND_RECORDER && d->GetChannelList()->IsChannelAdded(info->channel) == 0);
    if (!gone) continue;
    // FindChild lowers the group's counts as the node leaves.
    delete node->FindChild(child);
    removed = 1;
  }
  return removed;
}

// Changes no tree: it fills the caller's record from the device list and the group's values,
// holding both locks while it reads.
int32_t IPCDeviceListContext::MoveDeviceToGroup(IPCDEVICE* record, const char* groupIdText, const char* deviceIdText,
                                                int32_t isLocal) {
  if (record == nullptr || groupIdText == nullptr || deviceIdText == nullptr) return IPC_ERR;
  if (Lock() != 0) return IPC_ERR;
  // Stays an error if the group lock cannot be taken or the group is not found.
  int32_t rc = IPC_ERR;
  if (LockGroups() == 0) {
    const IPCGroupTreeNode* group = cloudRoot->FindGroup(groupIdText, false);
    if (group != nullptr) rc = UpdateDeviceFromGroup(record, group, deviceIdText, isLocal);
    UnlockGroups();
  }
  Unlock();
  return rc;
}

// Appends records in display order. FillGroupDevices and the record copies read the device array
// and the cloud tree, so both locks are held to the end. An unknown group appends nothing and
// returns 0.
int32_t IPCDeviceListContext::AddDevicesOfGroup(IPCDEVICELIST* list, const char* groupIdText, int32_t mergeChannels) {
  if (list == nullptr || groupIdText == nullptr) return IPC_ERR;
  if (Lock() != 0) return IPC_ERR;
  if (LockGroups() == 0) {
    const IPCGroupTreeNode* group = FindGroupInTree(&cloudRoot, groupIdText);
    if (group != nullptr) {
      IPCGroupTreeNode* ordered = IPCGroupTreeNode::InitEmptyGroupNode();
      // FillGroupDevices finds the cloud group through the id in this record.
      ordered->SetGroupInfoCopy(group->GetGroupInfo());
      FillGroupDevices(ordered);
      for (int32_t i = 0; i < ordered->ChildCount(); i++) {
        const IPCGroupTreeNode* child = ordered->ChildAt(i);
        // A node whose device is no longer listed fails on its own and the rest still follow.
        if (child->IsDeviceNode()) AddDeviceFromNode(list, child->GetDeviceInfo(), IPC_LIST_CLOUD, mergeChannels);
      }
      delete ordered;
    }
    UnlockGroups();
  }
  Unlock();
  return 0;
}
