// TreeGroup trees in dev.db: the rows a tree is written as, load, save over a
// stored tree, merge into the stored order, and rename.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace {

using dbkit::OpenDb;
using dbkit::RawDb;

// Builds group trees in memory, sends them through IPCSqlite and compares the outcome as a short
// text. Nodes come from two small helpers, and a node given to AppendChild belongs to its parent
// from then on, so the tests keep only roots and unattached nodes in unique_ptr. Trees are stored
// per list type; a save replaces the stored tree of its type, and with a last argument of 1 it
// first merges the new tree with the stored order. The last test works on nodes alone, without a
// database.
IPCGroupTreeNode* TreeGroup(const char* id, const char* name) {
  IPCGroupInfo* info = new IPCGroupInfo();
  info->Set(id, name, 0, 0, 0);
  return IPCGroupTreeNode::InitGroupNode(info);
}

// The record is zeroed before the id and channel are set, so its other fields have known contents
// when it is stored or compared.
IPCGroupTreeNode* Device(const char* id, int32_t channel) {
  IPCGroupDeviceInfo* info = new IPCGroupDeviceInfo();
  memset(info, 0, sizeof(*info));
  DEVICE_COPY_TEXT(info->deviceId, id);
  info->channel = channel;
  return IPCGroupTreeNode::InitDeviceNode(info);
}

// Writes the children of a node in order, separated by blanks, and calls itself for groups. A
// group appears as id[children] and a device as id:channel, so a group G1 holding D1 on channel 0,
// followed by D3 on channel -1, reads "G1[D1:0] D3:-1". The node passed in is not named itself,
// and a group without children ends in "[]".
std::string Shape(const IPCGroupTreeNode* node) {
  std::string s;
  for (int32_t i = 0; i < node->ChildCount(); i++) {
    const IPCGroupTreeNode* c = node->ChildAt(i);
    if (!s.empty()) s += " ";
    if (c->IsGroupNode()) {
      s += std::string(c->GroupId()) + "[" + Shape(c) + "]";
    } else {
      s += std::string(c->GetDeviceInfo()->deviceId) + ":" + std::to_string(c->GetDeviceInfo()->channel);
    }
  }
  return s;
}

TEST(IPCSqliteGroupTest, TreeIsWrittenAsRowsAndLoadsBack) {
  OpenDb db;
  std::unique_ptr<IPCGroupTreeNode> root(IPCGroupTreeNode::CreateRoot(nullptr));
  IPCGroupTreeNode* g1 = TreeGroup("G1", "Yard's");
  g1->AppendChild(Device("D1", 0));
  g1->AppendChild(Device("D2", 1));
  g1->AppendChild(Device("D1", 2));
  root->AppendChild(g1);
  root->AppendChild(Device("D3", -1));
  EXPECT_EQ(3, g1->GetGroupInfo()->deviceNodes);
  // D1 was appended twice, with channels 0 and 2, so three device nodes come from two distinct
  // devices.
  EXPECT_EQ(2, g1->GetGroupInfo()->distinctDevices);
  ASSERT_EQ(0, db.sql.SaveGroupTree(root.get(), 1, 0));

  // "Root_Group_ID" sorts after "G1", so the descending order puts the root's two children first
  // and the three devices of G1 after them.
  auto rows = RawDb(db.path).Rows(
      "SELECT DeviceID, ChannelID, GroupID, ParentGroupID, GroupName, IDOrder, User FROM IPCDEVICEGROUP WHERE "
      "ListType = 1 ORDER BY ParentGroupID DESC, IDOrder");
  // The root gets no row of its own: one row for G1, one for D3 and three for the devices in G1.
  ASSERT_EQ(5u, rows.size());
  // Groups and devices share one table, and a row fills the columns of the other kind with fixed
  // placeholder texts. A group carries a default device id, a device a default group id and name.
  EXPECT_EQ((std::vector<std::string>{"Default_Device_ID_For_Group", "-1", "G1", "Root_Group_ID", "Yard's", "0", ""}),
            rows[0]);
  EXPECT_EQ((std::vector<std::string>{"D3", "-1", "Default_Group_ID_For_Device", "Root_Group_ID",
                                      "Default_Group_Name_For_Device", "1", ""}),
            rows[1]);
  EXPECT_EQ("D1", rows[2][0]);
  EXPECT_EQ("G1", rows[2][3]);
  // IDOrder counts from 0 within each parent, so D2, the second child of G1, has 1 although D3 has
  // 1 under the root as well.
  EXPECT_EQ("1", rows[3][5]);

  std::unique_ptr<IPCGroupTreeNode> loaded(IPCGroupTreeNode::CreateRoot(nullptr));
  ASSERT_EQ(0, db.sql.LoadGroupTree(loaded.get(), 1));
  EXPECT_EQ("G1[D1:0 D2:1 D1:2] D3:-1", Shape(loaded.get()));
  EXPECT_STREQ("Yard's", loaded->ChildAt(0)->GetGroupInfo()->name);
  EXPECT_EQ(2, loaded->ChildAt(0)->GetGroupInfo()->distinctDevices);
  // The other list type holds nothing.
  std::unique_ptr<IPCGroupTreeNode> other(IPCGroupTreeNode::CreateRoot(nullptr));
  ASSERT_EQ(0, db.sql.LoadGroupTree(other.get(), 0));
  EXPECT_EQ(0, other->ChildCount());

  // Saving a smaller tree replaces the stored subtree, grandchildren too.
  std::unique_ptr<IPCGroupTreeNode> smaller(IPCGroupTreeNode::CreateRoot(nullptr));
  smaller->AppendChild(Device("D9", 0));
  // The five rows of the first tree must shrink to one; devices left behind under G1 would have a
  // parent that no longer exists.
  ASSERT_EQ(0, db.sql.SaveGroupTree(smaller.get(), 1, 0));
  EXPECT_EQ("1", RawDb(db.path).One("SELECT COUNT(*) FROM IPCDEVICEGROUP"));
}

TEST(IPCSqliteGroupTest, MergePutsStoredChildrenLastInStoredOrder) {
  OpenDb db;
  std::unique_ptr<IPCGroupTreeNode> stored(IPCGroupTreeNode::CreateRoot(nullptr));
  stored->AppendChild(TreeGroup("C", "c"));
  stored->AppendChild(TreeGroup("A", "a"));
  ASSERT_EQ(0, db.sql.SaveGroupTree(stored.get(), 0, 0));

  std::unique_ptr<IPCGroupTreeNode> live(IPCGroupTreeNode::CreateRoot(nullptr));
  for (const char* id : {"A", "B", "C", "D"}) live->AppendChild(TreeGroup(id, id));
  EXPECT_EQ(0, db.sql.MergeGroupTree(live.get(), nullptr, 0));
  // B and D are not stored, so they come first in their live order; C and A follow in the order
  // they were stored, not the live one.
  EXPECT_EQ("B[] D[] C[] A[]", Shape(live.get()));

  // Nothing stored under the root: the children are merged one by one.
  OpenDb empty;
  std::unique_ptr<IPCGroupTreeNode> fresh(IPCGroupTreeNode::CreateRoot(nullptr));
  fresh->AppendChild(TreeGroup("X", "x"));
  EXPECT_EQ(0, empty.sql.MergeGroupTree(fresh.get(), nullptr, 0));
  fresh->AppendChild(Device("dev", 0));
  EXPECT_EQ(-1, empty.sql.MergeGroupTree(fresh.get(), nullptr, 0));  // a device child cannot be merged
  EXPECT_EQ(-1, empty.sql.MergeGroupTree(nullptr, nullptr, 0));
  // A save with merge stores the merged order.
  std::unique_ptr<IPCGroupTreeNode> again(IPCGroupTreeNode::CreateRoot(nullptr));
  for (const char* id : {"A", "E", "C"}) again->AppendChild(TreeGroup(id, id));
  ASSERT_EQ(0, db.sql.SaveGroupTree(again.get(), 0, 1));
  // The merge reorders the caller's tree too. The stored order is still C, A, because the merge
  // calls above did not save, so E as the new child goes to the front.
  EXPECT_EQ("E[] C[] A[]", Shape(again.get()));
}

TEST(IPCSqliteGroupTest, RenameTouchesOnlyTheGroupRow) {
  OpenDb db;
  std::unique_ptr<IPCGroupTreeNode> root(IPCGroupTreeNode::CreateRoot(nullptr));
  IPCGroupTreeNode* g = TreeGroup("G", "old");
  g->AppendChild(Device("D", 0));
  root->AppendChild(g);
  ASSERT_EQ(0, db.sql.SaveGroupTree(root.get(), 0, 0));
  // The quote and the SQL text in this name must end up in the column as plain characters, and the
  // IPCDEVICE table must still exist afterwards.
  g->GetGroupInfo()->Set("G", "new'; DROP TABLE IPCDEVICE; --", 0, 0, 0);
  ASSERT_EQ(0, db.sql.RenameGroup(g, 0));
  RawDb raw(db.path);
  EXPECT_EQ("new'; DROP TABLE IPCDEVICE; --", raw.One("SELECT GroupName FROM IPCDEVICEGROUP WHERE GroupID = 'G'"));
  EXPECT_TRUE(raw.HasTable("IPCDEVICE"));
  EXPECT_EQ("Default_Group_Name_For_Device",
            raw.One("SELECT GroupName FROM IPCDEVICEGROUP WHERE DeviceID = 'D'"));
  std::unique_ptr<IPCGroupTreeNode> unknown(TreeGroup("nowhere", "n"));
  // Renaming a group without a stored row, or a device node, returns 0 and adds nothing: the count
  // below stays at the two rows of G and D.
  EXPECT_EQ(0, db.sql.RenameGroup(unknown.get(), 0));
  std::unique_ptr<IPCGroupTreeNode> device(Device("D", 0));
  EXPECT_EQ(0, db.sql.RenameGroup(device.get(), 0));
  EXPECT_EQ("2", raw.One("SELECT COUNT(*) FROM IPCDEVICEGROUP"));
}

TEST(IPCSqliteGroupTest, NodeMovesAndSearches) {
  std::unique_ptr<IPCGroupTreeNode> root(IPCGroupTreeNode::CreateRoot(nullptr));
  IPCGroupTreeNode* g = TreeGroup("G", "g");
  IPCGroupTreeNode* inner = TreeGroup("I", "i");
  g->AppendChild(inner);
  root->AppendChild(g);
  root->AppendChild(Device("D", 0));
  root->AppendChild(Device("E", 1));
  EXPECT_EQ(inner, root->FindGroup("I", true));
  EXPECT_EQ(nullptr, root->FindGroup("I", false));
  std::unique_ptr<IPCGroupTreeNode> probe(Device("E", 1));
  // probe is a separate node that was never appended, so MoveChild has to find the child by equal
  // content, not by pointer.
  EXPECT_EQ(0, root->MoveChild(probe.get(), 0));
  EXPECT_EQ("E:1 G[I[]] D:0", Shape(root.get()));
  // An index past the end moves the child to the last place.
  EXPECT_EQ(0, root->MoveChild(probe.get(), 99));
  EXPECT_EQ("G[I[]] D:0 E:1", Shape(root.get()));
  EXPECT_NE(nullptr, root->FindDeviceChild("D", 0));
  // A device child is matched on id and channel together.
  EXPECT_EQ(nullptr, root->FindDeviceChild("D", 1));
  EXPECT_FALSE(probe->Equals(nullptr));
  IPCGroupTreeNode copy(*g);
  EXPECT_TRUE(copy.Equals(g));
  // A copied node takes over the group's data but not its children: g holds I, the copy holds
  // nothing, and the two still compare equal.
  EXPECT_EQ(0, copy.ChildCount());
  root->ClearChildren();
  EXPECT_EQ(0, root->ChildCount());
}

}  // namespace
