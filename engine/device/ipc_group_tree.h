// Device group trees: IPCGroupTreeNode with its group record IPCGroupInfo and
// device record IPCGroupDeviceInfo.
//
// A node is either a group (kind 1, owns an IPCGroupInfo) or a device (kind
// 0, owns an IPCGroupDeviceInfo), and owns its ordered children. A root is a
// group node without parent. A group node counts its device children and
// the distinct device id texts among them as children are inserted.
#pragma once
#include <stdint.h>

#include "vms-libs/util/qzarraylist.h"

#define IPC_GROUP_ID_SIZE 65
#define IPC_GROUP_NAME_SIZE 35
#define IPC_ROOT_GROUP_ID "Root_Group_ID"
#define IPC_ROOT_GROUP_NAME "Root_Group"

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

  // Free the old info, take the new one and become that kind.
  void SetGroupInfo(IPCGroupInfo* info);
  void SetDeviceInfo(IPCGroupDeviceInfo* info);

  // A device child is counted first; the child's parent becomes this node;
  // then it is added (a pointer already present is not added twice) and
  // moved to the index. 0, or -1 for a null child or a failed append (the
  // child stays the caller's then).
  int32_t InsertChild(int32_t index, IPCGroupTreeNode* child);
  int32_t AppendChild(IPCGroupTreeNode* child) { return InsertChild(children.Count(), child); }
  int32_t ChildCount() const { return children.Count(); }
  IPCGroupTreeNode* ChildAt(int32_t n) const { return children.Get(n); }
  void ClearChildren();
  // The first direct child equal to the node (not detached), else null.
  IPCGroupTreeNode* FindChildNode(const IPCGroupTreeNode* node) const;
  // Moves the first child equal to node to the index (past the end: to the
  // end); nothing when none is equal. 0.
  int32_t MoveChild(const IPCGroupTreeNode* node, int32_t index);
  IPCGroupTreeNode* FindGroup(const char* groupId, bool recursive) const;
  IPCGroupTreeNode* FindDeviceChild(const char* deviceId, int32_t channel) const;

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
};
