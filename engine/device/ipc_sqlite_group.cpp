// Device group trees in IPCDEVICEGROUP: one row per node below the root,
// children in IDOrder. Every row and query names the empty user.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"

namespace {

// These texts are stored in the rows and tell the two kinds apart: a group row has kGroupDeviceId
// as its DeviceID, a device row has kDeviceGroupId as its GroupID. Changing one would make rows
// already saved unrecognisable.
const char kGroupDeviceId[] = "Default_Device_ID_For_Group";
const char kDeviceGroupId[] = "Default_Group_ID_For_Device";
const char kDeviceGroupName[] = "Default_Group_Name_For_Device";

int32_t ReadColumnNames(void* ctx, const IPCSqliteRow& row) {
  const char* name = row.Get("name");
  if (name != nullptr && strcmp(name, "User") == 0) *static_cast<bool*>(ctx) = true;
  return 0;
}

}  // namespace

// Before layout 12 the table has no User column; the upgrade's device-order
// merge writes such a table too.
bool IPCSqlite::GroupTableHasUser() {
  bool has = false;
  Lock();
  Query("PRAGMA table_info(IPCDEVICEGROUP)", {}, ReadColumnNames, &has);
  Unlock();
  return has;
}

// Turns one row into a child of the node passed as context. Only a GroupID equal to kDeviceGroupId
// makes a device; anything else, NULL included, becomes a group. Rows arrive in IDOrder, so
// appending keeps the stored order.
int32_t IPCSqlite::ReadGroupRow(void* ctx, const IPCSqliteRow& row) {
  IPCGroupTreeNode* parent = static_cast<IPCGroupTreeNode*>(ctx);
  const char* groupId = row.Get("GroupID");
  IPCGroupTreeNode* node;
  if (groupId == nullptr || strcmp(groupId, kDeviceGroupId) != 0) {
    IPCGroupInfo* info = new IPCGroupInfo();
    info->Set(groupId, row.Get("GroupName"), 0, 0, 0);
    node = IPCGroupTreeNode::InitGroupNode(info);
  } else {
    IPCGroupDeviceInfo* info = new IPCGroupDeviceInfo();
    DEVICE_COPY_TEXT(info->deviceId, row.Get("DeviceID"));
    const char* channel = row.Get("ChannelID");
    info->channel = channel != nullptr ? static_cast<int32_t>(strtol(channel, nullptr, 10)) : 0;
    node = IPCGroupTreeNode::InitDeviceNode(info);
  }
  // The parent owns the node only if the append succeeded.
  if (parent->AppendChild(node) != 0) delete node;
  return 0;
}

// Collects just the ids of subgroups. Device rows have nothing below them and go with their
// parent's DELETE.
int32_t IPCSqlite::ReadGroupRowForDelete(void* ctx, const IPCSqliteRow& row) {
  const char* groupId = row.Get("GroupID");
  if (groupId != nullptr && strcmp(groupId, kDeviceGroupId) != 0)
    static_cast<std::vector<std::string>*>(ctx)->push_back(groupId);
  return 0;
}

int32_t IPCSqlite::LoadGroupChildren(IPCGroupTreeNode* node, int32_t listType) {
  // A device is a leaf and counts as success, which is what ends the recursion.
  if (node == nullptr || !node->IsGroupNode()) return 0;
  int32_t first = node->ChildCount();
  Lock();
  int32_t failed = Query(
      "SELECT * FROM IPCDEVICEGROUP WHERE ListType = ?1 AND ParentGroupID = ?2 AND User = ?3 ORDER BY IDOrder ASC",
      {IPCSqliteArg::Int(listType), IPCSqliteArg::Text(node->GroupId()), IPCSqliteArg::Text("")}, ReadGroupRow,
      node);
  // The lock covers the query only and is released before the recursion, where each call takes it
  // again for itself.
  Unlock();
  // Only the children this load added: a node filled before keeps its own.
  for (int32_t i = first; i < node->ChildCount(); i++)
    if (LoadGroupChildren(node->ChildAt(i), listType) != 0) failed = -1;
  return failed != 0 ? -1 : 0;
}

int32_t IPCSqlite::LoadGroupTree(IPCGroupTreeNode* root, int32_t listType) {
  if (!IsOpen()) return -1;
  return LoadGroupChildren(root, listType);
}

// Deletes everything below parentId, but not the row of parentId itself. For a root holding G1,
// which holds G2, the order is: rows under G2, rows under G1, rows under the root. The subgroup
// ids must be read first, since after the DELETE nothing would lead to the deeper rows. withUser
// is false for a table that has no User column, where naming it would make the SQL fail.
int32_t IPCSqlite::DeleteGroupRows(const char* parentId, int32_t listType, bool withUser) {
  std::vector<std::string> groups;
  int32_t failed;
  if (withUser) {
    failed = Query("SELECT * FROM IPCDEVICEGROUP WHERE ListType = ?1 AND ParentGroupID = ?2 AND User = ?3 ORDER BY "
                   "IDOrder ASC",
                   {IPCSqliteArg::Int(listType), IPCSqliteArg::Text(parentId), IPCSqliteArg::Text("")},
                   ReadGroupRowForDelete, &groups);
  } else {
    failed = Query("SELECT * FROM IPCDEVICEGROUP WHERE ListType = ?1 AND ParentGroupID = ?2 ORDER BY IDOrder ASC",
                   {IPCSqliteArg::Int(listType), IPCSqliteArg::Text(parentId)}, ReadGroupRowForDelete, &groups);
  }
  for (const std::string& g : groups) failed |= DeleteGroupRows(g.c_str(), listType, withUser);
  if (withUser)
    failed |= Exec("DELETE FROM IPCDEVICEGROUP WHERE ListType = ?1 AND ParentGroupID = ?2 AND User = ?3",
                   {IPCSqliteArg::Int(listType), IPCSqliteArg::Text(parentId), IPCSqliteArg::Text("")});
  else
    failed |= Exec("DELETE FROM IPCDEVICEGROUP WHERE ListType = ?1 AND ParentGroupID = ?2",
                   {IPCSqliteArg::Int(listType), IPCSqliteArg::Text(parentId)});
  return failed;
}

int32_t IPCSqlite::DeleteGroupChildren(const char* parentId, int32_t listType) {
  if (parentId == nullptr) return -1;
  return DeleteGroupRows(parentId, listType, true);
}

// Writes one row per child, then goes down into each child; the node itself gets no row, matching
// a load that starts from its id. Both SQL texts share their first seven parameters, so the
// argument order below holds for either.
int32_t IPCSqlite::InsertGroupRows(IPCGroupTreeNode* node, int32_t listType, bool withUser) {
  if (node == nullptr || !node->IsGroupNode()) return 0;
  const char* sql = withUser ? "INSERT OR REPLACE INTO IPCDEVICEGROUP (ListType, DeviceID, ChannelID, GroupID, "
                               "ParentGroupID, GroupName, IDOrder, User) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                             : "INSERT OR REPLACE INTO IPCDEVICEGROUP (ListType, DeviceID, ChannelID, GroupID, "
                               "ParentGroupID, GroupName, IDOrder) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
  int32_t failed = 0;
  {
    // The block ends this statement before the recursion starts, so a deep tree does not keep one
    // in use for every level.
    IPCSqliteStatement insert(this, sql);
    for (int32_t i = 0; i < node->ChildCount(); i++) {
      IPCGroupTreeNode* child = node->ChildAt(i);
      std::vector<IPCSqliteArg> args;
      args.push_back(IPCSqliteArg::Int(listType));
      if (child->IsGroupNode()) {
        const IPCGroupInfo* g = child->GetGroupInfo();
        args.push_back(IPCSqliteArg::Text(kGroupDeviceId));
        // Channel -1 is part of how a group row is identified: RenameGroup looks for it together
        // with kGroupDeviceId.
        args.push_back(IPCSqliteArg::Int(-1));
        args.push_back(IPCSqliteArg::Text(child->GroupId()));
        args.push_back(IPCSqliteArg::Text(node->GroupId()));
        args.push_back(IPCSqliteArg::Text(g != nullptr ? g->name : ""));
      } else {
        const IPCGroupDeviceInfo* d = child->GetDeviceInfo();
        args.push_back(IPCSqliteArg::Text(d != nullptr ? d->deviceId : ""));
        args.push_back(IPCSqliteArg::Int(d != nullptr ? d->channel : 0));
        args.push_back(IPCSqliteArg::Text(kDeviceGroupId));
        args.push_back(IPCSqliteArg::Text(node->GroupId()));
        args.push_back(IPCSqliteArg::Text(kDeviceGroupName));
      }
      // The position among the children becomes IDOrder, which the load sorts by, so the order in
      // memory is the order that comes back.
      args.push_back(IPCSqliteArg::Int(i));
      if (withUser) args.push_back(IPCSqliteArg::Text(""));
      failed |= insert.Run(args);
    }
  }
  for (int32_t i = 0; i < node->ChildCount(); i++) failed |= InsertGroupRows(node->ChildAt(i), listType, withUser);
  return failed;
}

int32_t IPCSqlite::InsertGroupChildren(IPCGroupTreeNode* node, int32_t listType) {
  return InsertGroupRows(node, listType, true);
}

int32_t IPCSqlite::SaveGroupTree(IPCGroupTreeNode* root, int32_t listType, int32_t merge) {
  if (root == nullptr) return -1;
  // Merging must come before the delete, because it reads the stored order from the very rows that
  // are about to be replaced.
  if (merge != 0) MergeGroupTree(root, nullptr, listType);
  return Transaction([&] {
    int32_t failed = 0;
    // Without this delete, children taken out of the tree would stay in the table, as INSERT OR
    // REPLACE only touches rows it writes.
    if (root->IsGroupNode()) failed |= DeleteGroupChildren(root->GroupId(), listType);
    // The single | runs the insert even if the delete failed, and the joined result reports either
    // failure.
    return failed | InsertGroupChildren(root, listType);
  });
}

int32_t IPCSqlite::RenameGroup(IPCGroupTreeNode* node, int32_t listType) {
  if (node == nullptr || !node->IsGroupNode()) return 0;
  const IPCGroupInfo* g = node->GetGroupInfo();
  return Transaction([&] {
    return Exec("UPDATE IPCDEVICEGROUP SET GroupName = ?1 WHERE ListType = ?2 AND DeviceID = ?3 AND ChannelID = ?4 "
                "AND GroupID = ?5 AND User = ?6",
                {IPCSqliteArg::Text(g != nullptr ? g->name : ""), IPCSqliteArg::Int(listType),
                 IPCSqliteArg::Text(kGroupDeviceId), IPCSqliteArg::Int(-1), IPCSqliteArg::Text(node->GroupId()),
                 IPCSqliteArg::Text("")});
  });
}

// Puts the children that the database knows at the back of the node's
// children, in the stored order; the others keep their order in front.
int32_t IPCSqlite::MergeGroupTree(IPCGroupTreeNode* node, IPCGroupTreeNode* stored, int32_t listType) {
  if (node == nullptr || !node->IsGroupNode()) return -1;
  // Called from outside without a stored tree: a temporary node with the same group id is filled
  // from the database, compared against and then deleted.
  if (stored == nullptr) {
    IPCGroupInfo* info = new IPCGroupInfo();
    info->Clear();
    if (node->GetGroupInfo() != nullptr) info->Assign(*node->GetGroupInfo());
    IPCGroupTreeNode* loaded = IPCGroupTreeNode::InitGroupNode(info);
    int32_t rc = LoadGroupChildren(loaded, listType) != 0 ? -1 : MergeGroupTree(node, loaded, listType);
    delete loaded;
    return rc;
  }
  // Nothing is stored under the root id, so there is no order to apply at this level; each child
  // is compared with its own stored rows instead.
  if (stored->IsGroupNode() && stored->ChildCount() == 0 && strcmp(stored->GroupId(), IPC_ROOT_GROUP_ID) == 0) {
    int32_t rc = 0;
    for (int32_t i = 0; i < node->ChildCount(); i++) rc |= MergeGroupTree(node->ChildAt(i), nullptr, listType);
    return rc;
  }
  int32_t rc = 0;
  int32_t a = node->ChildCount() - 1;
  // Both sides are walked from the back, with a as the next place to fill. For children A, B, C, D
  // and stored C, A: A moves to place 3, then C to place 2, giving B, D, C, A. A stored child no
  // longer in the node is skipped without using up a place.
  for (int32_t i = stored->ChildCount() - 1; i >= 0; i--) {
    IPCGroupTreeNode* q = stored->ChildAt(i);
    IPCGroupTreeNode* found = node->FindChildNode(q);
    if (found == nullptr) continue;
    node->MoveChild(found, a--);
    // The stored subtree is already loaded under q, so this step needs no further query.
    if (found->IsGroupNode()) rc |= MergeGroupTree(found, q, listType);
  }
  return rc;
}
