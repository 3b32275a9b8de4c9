/*
 * Builds and edits the tree of device groups, in which a node stands for a group or for one
 * channel of a device. A node owns its info record and, through its child list, everything below
 * it, so deleting a node frees the whole branch. Group nodes also keep two counts of their direct
 * device children, which InsertChild raises and ClearChildren resets. Lookups compare ids and
 * channels, not pointers, so a node built only as a key can find its counterpart in the tree.
 */
#include "engine/device/ipc_group_tree.h"

#include <string.h>

#include <new>

#include "engine/device/field_codec.h"

// Zeroes the object as raw bytes, which holds only while the class is plain data; a string or a
// virtual function added to it would be destroyed by this.
void IPCGroupInfo::Clear() { memset(this, 0, sizeof(*this)); }

// The two device counts are left out on purpose of the copy: they describe the children of the
// node that holds the info, and a copied info may sit on a node with other children.
void IPCGroupInfo::Assign(const IPCGroupInfo& other) {
  memcpy(id, other.id, sizeof(id));
  memcpy(name, other.name, sizeof(name));
  mode = other.mode;
  flag = other.flag;
  extra[0] = other.extra[0];
  extra[1] = other.extra[1];
}

void IPCGroupInfo::Set(const char* groupId, const char* groupName, int32_t distinct, int32_t nodes,
                       int32_t groupMode) {
  DEVICE_COPY_TEXT(id, groupId);
  DEVICE_COPY_TEXT(name, groupName);
  distinctDevices = distinct;
  deviceNodes = nodes;
  mode = groupMode;
  flag = 0;
  extra[0] = extra[1] = 0;
}

// Unlike Set, this leaves flag and both device counts as they are, so the info of a node that
// already has children can be refreshed without losing its counts.
void IPCGroupInfo::FromCloudGroup(const char* groupId, const char* groupName, int32_t activeMode) {
  DEVICE_COPY_TEXT(id, groupId);
  DEVICE_COPY_TEXT(name, groupName);
  mode = activeMode;
  extra[0] = extra[1] = 0;
}

IPCGroupTreeNode::IPCGroupTreeNode()
    : deviceInfo(nullptr), groupInfo(nullptr), parent(nullptr), kind(IPC_GROUP_NODE_GROUP) {}

// Copies the node but not its children. Both infos are duplicated because each node deletes its
// own. The parent pointer is taken over although the parent's list does not hold the copy;
// InsertChild sets it anew.
IPCGroupTreeNode::IPCGroupTreeNode(const IPCGroupTreeNode& other)
    : deviceInfo(nullptr), groupInfo(nullptr), parent(other.parent), kind(other.kind) {
  if (other.groupInfo != nullptr) {
    groupInfo = new IPCGroupInfo();
    groupInfo->Assign(*other.groupInfo);
  }
  if (other.deviceInfo != nullptr) deviceInfo = new IPCGroupDeviceInfo(*other.deviceInfo);
}

IPCGroupTreeNode::~IPCGroupTreeNode() {
  delete deviceInfo;
  delete groupInfo;
  // The children list destroys every child with it.
}

// The caller owns the root. The out pointer is optional and receives the same node that is
// returned, not a second one.
IPCGroupTreeNode* IPCGroupTreeNode::CreateRoot(IPCGroupTreeNode** out) {
  IPCGroupInfo* info = new IPCGroupInfo();
  info->Set(IPC_ROOT_GROUP_ID, IPC_ROOT_GROUP_NAME, 0, 0, 1);
  IPCGroupTreeNode* root = InitGroupNode(info);
  if (out != nullptr) *out = root;
  return root;
}

IPCGroupTreeNode* IPCGroupTreeNode::InitEmptyGroupNode() { return new IPCGroupTreeNode(); }

// The node takes ownership of info, so the caller must not delete it or give it to another node.
IPCGroupTreeNode* IPCGroupTreeNode::InitGroupNode(IPCGroupInfo* info) {
  IPCGroupTreeNode* node = new IPCGroupTreeNode();
  node->SetGroupInfo(info);
  return node;
}

IPCGroupTreeNode* IPCGroupTreeNode::InitDeviceNode(IPCGroupDeviceInfo* info) {
  IPCGroupTreeNode* node = new IPCGroupTreeNode();
  node->SetDeviceInfo(info);
  return node;
}

int32_t IPCGroupTreeNode::AppendDeviceNode(const char* deviceId, int32_t channel, const int32_t* groupValues) {
  IPCGroupDeviceInfo* info = new IPCGroupDeviceInfo;
  memset(info, 0, sizeof(*info));
  DEVICE_COPY_TEXT(info->deviceId, deviceId != nullptr ? deviceId : "");
  info->channel = channel;
  if (groupValues != nullptr) memcpy(info->groupValues, groupValues, sizeof(info->groupValues));
  IPCGroupTreeNode* node = InitDeviceNode(info);
  // Until the append succeeds the new node belongs to this function; deleting it also frees info,
  // which the node already owns.
  if (AppendChild(node) != 0) {
    delete node;
    return -1;
  }
  return 0;
}

IPCGroupTreeNode* IPCGroupTreeNode::InitGroupNodeFromText(const char* groupId) {
  IPCGroupInfo* info = new IPCGroupInfo();
  info->Clear();
  DEVICE_COPY_TEXT(info->id, groupId);
  return InitGroupNode(info);
}

// For callers that keep their own info: the node gets a duplicate, with both counts at zero. Null
// removes the present info.
void IPCGroupTreeNode::SetGroupInfoCopy(const IPCGroupInfo* info) {
  IPCGroupInfo* copy = nullptr;
  if (info != nullptr) {
    copy = new IPCGroupInfo();
    copy->Clear();
    copy->Assign(*info);
  }
  SetGroupInfo(copy);
}

void IPCGroupTreeNode::SetGroupInfo(IPCGroupInfo* info) {
  // Passing the pointer the node already holds must not free it, hence the comparison. The call
  // also makes the node a group node, even when info is null.
  if (info != groupInfo) delete groupInfo;
  groupInfo = info;
  kind = IPC_GROUP_NODE_GROUP;
}

void IPCGroupTreeNode::SetDeviceInfo(IPCGroupDeviceInfo* info) {
  if (info != deviceInfo) delete deviceInfo;
  deviceInfo = info;
  kind = IPC_GROUP_NODE_DEVICE;
}

// Never returns null, so the callers can hand the result straight to strcmp; a device node or a
// group without info gives the empty text.
const char* IPCGroupTreeNode::GroupId() const {
  return IsGroupNode() && groupInfo != nullptr ? groupInfo->id : "";
}

// Groups are equal by id alone, device nodes by device id and channel together. Names, modes and
// children play no part. Two device nodes without info are equal to each other.
bool IPCGroupTreeNode::Equals(const IPCGroupTreeNode* other) const {
  if (other == nullptr || other->kind != kind) return false;
  if (IsGroupNode()) return strcmp(GroupId(), other->GroupId()) == 0;
  if (deviceInfo == nullptr || other->deviceInfo == nullptr) return deviceInfo == other->deviceInfo;
  return strcmp(deviceInfo->deviceId, other->deviceInfo->deviceId) == 0 && deviceInfo->channel == other->deviceInfo->channel;
}

int32_t IPCGroupTreeNode::InsertChild(int32_t index, IPCGroupTreeNode* child) {
  if (child == nullptr) return -1;
  bool counted = false, distinct = false;
  // A child already in the list is not counted a second time. Counting comes before the insertion
  // so that the scan for the same device id does not meet the child itself. Channels 0 and 1 of
  // one device and channel 0 of another give deviceNodes 3 and distinctDevices 2.
  if (children.IndexOf(child) < 0 && IsGroupNode() && groupInfo != nullptr && child->IsDeviceNode() &&
      child->deviceInfo != nullptr) {
    bool known = false;
    for (int32_t i = 0; i < children.Count() && !known; i++) {
      const IPCGroupTreeNode* c = children.Get(i);
      known = c->IsDeviceNode() && c->deviceInfo != nullptr && strcmp(c->deviceInfo->deviceId, child->deviceInfo->deviceId) == 0;
    }
    groupInfo->deviceNodes++;
    distinct = !known;
    if (distinct) groupInfo->distinctDevices++;
    counted = true;
  }
  child->parent = this;
  // When the list refuses the child, exactly the counts raised above are taken back. The child
  // then still belongs to the caller, who has to delete it.
  if (children.Add(index, child) != 0) {
    if (counted) groupInfo->deviceNodes--;
    if (distinct) groupInfo->distinctDevices--;
    return -1;
  }
  return 0;
}

int32_t IPCGroupTreeNode::AppendCopy(const IPCGroupTreeNode* other) {
  if (other == nullptr) return -1;
  IPCGroupTreeNode* copy = new IPCGroupTreeNode(*other);
  if (AppendChild(copy) != 0) {
    delete copy;
    return -1;
  }
  return 0;
}

// The child nodes are destroyed here, so pointers to them obtained earlier from the Find methods
// are no longer valid.
void IPCGroupTreeNode::ClearChildren() {
  children.Clear();
  if (groupInfo != nullptr) groupInfo->distinctDevices = groupInfo->deviceNodes = 0;
}

IPCGroupTreeNode* IPCGroupTreeNode::FindChildNode(const IPCGroupTreeNode* node) const {
  for (int32_t i = 0; i < children.Count(); i++)
    if (children.Get(i)->Equals(node)) return children.Get(i);
  return nullptr;
}

// A node that is not found is no error: the result is 0 and the order stays. An index outside the
// list is drawn to its nearest end.
int32_t IPCGroupTreeNode::MoveChild(const IPCGroupTreeNode* node, int32_t index) {
  int32_t from = -1;
  for (int32_t i = 0; i < children.Count() && from < 0; i++)
    if (children.Get(i)->Equals(node)) from = i;
  if (from < 0) return 0;
  if (index < 0) index = 0;
  if (index >= children.Count()) index = children.Count() - 1;
  // Neighbours are swapped step by step, so the others keep their order; moving A to index 2 in A,
  // B, C, D gives B, C, A, D. Only one of the two loops runs, depending on the direction.
  for (int32_t i = from; i < index; i++) children.Swap(i, i + 1);
  for (int32_t i = from; i > index; i--) children.Swap(i, i - 1);
  return 0;
}

// Searches below this node; the node's own id is not tested. With recursive set, each branch is
// searched to its full depth before the next sibling, and the first match in that order is
// returned.
IPCGroupTreeNode* IPCGroupTreeNode::FindGroup(const char* groupId, bool recursive) const {
  if (groupId == nullptr) return nullptr;
  for (int32_t i = 0; i < children.Count(); i++) {
    IPCGroupTreeNode* c = children.Get(i);
    if (!c->IsGroupNode()) continue;
    if (strcmp(c->GroupId(), groupId) == 0) return c;
    if (recursive) {
      IPCGroupTreeNode* found = c->FindGroup(groupId, true);
      if (found != nullptr) return found;
    }
  }
  return nullptr;
}

// Looks at direct children only, and the channel must match as well, because one device can appear
// under a group once for each of its channels.
IPCGroupTreeNode* IPCGroupTreeNode::FindDeviceChild(const char* deviceId, int32_t channel) const {
  if (deviceId == nullptr) return nullptr;
  for (int32_t i = 0; i < children.Count(); i++) {
    IPCGroupTreeNode* c = children.Get(i);
    if (c->IsDeviceNode() && c->deviceInfo != nullptr && c->deviceInfo->channel == channel &&
        strcmp(c->deviceInfo->deviceId, deviceId) == 0)
      return c;
  }
  return nullptr;
}
