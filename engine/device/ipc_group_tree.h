// Device group trees: IPCGroupTreeNode with its group record IPCGroupInfo and
// device record IPCGroupDeviceInfo.
//
// A node is either a group (kind 1, owns an IPCGroupInfo) or a device (kind
// 0, owns an IPCGroupDeviceInfo), and owns its ordered children. A root is a
// group node without parent. A group node counts its device children and
// the distinct device id texts among them as children are inserted and
// removed (operations that only detach or reorder say what they count).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "vms-libs/util/qzarraylist.h"

#define IPC_GROUP_ID_SIZE 65
#define IPC_GROUP_NAME_SIZE 35
#define IPC_ROOT_GROUP_ID "Root_Group_ID"
#define IPC_ROOT_GROUP_NAME "Root_Group"
#define IPC_DEFAULT_GROUP_ID "-1"  // the cloud tree's default group
#define IPC_GROUP_DEFAULT_NAME_SIZE 33
#define IPC_GROUP_ALL_CHANNELS (-2)  // a stored device row for every channel

struct IPCGroupInfo {
  char id[IPC_GROUP_ID_SIZE];
  char name[IPC_GROUP_NAME_SIZE];
  int32_t mode;
  int32_t distinctDevices;
  int32_t deviceNodes;
  int32_t flag;
  int32_t extra[2];

  void Clear();
  void Reset() { Clear(); }
  // Copies id, name, mode, flag and the two further words; not the counts.
  void Assign(const IPCGroupInfo& other);
  // Texts are cut to their fields; the flag and further words are cleared.
  void Set(const char* groupId, const char* groupName, int32_t distinct, int32_t nodes, int32_t groupMode);
  // Id, name and mode of a cloud group-list entry (deviceGroupId,
  // deviceGroupName, activeMode); the two further words are cleared, the
  // counts and the flag stay.
  void FromCloudGroup(const char* groupId, const char* groupName, int32_t activeMode);
};

// The record of a device node (96 bytes): the device id text, the channel
// (-2 in stored rows stands for every channel) and six group values.
struct IPCGroupDeviceInfo {
  char deviceId[IPC_GROUP_ID_SIZE];
  int32_t channel;
  int32_t groupValues[6];
};
static_assert(sizeof(IPCGroupDeviceInfo) == 96, "device node record");

enum IPCGroupNodeKind { IPC_GROUP_NODE_DEVICE = 0, IPC_GROUP_NODE_GROUP = 1 };

class IPCGroupTreeNode {
 public:
  IPCGroupTreeNode();
  // A copy of the node's own record and kind (a group copy starts with both
  // counts 0), with the same parent and no children.
  IPCGroupTreeNode(const IPCGroupTreeNode& other);
  IPCGroupTreeNode& operator=(const IPCGroupTreeNode&) = delete;
  ~IPCGroupTreeNode();

  // New root: group "Root_Group_ID", name "Root_Group", mode 1.
  static IPCGroupTreeNode* CreateRoot(IPCGroupTreeNode** out);
  static IPCGroupTreeNode* InitEmptyGroupNode();
  // Take ownership of the info (null info: an empty node of that kind).
  static IPCGroupTreeNode* InitGroupNode(IPCGroupInfo* info);
  static IPCGroupTreeNode* InitDeviceNode(IPCGroupDeviceInfo* info);
  // A group node whose new info holds only the id (cut to its field).
  static IPCGroupTreeNode* InitGroupNodeFromText(const char* groupId);

  // Free the old info, take the new one and become that kind.
  void SetGroupInfo(IPCGroupInfo* info);
  void SetDeviceInfo(IPCGroupDeviceInfo* info);
  // SetGroupInfo with a new copy of info (counts 0); null: no info.
  void SetGroupInfoCopy(const IPCGroupInfo* info);

  // A device child is counted first; the child's parent becomes this node;
  // then it is added (a pointer already present is not added twice) and
  // moved to the index. 0, or -1 for a null child or a failed append (the
  // child stays the caller's then).
  int32_t InsertChild(int32_t index, IPCGroupTreeNode* child);
  int32_t AppendChild(IPCGroupTreeNode* child) { return InsertChild(children.Count(), child); }
  // Appends a copy of other (its own record, no children), counted as
  // InsertChild counts. 0, or -1 for null.
  int32_t AppendCopy(const IPCGroupTreeNode* other);
  // Appends a new device node for the device id (cut to its field) and
  // channel, with the six group values when given (else 0). 0, or -1
  // when the node could not be made or appended (nothing is left then).
  int32_t AppendDeviceNode(const char* deviceId, int32_t channel, const int32_t* groupValues);
  int32_t ChildCount() const { return children.Count(); }
  IPCGroupTreeNode* ChildAt(int32_t n) const { return children.Get(n); }
  void ClearChildren();

  // ---- Removal (ipc_group_tree_edit.cpp) ----
  // Destroys child n, order kept; the counts stay (the caller keeps them).
  // 0, or -1 when n is out of range.
  int32_t RemoveChildAt(int32_t n);
  // Destroys every child equal to node, then (recursive) does the same in
  // every remaining group child. Removed device children are uncounted.
  // The number of nodes removed.
  int32_t RemoveChild(const IPCGroupTreeNode* node, bool recursive);
  // Destroys every device child with the id text (any channel), from the
  // last child to the first, uncounted; recursive: in group children too.
  // The number of nodes removed.
  int32_t RemoveDevice(const char* deviceId, bool recursive);
  // Detaches the first child equal to node (a device child is uncounted);
  // the caller owns it. Null when none.
  IPCGroupTreeNode* FindChild(const IPCGroupTreeNode* node);
  // Detaches the first group child with the id, counts unchanged; null
  // when none.
  IPCGroupTreeNode* TakeGroup(const char* groupId);
  // The first direct child equal to the node (not detached), else null.
  IPCGroupTreeNode* FindChildNode(const IPCGroupTreeNode* node) const;
  // Moves the first child equal to node to the index (past the end: to the
  // end); nothing when none is equal. 0.
  int32_t MoveChild(const IPCGroupTreeNode* node, int32_t index);
  IPCGroupTreeNode* FindGroup(const char* groupId, bool recursive) const;
  IPCGroupTreeNode* FindDeviceChild(const char* deviceId, int32_t channel) const;
  // A direct group child with the name, else null.
  IPCGroupTreeNode* FindGroupByName(const char* name) const;
  // 1 when a direct device child has the id text, else 0.
  int32_t ContainsDevice(const char* deviceId) const;
  // 1 when a direct group child has a non-zero flag, else 0.
  int32_t HasFlaggedGroup() const;

  // Both groups with equal ids, or both devices with equal id texts and
  // channels; a null node equals nothing.
  bool Equals(const IPCGroupTreeNode* other) const;
  bool IsGroupNode() const { return kind == IPC_GROUP_NODE_GROUP; }
  bool IsDeviceNode() const { return kind == IPC_GROUP_NODE_DEVICE; }

  IPCGroupInfo* GetGroupInfo() const { return groupInfo; }
  IPCGroupDeviceInfo* GetDeviceInfo() const { return deviceInfo; }
  IPCGroupTreeNode* GetParent() const { return parent; }
  // The group id text, "" for a device node or a group without info.
  const char* GroupId() const;

 private:
  IPCGroupDeviceInfo* deviceInfo;
  IPCGroupInfo* groupInfo;
  IPCGroupTreeNode* parent;
  int32_t kind;
  QZArrayList<IPCGroupTreeNode> children;

  // Counts a device child that leaves this node.
  void UncountDevice(const IPCGroupTreeNode* child);
};

// The root itself when its id matches, else the first group below it with
// the id, depth first in child order. Null for a null root or id.
IPCGroupTreeNode* FindGroupInTree(IPCGroupTreeNode* const* root, const char* groupId);
// Destroys the node the pointer refers to and empties the pointer.
void DeleteGroupTree(IPCGroupTreeNode** pointer);
// "%lld:%lld" of the wall-clock seconds and the monotonic milliseconds,
// a key for a group made on this side. 0, or -1 when it does not fit.
int32_t MakeGroupKey(char* out, size_t size);
// "<base> <n>" with the first n = 1, 2, ... that no group child of root is
// named, into out (IPC_GROUP_DEFAULT_NAME_SIZE bytes). The base text (the
// translated "PREVIEW_GROUP" text, given by the caller, which owns the
// translations) is cut on a character boundary so that the number always
// fits. 0, or -1 for null arguments or when no free number below 100000
// exists.
int32_t MakeDefaultGroupName(const IPCGroupTreeNode* root, const char* baseText, char* out);
