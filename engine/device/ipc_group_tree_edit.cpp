// Removal, detaching and searches of group tree nodes, and the names and
// keys of groups made on this side.
#include <stdio.h>
#include <string.h>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_group_tree.h"
#include "platform/plat_clock.h"

namespace {

// Takes children out of a group node, looks nodes up by id, name or equality, and makes keys and
// default names for new groups. RemoveChild, RemoveDevice and FindChild first pull the child from
// the list and then call UncountDevice, which asks ContainsDevice what is left; RemoveChildAt and
// TakeGroup do not go through that counting. Id and name texts are compared exactly, case
// included. MakeDefaultGroupName tries its candidates through FindGroupByName.
bool IsDeviceWithId(const IPCGroupTreeNode* node, const char* deviceId) {
  return node != nullptr && node->IsDeviceNode() && node->GetDeviceInfo() != nullptr &&
         strcmp(node->GetDeviceInfo()->deviceId, deviceId) == 0;
}

}  // namespace

// The child must already be out of the list, or ContainsDevice would find the child itself and the
// distinct count would never drop. With one device on channels 1 and 2 the counts are 2 nodes and
// 1 distinct; taking channel 1 gives 1 and 1, taking channel 2 then gives 0 and 0.
void IPCGroupTreeNode::UncountDevice(const IPCGroupTreeNode* child) {
  if (groupInfo == nullptr || child == nullptr || !child->IsDeviceNode() || child->deviceInfo == nullptr) return;
  groupInfo->deviceNodes--;
  if (ContainsDevice(child->deviceInfo->deviceId) == 0) groupInfo->distinctDevices--;
}

int32_t IPCGroupTreeNode::RemoveChildAt(int32_t n) { return children.RemoveAt(n) == 0 ? 0 : -1; }

int32_t IPCGroupTreeNode::RemoveChild(const IPCGroupTreeNode* node, bool recursive) {
  if (node == nullptr) return 0;
  int32_t removed = 0;
  for (int32_t i = 0; i < children.Count();) {
    IPCGroupTreeNode* c = children.Get(i);
    // The index advances only past a child that stays, because after a removal the next child sits
    // at the same index.
    if (!c->Equals(node)) {
      i++;
      continue;
    }
    // Taken out before it is counted, so the distinct count sees only the
    // children that remain.
    children.TakeAt(i);
    UncountDevice(c);
    delete c;
    removed++;
  }
  // Descends only into the groups that survived the pass above. A removed group adds 1 to the
  // result, whatever it held below it.
  if (recursive) {
    for (int32_t i = 0; i < children.Count(); i++) {
      IPCGroupTreeNode* c = children.Get(i);
      if (c->IsGroupNode()) removed += c->RemoveChild(node, true);
    }
  }
  return removed;
}

int32_t IPCGroupTreeNode::RemoveDevice(const char* deviceId, bool recursive) {
  if (deviceId == nullptr) return 0;
  int32_t removed = 0;
  // Going backwards keeps the indexes still to be visited valid after a child is taken out.
  for (int32_t i = children.Count() - 1; i >= 0; i--) {
    IPCGroupTreeNode* c = children.Get(i);
    if (IsDeviceWithId(c, deviceId)) {
      children.TakeAt(i);
      UncountDevice(c);
      delete c;
      removed++;
    } else if (recursive && c->IsGroupNode()) {
      removed += c->RemoveDevice(deviceId, true);
    }
  }
  return removed;
}

IPCGroupTreeNode* IPCGroupTreeNode::FindChild(const IPCGroupTreeNode* node) {
  for (int32_t i = 0; i < children.Count(); i++) {
    if (!children.Get(i)->Equals(node)) continue;
    IPCGroupTreeNode* c = children.TakeAt(i);
    UncountDevice(c);
    return c;
  }
  return nullptr;
}

IPCGroupTreeNode* IPCGroupTreeNode::TakeGroup(const char* groupId) {
  if (groupId == nullptr) return nullptr;
  for (int32_t i = 0; i < children.Count(); i++) {
    IPCGroupTreeNode* c = children.Get(i);
    // A group without info has the id text "", so an empty groupId matches it.
    if (c->IsGroupNode() && strcmp(c->GroupId(), groupId) == 0) return children.TakeAt(i);
  }
  return nullptr;
}

IPCGroupTreeNode* IPCGroupTreeNode::FindGroupByName(const char* name) const {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < children.Count(); i++) {
    IPCGroupTreeNode* c = children.Get(i);
    if (c->IsGroupNode() && c->groupInfo != nullptr && strcmp(c->groupInfo->name, name) == 0) return c;
  }
  return nullptr;
}

int32_t IPCGroupTreeNode::ContainsDevice(const char* deviceId) const {
  if (deviceId == nullptr) return 0;
  for (int32_t i = 0; i < children.Count(); i++)
    if (IsDeviceWithId(children.Get(i), deviceId)) return 1;
  return 0;
}

int32_t IPCGroupTreeNode::HasFlaggedGroup() const {
  for (int32_t i = 0; i < children.Count(); i++) {
    const IPCGroupTreeNode* c = children.Get(i);
    if (c->IsGroupNode() && c->groupInfo != nullptr && c->groupInfo->flag != 0) return 1;
  }
  return 0;
}

IPCGroupTreeNode* FindGroupInTree(IPCGroupTreeNode* const* root, const char* groupId) {
  if (root == nullptr || *root == nullptr || groupId == nullptr) return nullptr;
  IPCGroupTreeNode* node = *root;
  if (node->IsGroupNode() && strcmp(node->GroupId(), groupId) == 0) return node;
  return node->FindGroup(groupId, true);
}

void DeleteGroupTree(IPCGroupTreeNode** pointer) {
  if (pointer == nullptr) return;
  // Deleting a null pointer does nothing, so an already emptied pointer may be passed again.
  delete *pointer;
  *pointer = nullptr;
}

int32_t MakeGroupKey(char* out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  long long seconds = static_cast<long long>(PlatClockWallMs() / 1000);
  long long ticks = static_cast<long long>(PlatClockMonotonicMs());
  int n = snprintf(out, size, "%lld:%lld", seconds, ticks);
  // snprintf returns the full length without the terminator, so a result equal to size was already
  // cut. "1700000000:5000" has 15 characters and needs a size of at least 16.
  return n >= 0 && static_cast<size_t>(n) < size ? 0 : -1;
}

int32_t MakeDefaultGroupName(const IPCGroupTreeNode* root, const char* baseText, char* out) {
  if (root == nullptr || baseText == nullptr || out == nullptr) return -1;
  for (int32_t n = 1; n < 100000; n++) {
    char number[16];
    int numberLength = snprintf(number, sizeof(number), " %d", static_cast<int>(n));
    // The base is cut, never the number: a cut number would give the same
    // name for every n.
    size_t room = IPC_GROUP_DEFAULT_NAME_SIZE - 1 - static_cast<size_t>(numberLength);
    // For n = 12 the number text " 12" takes 3 bytes, which leaves 33 - 1 - 3 = 29 bytes for the
    // base; for n = 1 it is 30.
    size_t baseLength = UtilTextFitLength(baseText, room);
    memcpy(out, baseText, baseLength);
    // The extra byte copies the number's terminator, which ends the joined name.
    memcpy(out + baseLength, number, static_cast<size_t>(numberLength) + 1);
    if (root->FindGroupByName(out) == nullptr) return 0;
  }
  out[0] = '\0';
  return -1;
}
