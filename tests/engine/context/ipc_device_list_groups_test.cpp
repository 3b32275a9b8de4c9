// Group trees of the device-list context on a real dev.db: ordered loads,
// edits with their writes, the cloud default group, pruning and the copy of
// a group's devices.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/context/device_list_kit.h"

using dlkit::Children;
using dlkit::DeviceNode;
using dlkit::GroupNode;
using dlkit::NewDevice;

namespace {

// Builds group trees by hand, has the list load or change them, and compares two views of the
// result: Children reads a tree in memory, Stored reads the order back from the database. The
// first test loads, the second edits and then works against a closed database, the third derives
// groups and device lists from the devices put in the list. Nodes hung in a tree go with that
// tree; the tests delete those that only name a device or group in a call, or that a call refused.
TEST(DeviceGroups, CloudTreeLoadsInStoredOrderThenTheCloudsOrder) {
  dlkit::ListOnDb f;
  IPCGroupTreeNode* root = f.CloudRoot();
  IPCGroupTreeNode* g1 = GroupNode("g1", "One");
  root->AppendChild(g1);
  root->AppendChild(GroupNode("g2", "Two"));
  root->AppendChild(GroupNode("g3", "Three"));
  for (auto d : {std::make_pair("A", 0), std::make_pair("B", 0), std::make_pair("B", 1), std::make_pair("C", 0)})
    g1->AppendChild(DeviceNode(d.first, d.second));

  // dev.db: g3 before g1, g2 missing; in g1, C then every channel of B.
  IPCGroupTreeNode* stored = nullptr;
  IPCGroupTreeNode::CreateRoot(&stored);
  stored->AppendChild(GroupNode("g3"));
  IPCGroupTreeNode* s1 = GroupNode("g1");
  stored->AppendChild(s1);
  s1->AppendChild(DeviceNode("C", 0));
  // One stored node stands for every channel of B: the load puts B/0 and B/1 in its place, while
  // A, which has no stored place, goes last.
  s1->AppendChild(DeviceNode("B", IPC_GROUP_ALL_CHANNELS));
  f.StoreOrder(stored, IPC_LIST_CLOUD);
  DeleteGroupTree(&stored);

  IPCGroupTreeNode* ordered = nullptr;
  IPCGroupTreeNode::CreateRoot(&ordered);
  ASSERT_EQ(0, f.list.LoadGroupTree(ordered, 0, 1));
  EXPECT_EQ("g3 g1 g2", Children(ordered));
  EXPECT_EQ("C/0 B/0 B/1 A/0", Children(ordered->ChildAt(1)));
  // Nodes count per channel, devices per id: A/0, B/0, B/1 and C/0 make 4 nodes, but B counts once
  // among the devices, which gives 3.
  EXPECT_EQ(4, ordered->ChildAt(1)->GetGroupInfo()->deviceNodes);
  EXPECT_EQ(3, ordered->ChildAt(1)->GetGroupInfo()->distinctDevices);
  // The stored g1 was built without a name, so the loaded name has to come from the cloud tree.
  EXPECT_STREQ("One", ordered->ChildAt(1)->GetGroupInfo()->name);
  DeleteGroupTree(&ordered);

  IPCGroupTreeNode* missing = GroupNode("none");
  EXPECT_EQ(-1, f.list.FillGroupDevices(missing));
  EXPECT_EQ(0, missing->ChildCount());
  delete missing;
  // A device node cannot take a tree, so the load refuses it with -1.
  IPCGroupTreeNode* device = DeviceNode("A", 0);
  EXPECT_EQ(-1, f.list.LoadGroupTree(device, 0, 1));
  delete device;
}

TEST(DeviceGroups, EditsAreWrittenAndAFailedWriteIsReported) {
  dlkit::ListOnDb f;
  const int32_t local = 1;
  ASSERT_EQ(0, f.list.AddGroupChild(GroupNode("L1", "First"), IPC_ROOT_GROUP_ID, local));
  ASSERT_EQ(0, f.list.AddGroupChild(GroupNode("L2", "Second"), IPC_ROOT_GROUP_ID, local));
  ASSERT_EQ(0, f.list.AddGroupChild(GroupNode("L1a"), "L1", local));
  // With no parent found the node is not taken over, so it stays the test's to delete.
  IPCGroupTreeNode* orphan = DeviceNode("100", 0);
  EXPECT_EQ(-1, f.list.AddGroupChild(orphan, "missing", local));
  delete orphan;
  ASSERT_EQ(0, f.list.AddGroupChild(DeviceNode("100", 0), "L1", local));
  EXPECT_EQ("L1 L2", f.Stored(IPC_ROOT_GROUP_ID, IPC_LIST_LOCAL));
  EXPECT_EQ("L1a 100/0", f.Stored("L1", IPC_LIST_LOCAL));

  ASSERT_EQ(0, f.list.RenameGroup("L1a", "Lobby", local));
  EXPECT_EQ("Lobby", dbkit::RawDb(f.db.path).One("SELECT GroupName FROM IPCDEVICEGROUP WHERE GroupID = 'L1a'"));
  // An unknown group is no error for a rename: 0 does not prove that a name changed.
  EXPECT_EQ(0, f.list.RenameGroup("missing", "x", local));

  // A group moves neither into itself nor below itself.
  IPCGroupTreeNode* l1 = GroupNode("L1");
  EXPECT_EQ(-1, f.list.MoveGroupDevice(l1, IPC_ROOT_GROUP_ID, "L1", 0, local));
  EXPECT_EQ(-1, f.list.MoveGroupDevice(l1, IPC_ROOT_GROUP_ID, "L1a", 0, local));
  EXPECT_EQ("L1 L2", Children(f.LocalRoot()));
  // An unknown target gives 0 here, where AddGroupChild gives -1 for an unknown parent.
  EXPECT_EQ(0, f.list.MoveGroupDevice(l1, IPC_ROOT_GROUP_ID, "nowhere", 0, local));
  delete l1;

  // This node only describes what to move: the child of L1 is matched by id and channel, and dev
  // itself stays with the test.
  IPCGroupTreeNode* dev = DeviceNode("100", 0);
  ASSERT_EQ(0, f.list.MoveGroupDevice(dev, "L1", "L2", 0, local));
  EXPECT_EQ("L1a", f.Stored("L1", IPC_LIST_LOCAL));
  EXPECT_EQ("100/0", f.Stored("L2", IPC_LIST_LOCAL));
  EXPECT_EQ(-1, f.list.MoveGroupDevice(dev, "L1", "L2", 0, local));  // no longer in L1
  delete dev;
  ASSERT_EQ(0, f.list.AddGroupChild(DeviceNode("101", 0), "L2", local));
  ASSERT_EQ(0, f.list.AddGroupChild(DeviceNode("102", 0), "L2", local));
  IPCGroupTreeNode* last = DeviceNode("102", 0);
  // Source and target may be the same group, which makes the move a reorder: position 0 turns 100
  // 101 102 into 102 100 101.
  ASSERT_EQ(0, f.list.MoveGroupDevice(last, "L2", "L2", 0, local));
  delete last;
  EXPECT_EQ("102/0 100/0 101/0", f.Stored("L2", IPC_LIST_LOCAL));

  // The id may also be a device's: its node leaves the group, in memory and in the stored order.
  ASSERT_EQ(0, f.list.DeleteGroup("100", local));
  EXPECT_EQ("102/0 101/0", Children(f.LocalRoot()->ChildAt(1)));
  EXPECT_EQ("102/0 101/0", f.Stored("L2", IPC_LIST_LOCAL));
  IPCGroupTreeNode* gone = DeviceNode("101", 0);
  // Given a node of device 101, the call takes that device out of the tree and the stored order,
  // and the group's count falls from 2 to 1.
  ASSERT_EQ(0, f.list.ReplaceGroupTree(gone, local));
  delete gone;
  EXPECT_EQ("102/0", f.Stored("L2", IPC_LIST_LOCAL));
  EXPECT_EQ(1, f.LocalRoot()->ChildAt(1)->GetGroupInfo()->deviceNodes);

  ASSERT_EQ(0, f.db.sql.Close());
  // With the database closed the write fails, but the change in memory is not rolled back: -1 here
  // means not saved, not unchanged.
  EXPECT_EQ(-1, f.list.RenameGroup("L2", "Renamed", local));
  EXPECT_STREQ("Renamed", f.LocalRoot()->ChildAt(1)->GetGroupInfo()->name);
  // This -1 differs from the missing parent's: the node already hangs in L2, so deleting it here
  // would leave the tree with a dangling child.
  EXPECT_EQ(-1, f.list.AddGroupChild(DeviceNode("103", 0), "L2", local));
  EXPECT_EQ("102/0 103/0", Children(f.LocalRoot()->ChildAt(1)));
  ASSERT_EQ(0, f.db.sql.Open(f.db.path.c_str()));
}

TEST(DeviceGroups, DefaultGroupPruneAndTheDevicesOfAGroup) {
  dlkit::ListOnDb f;
  IPCDEVICE* camera = f.Put(NewDevice(1, IPC_LIST_CLOUD, 1, "c-1"));
  IPCDEVICE* recorder = f.Put(NewDevice(2, IPC_LIST_CLOUD, 1, "r-2"));
  recorder->SetDeviceType(IPC_KIND_RECORDER);
  // The mask has one bit per channel: 0x3 marks channels 0 and 1 as added. Channel 2 still gets
  // its node r-2/2 in the default group below.
  dlkit::AddChannels(recorder, 3, 0x3);
  IPCDEVICE* multi = f.Put(NewDevice(3, IPC_LIST_CLOUD, 1, "m-3"));
  multi->GetOwnModuleSpec()->multi_sensor = 1;
  dlkit::AddChannels(multi, 2, 0x3);
  f.Put(NewDevice(4, IPC_LIST_LOCAL, 1, "l-4"));

  EXPECT_EQ(0, f.list.RebuildDefaultGroup());  // no default group yet: nothing
  // GROUP_CONCAT over no rows yields a single NULL, so this reads as "NULL" only while the table
  // is empty.
  EXPECT_EQ("NULL", dbkit::RawDb(f.db.path).One("SELECT GROUP_CONCAT(GroupID) FROM IPCDEVICEGROUP"));
  f.CloudRoot()->AppendChild(GroupNode(IPC_DEFAULT_GROUP_ID, "Default"));
  ASSERT_EQ(0, f.list.RebuildDefaultGroup());
  const char* expected = "c-1/0 r-2/0 r-2/1 r-2/2 m-3/0 m-3/1";
  EXPECT_EQ(expected, Children(f.CloudRoot()->ChildAt(0)));
  EXPECT_EQ(expected, f.Stored(IPC_DEFAULT_GROUP_ID, IPC_LIST_CLOUD));

  // Devices of a group, as copies; a recorder's channels join one record.
  IPCDEVICELIST out;
  // The last argument 1 joins the channels of a device: six nodes give 3 records. With 0, below,
  // each node gives its own, so 6.
  ASSERT_EQ(0, f.list.AddDevicesOfGroup(&out, IPC_DEFAULT_GROUP_ID, 1));
  ASSERT_EQ(3, out.Count());
  EXPECT_EQ(1, out.Get(1)->GetChannelList()->FindChannel(1)->IsInGroup());
  EXPECT_NE(recorder, out.Get(1));
  IPCDEVICELIST each;
  ASSERT_EQ(0, f.list.AddDevicesOfGroup(&each, IPC_DEFAULT_GROUP_ID, 0));
  EXPECT_EQ(6, each.Count());

  // The group values of a node reach the record (a camera's also the device).
  IPCGroupTreeNode* g = GroupNode("g");
  IPCGroupTreeNode* node = DeviceNode("c-1", 0);
  // The values 1 to 6 differ so that a mixed-up index shows: A(1) and A(2) take the first two,
  // B(2) the fourth, C(2) the sixth.
  for (int i = 0; i < 6; i++) node->GetDeviceInfo()->groupValues[i] = i + 1;
  g->AppendChild(node);
  f.CloudRoot()->AppendChild(g);
  IPCDEVICE* record = new IPCDEVICE();
  dlkit::AddChannels(camera, 1, 0x1);
  ASSERT_EQ(0, f.list.MoveDeviceToGroup(record, "g", "c-1", 0));
  EXPECT_EQ(1, record->GetGroupAttrA(1));
  EXPECT_EQ(2, record->GetGroupAttrA(2));
  EXPECT_EQ(6, record->GetGroupAttrC(2));
  EXPECT_EQ(4, record->GetChannelList()->FindChannel(0)->GetGroupAttrB(2));
  EXPECT_EQ(-1, f.list.MoveDeviceToGroup(record, "missing", "c-1", 0));
  IPCDEVICE::Release(record);

  // Pruning the local tree: devices gone, or a recorder channel not added.
  IPCDEVICE* localRecorder = f.Put(NewDevice(200, IPC_LIST_LOCAL, 1));
  localRecorder->SetDeviceType(IPC_KIND_RECORDER);
  dlkit::AddChannels(localRecorder, 2, 0x1);
  IPCGroupTreeNode* local = GroupNode("L");
  for (auto d : {std::make_pair("200", 0), std::make_pair("200", 1), std::make_pair("999", 0)})
    local->AppendChild(DeviceNode(d.first, d.second));
  IPCGroupTreeNode* inner = GroupNode("Li");
  inner->AppendChild(DeviceNode("4", 0));
  inner->AppendChild(DeviceNode("998", 0));
  local->AppendChild(inner);
  // The list lock is held by the caller across both prune calls.
  ASSERT_EQ(0, f.list.Lock());
  // 1 reports that nodes were dropped, here 200/1, 999/0 and, in the inner group, 998/0; the
  // second pass finds nothing left to drop and returns 0.
  EXPECT_EQ(1, f.list.AddDevicesFromGroupNode(local, 1));
  EXPECT_EQ(0, f.list.AddDevicesFromGroupNode(local, 1));
  f.list.Unlock();
  EXPECT_EQ("200/0 Li", Children(local));
  EXPECT_EQ("4/0", Children(inner));
  // The counts cover the group's own nodes: 200/0 is counted, 4/0 in the inner group is not.
  EXPECT_EQ(1, local->GetGroupInfo()->deviceNodes);
  EXPECT_EQ(1, local->GetGroupInfo()->distinctDevices);
  delete local;
}

}  // namespace
