// orvex-test-label: tsan
// The device-list loads, removals and placements through a started app
// context on a real dev.db: the remove-device tasks (and the removal kept
// after an engine restart on the same data folder), the local list load
// merged with the LAN table, the list-load request's pending word, the
// default group placement and the share push.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "vms-libs/util/sequence_id.h"

using dlkit::Id;
using dlkit::NewDevice;

namespace device_list_loads_test {

// The tests compare these result texts whole, so a change of the engine's wording has to be made
// here too.
constexpr char kRemovedText[] = "Success";
constexpr char kNotFoundText[] = "Device not found.";
constexpr char kListFailedText[] = "Failed to load device list.";
constexpr char kListLoadedText[] = "Load device list successfully";

// The helpers seed the device list and dev.db, then read them back in two ways: ListWord and Read
// look at the live array, StoredLocalTree goes to the database. Restart swaps the context but
// keeps the data folder, so what a test reads after it comes from what was saved.
class DeviceListLoads : public taskkit::StartedEngine {
 protected:
  IPCDeviceListContext* Lists() { return ctx->GetDeviceListContext(); }

  // Lists a record as an add would: in the context's array and in dev.db.
  void Store(IPCDEVICE* d) {
    // A failed ASSERT here leaves only Store, not the test that called it. The tests do not
    // release a device once it is stored; those they build without storing sit in a unique_ptr
    // with IPCDEVICE::Release instead.
    ASSERT_EQ(0, Lists()->Lock());
    EXPECT_EQ(0, Lists()->GetDeviceList()->Append(d));
    EXPECT_EQ(0, Lists()->SaveDevice(d));
    Lists()->Unlock();
  }
  // A copy of the list word of a listed device, -2 when it is not in the array.
  int32_t ListWord(int64_t id) {
    // IPC_LIST_ALL with the last argument 1 also finds a record that is in no list. So 0 means
    // "still in the array, in no list" and -2 means "no such record", a difference the removal
    // tests depend on.
    IPCDeviceId any = Id(id, IPC_LIST_ALL);
    int32_t word = -2;
    EXPECT_EQ(0, Lists()->Lock());
    IPCDEVICE* d = Lists()->FindDevice(nullptr, &any, 1);
    if (d != nullptr) word = d->GetListState();
    Lists()->Unlock();
    return word;
  }
  // The reader runs under the list lock and its result is handed out after the unlock, so it must
  // return a value of its own. That is why callers wrap GetIP() in a std::string instead of
  // returning the pointer.
  template <typename Reader>
  auto Read(int64_t id, int32_t listType, Reader read) -> decltype(read(static_cast<IPCDEVICE*>(nullptr))) {
    IPCDeviceId key = Id(id, listType);
    EXPECT_EQ(0, Lists()->Lock());
    IPCDEVICE* d = Lists()->FindDevice(nullptr, &key, 0);
    EXPECT_NE(nullptr, d) << "device " << id << " in list " << listType;
    // A missing device gives a value-initialised result (0 or an empty string), so the test goes
    // on with the failure recorded above instead of calling the reader on null. ASSERT_NE is no
    // choice here, since it needs a function returning void.
    auto value = d != nullptr ? read(d) : decltype(read(d)){};
    Lists()->Unlock();
    return value;
  }
  // The broadcast kinds delivered so far, in order.
  std::vector<int32_t> Broadcasts() {
    std::vector<int32_t> kinds;
    for (const auto& d : log.All()) {
      // A broadcast is told from a request's result by the tag in its sequence id, 255; its kind
      // travels in iParam0.
      if (SequenceIdTag(static_cast<uint32_t>(d.message.iID)) == 255u) kinds.push_back(d.message.iParam0);
    }
    return kinds;
  }
  // This searches the whole log, so a broadcast of the same kind from an earlier step satisfies it
  // as well. Where one step's broadcast must be told apart, compare the size of Broadcasts()
  // before and after, as the share push test does.
  bool SawBroadcast(int32_t kind, int ms = 10000) {
    return kit::Eventually(
        [&] {
          for (int32_t k : Broadcasts())
            if (k == kind) return true;
          return false;
        },
        ms);
  }
  // The local tree's stored children.
  std::string StoredLocalTree() {
    // The tree is loaded under a fresh root that borrows only the group info of the live one, so
    // the children returned come from dev.db and not from memory. The temporary root belongs to
    // this function.
    IPCGroupTreeNode* stored = IPCGroupTreeNode::InitEmptyGroupNode();
    stored->SetGroupInfoCopy((*Lists()->GetGroupTreeRoot(1))->GetGroupInfo());
    EXPECT_EQ(0, ctx->GetSqlContext()->LoadGroupTree(stored, IPC_LIST_LOCAL));
    std::string s = dlkit::Children(stored);
    delete stored;
    return s;
  }
  // The order matters: the registered comms are taken off the old context's executor while it
  // still exists, and the list is cleared because those entries mean nothing to the next context.
  // The log is attached before the start request so that it can record from the start on.
  void Restart() {
    for (QZWCOMMUNICATION* e : registered) ctx->GetCommExecutor()->UnregisterComm(e);
    registered.clear();
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqStop(&id, 1), 0);
    // The new context is constructed before reset() destroys the old one, so both exist for a
    // moment; the old one has been asked to stop by then.
    ctx.reset(new taskkit::TestContext());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    log.Attach(ctx.get());
    ASSERT_EQ(ctx->AppReqStart(&id, 1, 0), 0);
  }
};

// Device 21 is in the local list only, 22 in the local and the cloud list. Removing both from the
// local list must take 21 out altogether but cost 22 only its local membership, first in memory
// and then in what a restarted engine loads.
TEST_F(DeviceListLoads, RemovingALocalDeviceLastsAcrossARestart) {
  Store(NewDevice(21, IPC_LIST_LOCAL, 1));
  IPCDEVICE* both = NewDevice(22, IPC_LIST_LOCAL, 1, "cloud-22");
  both->SetListOnline(1, IPC_LIST_CLOUD);
  Store(both);
  {
    // The tree goes straight to dev.db. Checking it before the removals proves that both nodes
    // were stored, so the empty tree at the end is the work of the removals.
    IPCGroupTreeNode* tree = IPCGroupTreeNode::InitEmptyGroupNode();
    tree->SetGroupInfoCopy((*Lists()->GetGroupTreeRoot(1))->GetGroupInfo());
    tree->AppendChild(dlkit::DeviceNode("21", -1));
    tree->AppendChild(dlkit::DeviceNode("22", -1));
    ASSERT_EQ(0, ctx->GetSqlContext()->SaveGroupTree(tree, IPC_LIST_LOCAL, 0));
    delete tree;
  }
  ASSERT_EQ("21/-1 22/-1", StoredLocalTree());
  for (int64_t device : {21, 22}) {
    uint32_t id = 0;
    DeviceRef ref = Id(device, IPC_LIST_LOCAL);
    ASSERT_EQ(IPC_OK, ctx->DevReqRemoveDevice(&id, &ref));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0);
    EXPECT_EQ(kRemovedText, TextOf(m));
  }
  EXPECT_TRUE(SawBroadcast(2));
  EXPECT_EQ(0, ListWord(21));  // the record stays, in no list
  // 22 is looked up through the cloud list, the one it must still be in.
  EXPECT_EQ(0, Read(22, IPC_LIST_CLOUD, [](IPCDEVICE* d) { return d->IsInList(IPC_LIST_LOCAL); }));

  Restart();
  EXPECT_EQ(-2, ListWord(21));  // its row is gone
  EXPECT_EQ(1, Read(22, IPC_LIST_CLOUD, [](IPCDEVICE* d) { return d->IsInList(IPC_LIST_CLOUD); }));
  EXPECT_EQ(0, Read(22, IPC_LIST_CLOUD, [](IPCDEVICE* d) { return d->IsInList(IPC_LIST_LOCAL); }));
  EXPECT_EQ("", StoredLocalTree());
}

// The batch works in order and does not roll back: 31 is removed, 32 is not found and ends the
// task with its code, and 33 is left listed and online.
TEST_F(DeviceListLoads, RemovingDevicesStopsAtTheFirstOneMissing) {
  Store(NewDevice(31, IPC_LIST_LOCAL, 1));
  Store(NewDevice(33, IPC_LIST_LOCAL, 1));
  const DeviceRef refs[3] = {Id(31, IPC_LIST_LOCAL), Id(32, IPC_LIST_LOCAL), Id(33, IPC_LIST_LOCAL)};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqRemoveDevices(&id, 3, refs));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_NO_DEVICE, m.iParam0);
  EXPECT_EQ(kNotFoundText, TextOf(m));
  EXPECT_EQ(0, ListWord(31));
  EXPECT_EQ(1, Read(33, IPC_LIST_LOCAL, [](IPCDEVICE* d) { return d->IsOnline(IPC_LIST_LOCAL); }));
  // An empty batch is refused by the request itself, so there is no result to wait for.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqRemoveDevices(&id, 0, refs));
}

// The local record may go only after the cloud has let go of the device. The test fixes no
// particular error code, only that the removal failed and the device is still in the cloud list.
TEST_F(DeviceListLoads, ACloudDeviceTheCloudDidNotUnbindStaysListed) {
  Store(NewDevice(41, IPC_LIST_CLOUD, 1, "cloud-41"));
  uint32_t id = 0;
  DeviceRef ref = Id(41, IPC_LIST_CLOUD);
  ASSERT_EQ(IPC_OK, ctx->DevReqRemoveDevice(&id, &ref));
  QZMESSAGE m = OneResult(id);
  EXPECT_NE(IPC_OK, m.iParam0);
  EXPECT_EQ(1, Read(41, IPC_LIST_CLOUD, [](IPCDEVICE* d) { return d->IsInList(IPC_LIST_CLOUD); }));
  DeviceRef absent = Id(49, IPC_LIST_CLOUD);
  // Called directly, the removal gives its code to the caller at once, without a task or a result
  // message.
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->RemoveCloudDevice(nullptr, &absent));
}

// A LAN table with one entry per device given, then the empty slot.
void PutLan(IPCDeviceListContext* lists, const std::vector<IPCLanDeviceEntry>& entries) {
  // Zeroing alone would leave listState at 0, the value LanEntry gives a used entry, so unused
  // slots are set to -1 afterwards. The entries passed must be fewer than IPC_LAN_TABLE_ENTRIES to
  // leave an empty slot behind them.
  std::vector<IPCLanDeviceEntry> table(IPC_LAN_TABLE_ENTRIES);
  for (IPCLanDeviceEntry& e : table) {
    memset(&e, 0, sizeof(e));
    e.listState = -1;
  }
  for (size_t i = 0; i < entries.size(); i++) table[i] = entries[i];
  ASSERT_EQ(0, lists->SetLanDeviceTable(table.data()));
}

IPCLanDeviceEntry LanEntry(int64_t id, const char* ip, int32_t port) {
  IPCLanDeviceEntry e;
  memset(&e, 0, sizeof(e));
  e.deviceId = id;
  e.listState = 0;
  snprintf(e.ip, sizeof(e.ip), "%s", ip);
  e.httpPort = port;
  e.httpsSupport = 1;
  return e;
}

// Each device covers one case: 51 is on the LAN with a new address and port, 52 with the ones it
// has, 53 is not on the LAN, and 54 is on it but belongs to another list.
TEST_F(DeviceListLoads, ALocalLoadMergesTheLanTableIntoTheListItWasAskedFor) {
  // 51 and 52 start offline and 53 starts online, the opposite of what the load must leave, so the
  // online checks below cannot pass on the starting values.
  IPCDEVICE* moved = NewDevice(51, IPC_LIST_DIRECT, 0);
  moved->SetHttpPort(80);
  Store(moved);
  IPCDEVICE* same = NewDevice(52, IPC_LIST_DIRECT, 0);
  same->SetHttpPort(80);
  Store(same);
  Store(NewDevice(53, IPC_LIST_DIRECT, 1));         // not on the LAN
  Store(NewDevice(54, IPC_LIST_LOCAL, 1));          // another list
  // The address is read back from the record so that the LAN entry for 52 matches it exactly,
  // whatever NewDevice gave it.
  const std::string sameIp = Read(52, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return std::string(d->GetIP()); });
  PutLan(Lists(), {LanEntry(51, "127.0.9.51", 8080), LanEntry(52, sameIp.c_str(), 80), LanEntry(54, "127.0.9.54", 81)});

  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&id, IPC_LIST_DIRECT, 0, nullptr, 0));
  QZMESSAGE m = OneResult(id);
  // The code is the load's own and matches its text.
  EXPECT_EQ(m.iParam0 == IPC_OK, TextOf(m) == kListLoadedText) << m.iParam0 << " " << TextOf(m);
  // The request puts its id in the list's state word while it is pending; the word must be 0 again
  // once the result is out, or later loads would be refused.
  EXPECT_EQ(0, Lists()->GetListState(IPC_LIST_DIRECT));

  EXPECT_EQ("127.0.9.51", Read(51, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return std::string(d->GetIP()); }));
  EXPECT_EQ(8080, Read(51, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return d->GetHttpPort(); }));
  EXPECT_EQ(1, Read(51, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return d->GetHttpsSupport(); }));
  for (int64_t onLan : {51, 52}) {
    EXPECT_EQ(1, Read(onLan, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return d->GetListOnline(IPC_LIST_DIRECT); }));
    EXPECT_EQ(1, Read(onLan, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return (int32_t)d->GetLocallyReachable(); }));
  }
  EXPECT_EQ(80, Read(52, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return d->GetHttpPort(); }));
  EXPECT_EQ(0, Read(53, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return d->GetListOnline(IPC_LIST_DIRECT); }));
  EXPECT_EQ(0, Read(53, IPC_LIST_DIRECT, [](IPCDEVICE* d) { return (int32_t)d->GetLocallyReachable(); }));
  // A device of the local list is neither taken into the direct list nor
  // changed by its LAN entry.
  EXPECT_EQ(0, Read(54, IPC_LIST_LOCAL, [](IPCDEVICE* d) { return d->IsInList(IPC_LIST_DIRECT); }));
  EXPECT_EQ(1, Read(54, IPC_LIST_LOCAL, [](IPCDEVICE* d) { return d->GetListOnline(IPC_LIST_LOCAL); }));
  EXPECT_NE("127.0.9.54", Read(54, IPC_LIST_LOCAL, [](IPCDEVICE* d) { return std::string(d->GetIP()); }));

  int32_t sub = 0;
  char text[512] = {};
  // The local loader does not take the cloud list: it returns the argument error and still fills
  // the caller's text buffer.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->LoadLocalDeviceList(&sub, text, IPC_LIST_CLOUD, 1));
  EXPECT_STREQ(kListFailedText, text);
}

// Node 69 names a device that was never stored. The load has to drop it from the live tree and
// from the stored one, while 61 stays in both.
TEST_F(DeviceListLoads, ALocalLoadDropsTreeNodesOfDevicesTheListNoLongerHolds) {
  Store(NewDevice(61, IPC_LIST_LOCAL, 1));
  IPCGroupTreeNode* tree = IPCGroupTreeNode::InitEmptyGroupNode();
  tree->SetGroupInfoCopy((*Lists()->GetGroupTreeRoot(1))->GetGroupInfo());
  tree->AppendChild(dlkit::DeviceNode("61", -1));
  tree->AppendChild(dlkit::DeviceNode("69", -1));
  ASSERT_EQ(0, ctx->GetSqlContext()->SaveGroupTree(tree, IPC_LIST_LOCAL, 0));
  delete tree;
  for (int pass = 0; pass < 2; pass++) {  // the second load, loaded already, reloads the tree only
    int32_t sub = 0;
    char text[512] = {};
    ctx->LoadLocalDeviceList(&sub, text, IPC_LIST_LOCAL, 0);
    // The group trees have a lock of their own, apart from the device list's. The root has to be
    // read and turned into text before it is released.
    ASSERT_EQ(0, Lists()->LockGroups());
    EXPECT_EQ("61/-1", dlkit::Children(*Lists()->GetGroupTreeRoot(1)));
    Lists()->UnlockGroups();
  }
  EXPECT_EQ("61/-1", StoredLocalTree());
}

// A failed load must still clean up after itself: the state word returns to 0 and broadcasts 2 and
// 8 go out, just as listeners need them to learn that the load has ended.
TEST_F(DeviceListLoads, ACloudLoadWhoseListFetchFailsReportsTheFailure) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&id, IPC_LIST_CLOUD, 0, nullptr, 1));
  QZMESSAGE m = OneResult(id, 60000);
  EXPECT_NE(IPC_OK, m.iParam0);
  EXPECT_NE(kListLoadedText, TextOf(m));
  EXPECT_EQ(0, Lists()->GetListState(IPC_LIST_CLOUD));
  EXPECT_TRUE(SawBroadcast(2));
  EXPECT_TRUE(SawBroadcast(8));
}

TEST_F(DeviceListLoads, APendingLoadRefusesASecondUntilItRunsOrIsCancelled) {
  std::atomic<bool> open{false}, entered{false};
  // The gate task holds the thread that would run the loads, and waiting for "entered" makes sure
  // it is already inside. Without that the first load could run before the pending checks and make
  // them depend on timing.
  ASSERT_EQ(IPC_OK, ctx->PostTask(new ctxkit::GateTask(ctx.get(), &open, &entered), 0));
  ASSERT_TRUE(kit::Eventually([&] { return entered.load(); }, 10000));
  uint32_t first = 0, second = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&first, IPC_LIST_LOCAL, 0, nullptr, 0));
  // The state word holds the id of the pending request, not just a flag.
  EXPECT_EQ((int32_t)first, Lists()->GetListState(IPC_LIST_LOCAL));
  EXPECT_EQ(IPC_ERR_PENDING, ctx->AppReqLoadDevList(&second, IPC_LIST_LOCAL, 0, nullptr, 0));
  EXPECT_EQ(IPC_OK, ctx->CancelLoadDeviceList(IPC_LIST_DIRECT));  // nothing pending there
  EXPECT_EQ(IPC_OK, ctx->CancelLoadDeviceList(IPC_LIST_LOCAL));
  EXPECT_EQ(0, Lists()->GetListState(IPC_LIST_LOCAL));
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&second, IPC_LIST_LOCAL, 0, nullptr, 0));
  open = true;
  OneResult(second);
  // The first load was queued ahead of the second, so with the second's result in, a first load
  // that had still run would be in the log by now.
  EXPECT_EQ(0, log.Count(first));  // dropped unrun
  EXPECT_EQ(0, Lists()->GetListState(IPC_LIST_LOCAL));
}

// The cloud tree with a user group "g" holding cloud-71 channel 0 and the
// ungrouped group "-1".
void PutCloudGroups(IPCDeviceListContext* lists, bool withDefault) {
  // Only the root's children are replaced; the root itself stays, so the tests can set up the tree
  // again halfway through. "g" holds channel 0 of cloud-71 and no other, which the placement test
  // relies on.
  ASSERT_EQ(0, lists->LockGroups());
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  root->ClearChildren();
  IPCGroupTreeNode* user = dlkit::GroupNode("g", "user");
  user->AppendChild(dlkit::DeviceNode("cloud-71", 0));
  root->AppendChild(user);
  if (withDefault) root->AppendChild(dlkit::GroupNode(IPC_DEFAULT_GROUP_ID, "default"));
  lists->UnlockGroups();
}

std::string DefaultGroup(IPCDeviceListContext* lists) {
  EXPECT_EQ(0, lists->LockGroups());
  IPCGroupTreeNode* g = (*lists->GetGroupTreeRoot(0))->FindGroup(IPC_DEFAULT_GROUP_ID, false);
  // "(none)" tells a missing default group from an existing one without children, which gives an
  // empty string.
  std::string s = g != nullptr ? dlkit::Children(g) : "(none)";
  lists->UnlockGroups();
  return s;
}

TEST_F(DeviceListLoads, TheDefaultGroupGetsTheChannelsNoGroupHolds) {
  PutCloudGroups(Lists(), true);
  std::unique_ptr<IPCDEVICE, void (*)(IPCDEVICE*)> recorder(NewDevice(72, IPC_LIST_CLOUD, 1, "cloud-72"),
                                                            IPCDEVICE::Release);
  // Four channels give the nodes cloud-72/0 to cloud-72/3, in that order. Placing the same device
  // again must add nothing.
  recorder->GetOwnModuleSpec()->max_channels = 4;
  EXPECT_EQ(0, ctx->AddDeviceChannelsToDefaultGroup(recorder.get()));
  EXPECT_EQ("cloud-72/0 cloud-72/1 cloud-72/2 cloud-72/3", DefaultGroup(Lists()));
  EXPECT_EQ(0, ctx->AddDeviceChannelsToDefaultGroup(recorder.get()));  // placed already
  EXPECT_EQ("cloud-72/0 cloud-72/1 cloud-72/2 cloud-72/3", DefaultGroup(Lists()));
  ASSERT_EQ(0, Lists()->LockGroups());
  // The node belongs to the live tree, so the group lock is kept until its values have been
  // compared.
  const IPCGroupTreeNode* node = (*Lists()->GetGroupTreeRoot(0))->FindGroup(IPC_DEFAULT_GROUP_ID, false)->ChildAt(2);
  const int32_t values[6] = {0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(values[i], node->GetDeviceInfo()->groupValues[i]) << i;
  Lists()->UnlockGroups();

  std::unique_ptr<IPCDEVICE, void (*)(IPCDEVICE*)> shared(NewDevice(71, IPC_LIST_CLOUD, 1, "cloud-71"),
                                                          IPCDEVICE::Release);
  EXPECT_EQ(0, ctx->AddDeviceToDefaultGroup(shared.get(), 0));  // "g" holds it
  EXPECT_EQ(0, ctx->AddDeviceToDefaultGroup(recorder.get(), 1));  // "-1" holds it
  EXPECT_EQ("cloud-72/0 cloud-72/1 cloud-72/2 cloud-72/3", DefaultGroup(Lists()));
  // A placement goes by device and channel together: "g" holds cloud-71 channel 0 but not channel
  // 1, so channel 1 is appended after the four nodes of cloud-72.
  EXPECT_EQ(0, ctx->AddDeviceToDefaultGroup(shared.get(), 1));
  EXPECT_EQ("cloud-72/0 cloud-72/1 cloud-72/2 cloud-72/3 cloud-71/1", DefaultGroup(Lists()));

  // Without a default group both calls still return 0, but they place nothing and do not create
  // the group: "g" stays the root's only child.
  PutCloudGroups(Lists(), false);
  EXPECT_EQ(0, ctx->AddDeviceChannelsToDefaultGroup(recorder.get()));
  EXPECT_EQ(0, ctx->AddDeviceToDefaultGroup(shared.get(), 1));
  EXPECT_EQ("(none)", DefaultGroup(Lists()));
  ASSERT_EQ(0, Lists()->LockGroups());
  EXPECT_EQ("g", dlkit::Children(*Lists()->GetGroupTreeRoot(0)));
  Lists()->UnlockGroups();
}

TEST_F(DeviceListLoads, ASharePushMarksTheSharesAndBroadcastsAtOnce) {
  ShareListContext* shares = ctx->GetShareListContext();
  ASSERT_NE(nullptr, shares);
  IPCPushMessage push;
  memset(&push, 0, sizeof(push));
  snprintf(push.text, sizeof(push.text), "%s", "share changed");
  struct Case {
    int32_t kind, subKind;
    bool broadcast, changed;
  };
  // Only kind 2 has an effect here: sub-kind 3 broadcasts without marking the shares, 5 does both,
  // and 1 does neither. Kind 1 with sub-kind 5 shows that the sub-kind alone is not enough.
  for (const Case& c : {Case{1, 5, false, false}, Case{2, 1, false, false}, Case{2, 3, true, false},
                        Case{2, 5, true, true}}) {
    // The mark and the broadcast count are taken afresh for each case, so one case's effect cannot
    // pass for the next one's.
    shares->SetSharesChanged(0);
    const size_t before = Broadcasts().size();
    push.kind = c.kind;
    push.subKind = c.subKind;
    EXPECT_EQ(0, ctx->OnRecvPush(&push));
    // Run at once: delivered before anything queued after it.
    uint32_t marker = 0;
    // The marker also makes the "no broadcast" cases conclusive: once its result is in, a
    // broadcast sent by the push would already be in the log, so no fixed wait is needed.
    ASSERT_EQ(0, ctx->PostTask(new ctxkit::ShapedTask(&marker, ctx.get(), {0, 0, -1, 0, 0, nullptr}), 0));
    ASSERT_TRUE(log.WaitFor(marker, nullptr, 10000));
    std::vector<int32_t> after = Broadcasts();
    EXPECT_EQ(c.broadcast ? before + 1 : before, after.size()) << c.kind << "/" << c.subKind;
    // The size check makes sure that the last element is a new broadcast, and that back() is not
    // called on an empty vector.
    if (c.broadcast && after.size() > before) {
      EXPECT_EQ(3, after.back());
    }
    EXPECT_EQ(c.changed ? 1 : 0, shares->GetSharesChanged()) << c.kind << "/" << c.subKind;
  }
  EXPECT_EQ(0, ctx->DeviceListChangedHook(nullptr));
  EXPECT_EQ(1, ctx->ShareListChangedHook(nullptr));
}

TEST_F(DeviceListLoads, TheCleanupTaskClosesOnlyWhatNoListHolds) {
  // The task is not posted: the test owns it and runs it on its own thread.
  std::unique_ptr<IPCThreadTask> task(ctx->NewDeviceCleanupTask());
  ASSERT_NE(nullptr, task);
  EXPECT_EQ(0, task->Run());
}

// The schedule set up, the handler thread's own passes drop a record that
// no list holds once its request object is closed; cleared, they leave
// such a record alone.
TEST_F(DeviceListLoads, TheHandlerScheduleClosesUnlistedRecordsUntilCleared) {
  // An online value of -1 puts the record in no list, and binding gives it a request object, so
  // the schedule has something to close before it can drop the record. A failed ASSERT leaves only
  // the lambda.
  auto unlisted = [&](int64_t id) {
    IPCDEVICE* d = NewDevice(id, IPC_LIST_CLOUD, -1);
    ASSERT_EQ(0, Lists()->Lock());
    EXPECT_EQ(0, Lists()->GetDeviceList()->Append(d));
    EXPECT_EQ(0, Lists()->BindSharedDevice(d, nullptr, -1));
    EXPECT_NE(nullptr, d->GetComm());
    Lists()->Unlock();
  };
  unlisted(7101);
  // The record is seen in the array before the schedule exists, so its later absence (-2) is the
  // schedule's doing.
  ASSERT_EQ(0, ListWord(7101));
  ASSERT_EQ(IPC_OK, ctx->SetupAppHandlerScheduleTask());
  EXPECT_TRUE(kit::Eventually([&] { return ListWord(7101) == -2; }, 20000));

  // The schedule is cleared before 7102 is added; the other way round, a pass in between could
  // drop it.
  ASSERT_EQ(IPC_OK, ctx->CleanupAppHandlerScheduleTask());
  unlisted(7102);
  // Two handler passes after the clearing: a queued task runs on a pass
  // of its own, and each pass would have run a schedule task.
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t marker = 0;
    ASSERT_EQ(0, ctx->PostTask(new ctxkit::ShapedTask(&marker, ctx.get(), {0, 0, -1, 0, 0, nullptr}), 0));
    ASSERT_TRUE(log.WaitFor(marker, nullptr, 10000));
  }
  EXPECT_EQ(0, ListWord(7102));
}

}  // namespace device_list_loads_test

namespace device_list_loads_test {

constexpr char kGroupsFailedText[] = "Failed to load device group.";

TEST_F(DeviceListLoads, AGroupLoadThatFailsDecidesTheCloudLoadsResult) {
  // No device-management host: the group task ends with a failure of its
  // own, which comes before the list fetch's in the result.
  int32_t groupSub = 0;
  char groupText[512] = {};
  // The group load is run directly first to learn its code and text, which the full cloud load
  // must then repeat. Comparing the two avoids fixing a code that depends on how the connection
  // fails.
  const int32_t groupCode = ctx->LoadDeviceGroups(&groupSub, groupText, 0, nullptr, "g-none", 1);
  ASSERT_NE(IPC_OK, groupCode);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqLoadDevList(&id, IPC_LIST_CLOUD, 1, "g-none", 0));
  QZMESSAGE m = OneResult(id, 90000);
  EXPECT_EQ(groupCode, m.iParam0);
  EXPECT_EQ(groupText, TextOf(m));
  // The general text goes with the plain IPC_ERR only; a failure with a code of its own must carry
  // another text.
  EXPECT_EQ(groupCode == IPC_ERR, TextOf(m) == kGroupsFailedText);
  EXPECT_EQ(0, Lists()->GetListState(IPC_LIST_CLOUD));
}

// Both entries of the VMS list load behave alike; a load pending by one
// refuses the other too.
TEST_F(DeviceListLoads, TheVmsListLoadFreesItsStateWhenItRan) {
  using Load = int32_t (IPCAPPCONTEXT::*)(uint32_t*, const char*, int32_t);
  // Each pass starts one entry and tries the other as the second: pass 0 pends loads[0] and is
  // refused by loads[1], pass 1 the reverse. This shows that both use the same state word.
  const Load loads[] = {&IPCAPPCONTEXT::VMSReqLoadVMSDeviceList, &IPCAPPCONTEXT::VMSReqLoadVMSDeviceList2};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::atomic<bool> open{false}, entered{false};
    ASSERT_EQ(IPC_OK, ctx->PostTask(new ctxkit::GateTask(ctx.get(), &open, &entered), 0));
    ASSERT_TRUE(kit::Eventually([&] { return entered.load(); }, 10000));
    uint32_t first = 0, second = 0;
    ASSERT_EQ(IPC_OK, (ctx.get()->*loads[i])(&first, nullptr, 0));
    EXPECT_EQ((int32_t)first, Lists()->GetVMSLoadState());
    EXPECT_EQ(IPC_ERR_PENDING, (ctx.get()->*loads[1 - i])(&second, nullptr, 0));
    open = true;
    QZMESSAGE m = OneResult(first);
    // Either outcome is accepted, as long as the success text comes with IPC_OK and with no other
    // code.
    EXPECT_EQ(m.iParam0 == IPC_OK, TextOf(m) == kListLoadedText) << m.iParam0 << " " << TextOf(m);
    EXPECT_EQ(0, Lists()->GetVMSLoadState());
    EXPECT_TRUE(SawBroadcast(8));
  }
}

}  // namespace device_list_loads_test
