// Preview orders of the cloud and local lists, and the LAN device table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/context/ipc_utils_device.h"
#include "tests/engine/context/device_list_kit.h"

using dlkit::DeviceNode;
using dlkit::GroupNode;
using dlkit::Id;
using dlkit::NewDevice;

namespace {

std::string Entries(IPCDeviceListContext& list, int32_t type) {
  std::string out;
  IPCDeviceId id = Id(0, type);
  int64_t deviceId = 0;
  int32_t channel = 0;
  IPCDeviceForPreview first{};
  if (list.GetFirstPreviewDevice(type, &first) == 0) return out;
  deviceId = first.llDeviceId;
  channel = first.iChannel;
  // Bounded: a walk over entries that repeat would come back to its start.
  for (int32_t n = 0; deviceId != -1 && n < 64; n++) {
    if (!out.empty()) out += " ";
    out += std::to_string(deviceId) + "/" + std::to_string(channel);
    id.llDeviceId = deviceId;
    list.GetNeighbourPreviewDevice(&id, channel, 1, &deviceId, &channel);
  }
  return out;
}

TEST(PreviewOrder, CloudOrderFollowsGroupsAndAddedChannels) {
  dlkit::ListAlone f;
  f.Put(NewDevice(1, IPC_LIST_CLOUD, 1, "c-1"));
  IPCDEVICE* recorder = f.Put(NewDevice(2, IPC_LIST_CLOUD, 0, "r-2"));
  recorder->SetDeviceType(IPC_KIND_RECORDER);
  dlkit::AddChannels(recorder, 4, 0x7);  // channel 3 not added
  f.Put(NewDevice(3, IPC_LIST_LOCAL, 1, "l-3"));
  IPCGroupTreeNode* root = *f.list.GetGroupTreeRoot(0);
  IPCGroupTreeNode* g1 = GroupNode("g1");
  for (auto d : {std::make_pair("c-1", 0), std::make_pair("r-2", 0), std::make_pair("r-2", 3), std::make_pair("l-3", 0),
                 std::make_pair("gone", 0)})
    g1->AppendChild(DeviceNode(d.first, d.second));
  IPCGroupTreeNode* g2 = GroupNode("g2");
  g2->AppendChild(DeviceNode("c-1", 0));
  root->AppendChild(g1);
  root->AppendChild(g2);

  ASSERT_EQ(0, f.list.RebuildCloudPreviewOrder());
  // 1/-1 2/0 1/-1: the camera sits in two groups, one entry per group in
  // group order; channel 3 of the recorder is not added, l-3 and "gone"
  // are in no cloud list.
  EXPECT_EQ(3, f.list.GetPreviewDeviceCount(IPC_LIST_CLOUD));
  IPCDeviceForPreview first{};
  ASSERT_EQ(1, f.list.GetFirstPreviewDevice(0, &first));
  EXPECT_EQ(1, first.llDeviceId);
  EXPECT_EQ(-1, first.iChannel);
  IPCDeviceId two = Id(2, IPC_LIST_CLOUD);
  EXPECT_EQ(1, f.list.GetPreviewIndex(&two, 0));
  int64_t id = 0;
  int32_t channel = 0;
  for (int32_t forward : {1, 0}) {
    f.list.GetNeighbourPreviewDevice(&two, 0, forward, &id, &channel);
    EXPECT_EQ(1, id);
    EXPECT_EQ(-1, channel);
  }
  EXPECT_EQ(3, f.list.GetPreviewIndex(&two, 3));  // not in the order: the count
  f.list.ClearCloudPreviewOrder();
  EXPECT_EQ(0, f.list.GetPreviewDeviceCount(IPC_LIST_CLOUD));
}

TEST(PreviewOrder, LocalOrderAndTheNeighbourWalk) {
  dlkit::ListAlone f;
  IPCDEVICE* recorder = f.Put(NewDevice(20, IPC_LIST_LOCAL, 0));
  recorder->SetDeviceType(IPC_KIND_RECORDER);
  dlkit::AddChannels(recorder, 4, 0xB);  // channel 2 not added
  f.Put(NewDevice(10, IPC_LIST_LOCAL, 1));
  IPCDEVICE* multi = f.Put(NewDevice(30, IPC_LIST_LOCAL, 1));
  multi->GetOwnModuleSpec()->multi_sensor = 1;
  dlkit::AddChannels(multi, 2, 0x2);
  f.Put(NewDevice(40, IPC_LIST_CLOUD, 1));

  ASSERT_EQ(0, f.list.RebuildLocalPreviewOrder());
  // Online devices first (in list order), then offline ones.
  EXPECT_EQ("10/-1 30/1 20/0 20/1 20/3", Entries(f.list, IPC_LIST_LOCAL));

  int64_t outId = 7;
  int32_t outChannel = 7;
  IPCDeviceId last = Id(20, IPC_LIST_LOCAL), first = Id(10, IPC_LIST_LOCAL);
  f.list.GetNeighbourPreviewDevice(&last, 3, 1, &outId, &outChannel);
  EXPECT_EQ(-1, outId);
  EXPECT_EQ(-1, outChannel);
  f.list.GetNeighbourPreviewDevice(&first, -1, 0, &outId, &outChannel);
  EXPECT_EQ(-1, outId);
  f.list.GetNeighbourPreviewDevice(&last, 1, 0, &outId, &outChannel);
  EXPECT_EQ(20, outId);
  EXPECT_EQ(0, outChannel);
  IPCDeviceId direct = Id(10, IPC_LIST_DIRECT);
  outId = 7;
  EXPECT_EQ(0, f.list.GetNeighbourPreviewDevice(&direct, -1, 1, &outId, &outChannel));
  EXPECT_EQ(7, outId);  // other lists leave the outputs alone
  EXPECT_EQ(0, f.list.GetPreviewIndex(&direct, -1));
  EXPECT_EQ(1, f.list.GetPreviewDeviceCount(IPC_LIST_DIRECT));
  EXPECT_EQ(0, f.list.GetPreviewDeviceCount(IPC_LIST_TRANSIENT_B));
  IPCDeviceForPreview entry{};
  EXPECT_EQ(0, f.list.GetFirstPreviewDevice(0, &entry));  // the cloud order is empty
}

IPCLanDeviceEntry Entry(int64_t id, int32_t kind, const char* ip, int32_t subType = 0) {
  IPCLanDeviceEntry e{};
  e.deviceId = id;
  e.kind = kind;
  e.subType = subType;
  snprintf(e.ip, sizeof(e.ip), "%s", ip);
  return e;
}

TEST(LanTable, SortedCollectionAndLookups) {
  dlkit::ListAlone f;
  f.Put(NewDevice(5, IPC_LIST_LOCAL, 1));
  std::vector<IPCLanDeviceEntry> table(IPC_LAN_TABLE_ENTRIES);
  for (IPCLanDeviceEntry& e : table) e.listState = -1;
  table[0] = Entry(1, 0, "127.0.0.10");
  table[1] = Entry(2, 1, "127.0.0.20");
  table[2] = Entry(3, 0, "127.0.0.9");
  table[3] = Entry(0, 0, "127.0.0.1");       // no device id
  table[4] = Entry(5, 1, "127.0.0.5");       // listed in the local list
  table[5] = Entry(6, 3, "127.0.0.30", -1);  // kind code still to split
  IPCUtils::MakeOnboardCode(table[0].qrCode, "ABCDEF0123456789");
  table[7] = Entry(8, 0, "127.0.0.8");  // after an empty slot
  ASSERT_EQ(0, f.list.SetLanDeviceTable(table.data()));

  IPCLanDeviceEntry found{};
  EXPECT_EQ(1, f.list.FindLanDeviceByKey(&found, 3));
  EXPECT_STREQ("127.0.0.9", found.ip);
  EXPECT_EQ(0, f.list.FindLanDeviceByKey(&found, 8));  // the empty slot ends the search
  EXPECT_EQ(1, f.list.FindLanDeviceByMac(&found, "00-00-00-00-00-02"));
  EXPECT_EQ(2, found.deviceId);
  EXPECT_EQ(0, f.list.FindLanDeviceByMac(&found, "not a mac"));
  EXPECT_EQ(1, f.list.FindLanDeviceByAddress(&found, "abcdef0123456789"));
  EXPECT_EQ(1, found.deviceId);
  EXPECT_EQ(0, f.list.FindLanDeviceByAddress(&found, "ABCDEF0123456780"));

  std::vector<IPCLanDeviceEntry> out(IPC_LAN_TABLE_ENTRIES);
  ASSERT_EQ(5, f.list.CollectLanDevices(out.data(), IPC_LIST_LOCAL));
  std::string got;
  for (int i = 0; i < 5; i++) got += std::to_string(out[i].deviceId) + " ";
  // Kind codes high to low, then addresses low to high (.9 before .10).
  EXPECT_EQ("6 2 8 3 1 ", got);
  EXPECT_EQ(1, out[0].kind);
  EXPECT_EQ(3, out[0].subType);
  // The listed device is left out of the copy but stays in the table.
  ASSERT_EQ(0, f.list.LockLanTable());
  int listed = 0;
  for (int i = 0; i < IPC_LAN_TABLE_ENTRIES; i++) listed += f.list.GetLanDeviceTable()[i].deviceId == 5;
  EXPECT_EQ(1, f.list.GetLanDeviceTable()[0].kind);  // the split is stored back
  f.list.UnlockLanTable();
  EXPECT_EQ(1, listed);
  EXPECT_EQ(-1, f.list.ResetLanDeviceTable(nullptr, "127.0.0.0/24"));
}

}  // namespace
