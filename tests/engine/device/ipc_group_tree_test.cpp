// Group tree nodes: counting, removal, detaching, searches, names and keys.
#include <gtest/gtest.h>

#include "engine/device/ipc_group_tree.h"

#include <string.h>

#include <string>

namespace {

// Builds small group trees by hand and checks how counts, removals and searches behave. Dev and
// Group wrap newly allocated infos in nodes, tests hang them under a parent with AppendChild, and
// Nodes and Distinct read the counters kept in the parent's group info. Probes are separate nodes
// with equal contents, because matching goes by content and not by address. Attached nodes go with
// their parent; a node taken out by FindChild or TakeGroup is deleted by the test. The last tests
// cover cut texts, default names and generated keys.
IPCGroupTreeNode* Dev(const char* id, int32_t channel) {
  IPCGroupDeviceInfo* info = new IPCGroupDeviceInfo();
  memset(info, 0, sizeof(*info));
  strcpy(info->deviceId, id);
  info->channel = channel;
  return IPCGroupTreeNode::InitDeviceNode(info);
}

IPCGroupTreeNode* Group(const char* id, const char* name = "") {
  IPCGroupInfo* info = new IPCGroupInfo();
  info->Set(id, name, 0, 0, 0);
  return IPCGroupTreeNode::InitGroupNode(info);
}

int32_t Nodes(const IPCGroupTreeNode* g) { return g->GetGroupInfo()->deviceNodes; }
int32_t Distinct(const IPCGroupTreeNode* g) { return g->GetGroupInfo()->distinctDevices; }

TEST(GroupTreeNode, CountsFollowInsertAndRemove) {
  IPCGroupTreeNode* g = Group("g");
  ASSERT_EQ(0, g->AppendChild(Dev("A", 0)));
  ASSERT_EQ(0, g->AppendChild(Dev("A", 1)));
  // One id on two channels is two nodes but one distinct device.
  EXPECT_EQ(2, Nodes(g));
  EXPECT_EQ(1, Distinct(g));

  // The probe is a copy at another address, so the removal has to match on contents. A on channel
  // 1 stays, which keeps the distinct count at 1.
  IPCGroupTreeNode probe(*g->ChildAt(0));
  EXPECT_EQ(1, g->RemoveChild(&probe, false));
  EXPECT_EQ(1, Nodes(g));
  EXPECT_EQ(1, Distinct(g));
  // Removal by device takes no channel, so the node on channel 1 matches too; with the last A
  // gone, the distinct count drops to 0.
  EXPECT_EQ(1, g->RemoveDevice("A", false));
  EXPECT_EQ(0, Nodes(g));
  EXPECT_EQ(0, Distinct(g));
  delete g;
}

TEST(GroupTreeNode, RemoveChildTakesNeighbouringEqualsAndDescends) {
  IPCGroupTreeNode* root = nullptr;
  IPCGroupTreeNode::CreateRoot(&root);
  IPCGroupTreeNode* g = Group("g");
  root->AppendChild(g);
  g->AppendChild(Dev("A", 0));
  g->AppendChild(Dev("A", 0));  // equal contents, another node
  g->AppendChild(Dev("B", 0));
  root->AppendChild(Dev("A", 0));

  IPCGroupTreeNode* probe = Dev("A", 0);
  // Three is two nodes under g plus one directly under root. The equal nodes are neighbours
  // because removing the first moves the second into its index, where a loop that steps on
  // regardless would miss it.
  EXPECT_EQ(3, root->RemoveChild(probe, true));
  delete probe;
  ASSERT_EQ(1, root->ChildCount());
  ASSERT_EQ(1, g->ChildCount());
  EXPECT_STREQ("B", g->ChildAt(0)->GetDeviceInfo()->deviceId);
  // The call was made on root, yet the nested group's own counters must follow the removals made
  // inside it.
  EXPECT_EQ(1, Nodes(g));
  EXPECT_EQ(1, Distinct(g));
  DeleteGroupTree(&root);
  EXPECT_EQ(nullptr, root);
}

TEST(GroupTreeNode, FindChildDetachesAndTakeGroupKeepsCounts) {
  IPCGroupTreeNode* g = Group("g");
  g->AppendChild(Dev("A", 0));
  g->AppendChild(Group("sub"));
  g->AppendChild(Dev("B", 2));
  IPCGroupTreeNode* probe = Dev("B", 2);
  IPCGroupTreeNode* taken = g->FindChild(probe);
  ASSERT_NE(nullptr, taken);
  // A second search fails because the first one took the node out of g instead of just pointing at
  // it; the counters drop to A alone.
  EXPECT_EQ(nullptr, g->FindChild(probe));
  EXPECT_EQ(1, Nodes(g));
  EXPECT_EQ(1, Distinct(g));
  IPCGroupTreeNode* sub = g->TakeGroup("sub");
  ASSERT_NE(nullptr, sub);
  EXPECT_EQ(nullptr, g->TakeGroup("sub"));
  EXPECT_EQ(1, g->ChildCount());
  delete probe;
  delete taken;
  delete sub;
  delete g;
}

TEST(GroupTreeNode, RemoveChildAtKeepsOrderAndRefusesOutOfRange) {
  IPCGroupTreeNode* g = Group("g");
  for (const char* id : {"A", "B", "C"}) g->AppendChild(Dev(id, 0));
  // Three children make 0 to 2 the valid indexes, so 3 is the first one past the end.
  EXPECT_EQ(-1, g->RemoveChildAt(3));
  EXPECT_EQ(-1, g->RemoveChildAt(-1));
  EXPECT_EQ(0, g->RemoveChildAt(1));
  ASSERT_EQ(2, g->ChildCount());
  EXPECT_STREQ("A", g->ChildAt(0)->GetDeviceInfo()->deviceId);
  EXPECT_STREQ("C", g->ChildAt(1)->GetDeviceInfo()->deviceId);
  EXPECT_EQ(3, Nodes(g));  // the caller keeps the counts of this one
  delete g;
}

TEST(GroupTreeNode, SearchesAndCopies) {
  IPCGroupTreeNode* root = nullptr;
  IPCGroupTreeNode::CreateRoot(&root);
  IPCGroupTreeNode* a = Group("a", "Front");
  IPCGroupTreeNode* deep = Group("deep", "Back");
  deep->GetGroupInfo()->flag = 1;
  root->AppendChild(a);
  a->AppendChild(deep);
  a->AppendChild(Dev("X", 3));

  EXPECT_EQ(root, FindGroupInTree(&root, IPC_ROOT_GROUP_ID));
  EXPECT_EQ(deep, FindGroupInTree(&root, "deep"));
  EXPECT_EQ(nullptr, FindGroupInTree(&root, "none"));
  // With false the search stays among direct children, and deep sits two levels below root.
  EXPECT_EQ(nullptr, root->FindGroup("deep", false));
  EXPECT_EQ(a, root->FindGroupByName("Front"));
  EXPECT_EQ(nullptr, root->FindGroupByName("Back"));  // not a direct child
  EXPECT_EQ(1, a->ContainsDevice("X"));
  EXPECT_EQ(0, root->ContainsDevice("X"));
  // The check looks one level down: a holds the flagged deep, while root's direct child a has no
  // flag.
  EXPECT_EQ(1, a->HasFlaggedGroup());
  EXPECT_EQ(0, root->HasFlaggedGroup());

  IPCGroupTreeNode copyTarget;
  copyTarget.SetGroupInfoCopy(a->GetGroupInfo());
  EXPECT_STREQ("a", copyTarget.GroupId());
  // Copying the group info leaves the counts behind: a holds X, but the target has no children yet
  // and starts from 0.
  EXPECT_EQ(0, copyTarget.GetGroupInfo()->deviceNodes);
  EXPECT_EQ(0, copyTarget.AppendCopy(a->ChildAt(1)));
  EXPECT_EQ(1, Nodes(&copyTarget));
  EXPECT_EQ(0, copyTarget.ChildAt(0)->ChildCount());
  DeleteGroupTree(&root);
}

TEST(GroupTreeNode, TextsAreCutToTheirFields) {
  std::string longId(100, 'i'), longName(60, 'n');
  IPCGroupTreeNode* g = IPCGroupTreeNode::InitGroupNodeFromText(longId.c_str());
  // The size includes the terminator, so a 100-character id keeps one character less than the
  // field.
  EXPECT_EQ(std::string(IPC_GROUP_ID_SIZE - 1, 'i'), g->GroupId());
  g->GetGroupInfo()->FromCloudGroup("cloud-7", longName.c_str(), 3);
  EXPECT_STREQ("cloud-7", g->GroupId());
  EXPECT_EQ(std::string(IPC_GROUP_NAME_SIZE - 1, 'n'), g->GetGroupInfo()->name);
  EXPECT_EQ(3, g->GetGroupInfo()->mode);
  delete g;
}

TEST(GroupNames, DefaultNameTakesTheFirstFreeNumber) {
  IPCGroupTreeNode* root = nullptr;
  IPCGroupTreeNode::CreateRoot(&root);
  root->AppendChild(Group("1", "Group 1"));
  root->AppendChild(Group("2", "Group 2"));
  char name[IPC_GROUP_DEFAULT_NAME_SIZE];
  ASSERT_EQ(0, MakeDefaultGroupName(root, "Group", name));
  EXPECT_STREQ("Group 3", name);

  // A long (multi-byte) base is cut on a character boundary; the number stays.
  std::string base;
  for (int i = 0; i < 20; i++) base += "\xc3\xa9";  // 40 bytes
  ASSERT_EQ(0, MakeDefaultGroupName(root, base.c_str(), name));
  std::string got(name);
  EXPECT_EQ(" 1", got.substr(got.size() - 2));
  EXPECT_LT(got.size(), static_cast<size_t>(IPC_GROUP_DEFAULT_NAME_SIZE));
  // Each character of the base takes two bytes, so an odd length before the " 1" would mean half a
  // character was left.
  EXPECT_EQ(0u, (got.size() - 2) % 2);
  EXPECT_EQ(-1, MakeDefaultGroupName(root, nullptr, name));
  DeleteGroupTree(&root);
}

TEST(GroupNames, KeyHoldsSecondsAndTicks) {
  char key[64];
  ASSERT_EQ(0, MakeGroupKey(key, sizeof(key)));
  long long seconds = 0, ticks = 0;
  EXPECT_EQ(2, sscanf(key, "%lld:%lld", &seconds, &ticks));
  // The bound lies in 2017 as Unix time, so seconds since boot would not pass.
  EXPECT_GT(seconds, 1500000000LL);
  char small[4];
  // A buffer too small for the key is refused rather than given a shortened one.
  EXPECT_EQ(-1, MakeGroupKey(small, sizeof(small)));
}

}  // namespace
