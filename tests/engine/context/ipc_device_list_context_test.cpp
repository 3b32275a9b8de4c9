// The device-list context on its own (no app context): lookups, copies,
// state changes, AddDevice without a connect step, dev.db loads and writes,
// and the release of records in no list.
#include <gtest/gtest.h>

#include <string>

#include "engine/comm/qzwcommhl.h"
#include "tests/engine/context/device_list_kit.h"

using dlkit::Id;
using dlkit::NewDevice;

namespace {

// Code texts: the prefix, a 16-character id, a tail.
const char kCode[] = "QZ1ABCDEF0123456789000";
// Differs from kCode only in the last three characters, 111 against 000, so a match between the
// two shows that the tail is ignored.
const char kCodeOtherTail[] = "QZ1ABCDEF0123456789111";

// Looks for two records, a at index 0 in the local list and b at index 1 in the cloud list, by
// each kind of key. The misses matter as much as the hits: they show which list a lookup is
// confined to.
TEST(DeviceListLookups, MatchByIdListTextAddressAndCode) {
  dlkit::ListAlone f;
  IPCDEVICE* a = f.Put(NewDevice(10, IPC_LIST_LOCAL, 1, "cloud-a"));
  IPCDEVICE* b = f.Put(NewDevice(11, IPC_LIST_CLOUD, 0, "cloud-b", kCode));
  b->SetHttpPort(8443);
  IPCDeviceId idA = Id(10, IPC_LIST_LOCAL), idAcloud = Id(10, IPC_LIST_CLOUD), any = Id(10, IPC_LIST_ALL);
  int32_t index = -1;

  EXPECT_EQ(a, f.list.FindDevice(&index, &idA, 0));
  EXPECT_EQ(0, index);
  EXPECT_EQ(nullptr, f.list.FindDevice(nullptr, &idAcloud, 0));
  // With the last argument 1 the list type is ignored, so the cloud id finds a, which is only in
  // the local list. With 0 the type must match, unless it is IPC_LIST_ALL as in the next check.
  EXPECT_EQ(a, f.list.FindDevice(nullptr, &idAcloud, 1));
  EXPECT_EQ(a, f.list.FindDevice(nullptr, &any, 0));
  EXPECT_EQ(1, f.list.FindDeviceIndex(&index, &idA));
  EXPECT_EQ(0, f.list.FindDeviceIndex(&index, &idAcloud));
  IPCDeviceId idB = Id(11, IPC_LIST_CLOUD);
  // The last argument is how many records are searched: 1 covers only a, and b at index 1 needs 2.
  EXPECT_EQ(nullptr, IPCDeviceListContext::FindDeviceInArray(nullptr, &idB, f.list.GetDeviceList(), 1));
  EXPECT_EQ(b, IPCDeviceListContext::FindDeviceInArray(&index, &idB, f.list.GetDeviceList(), 2));

  // A last argument of 1 reads the text as a decimal device id, and the whole text must be a
  // number. With 0 the text is compared with the cloud ids of the cloud list.
  EXPECT_EQ(a, f.list.FindDeviceByIdText(nullptr, "10", 1));
  EXPECT_EQ(nullptr, f.list.FindDeviceByIdText(nullptr, "10x", 1));
  EXPECT_EQ(nullptr, f.list.FindDeviceByIdText(nullptr, "", 1));
  EXPECT_EQ(b, f.list.FindDeviceByIdText(&index, "cloud-b", 0));
  EXPECT_EQ(1, index);
  EXPECT_EQ(nullptr, f.list.FindDeviceByIdText(nullptr, "cloud-a", 0));  // not in the cloud list

  // The third argument picks the field to compare: 0 the cloud id, 1 the IP address, 2 the code.
  // The value 3 finds nothing, even for a text that matches under 0.
  EXPECT_EQ(b, f.list.FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, "cloud-b"));
  EXPECT_EQ(b, f.list.FindDeviceByText(nullptr, IPC_LIST_CLOUD, 1, b->GetIP()));
  EXPECT_EQ(b, f.list.FindDeviceByText(nullptr, IPC_LIST_CLOUD, 2, kCodeOtherTail));  // same id inside
  EXPECT_EQ(nullptr, f.list.FindDeviceByText(nullptr, IPC_LIST_CLOUD, 2, ""));
  EXPECT_EQ(nullptr, f.list.FindDeviceByText(nullptr, IPC_LIST_CLOUD, 3, "cloud-b"));
  EXPECT_EQ(nullptr, f.list.FindDeviceByText(nullptr, IPC_LIST_LOCAL, 2, kCode));  // a has no code

  // This lookup returns the device id, not the record, and -1 when that list has no such device.
  EXPECT_EQ(11, f.list.FindDeviceByKeyText("cloud-b", IPC_LIST_CLOUD));
  EXPECT_EQ(-1, f.list.FindDeviceByKeyText("cloud-b", IPC_LIST_LOCAL));
  EXPECT_EQ(b, f.list.FindDeviceByIpPort(b->GetIP(), 8443));
  EXPECT_EQ(nullptr, f.list.FindDeviceByIpPort(b->GetIP(), 80));
  EXPECT_EQ(1, f.list.HasDeviceWithIP(a->GetIP()));
  EXPECT_EQ(0, f.list.HasDeviceWithIP("127.9.9.9"));
  EXPECT_EQ(1, f.list.CountDevicesInList(IPC_LIST_CLOUD));
  EXPECT_EQ(2, f.list.CountDevicesInList(IPC_LIST_ALL));
}

TEST(DeviceListLookups, QrCodesCompareByIdUnlessWhole) {
  // At 256 characters the codes are compared whole. Index 200 lies far past the id, which sits at
  // indexes 3 to 18, so only a whole comparison can see the difference.
  std::string whole(256, 'Q');
  std::string wholeOther = whole;
  wholeOther[200] = 'R';
  struct Case {
    const char* name;
    std::string searched, listed;
    bool match;
  } cases[] = {
      {"same id, other tail", kCode, kCodeOtherTail, true},
      {"same text", "plain", "plain", true},
      {"other id", kCode, "QZ1XXXXXX0123456789000", false},
      {"empty searched", "", kCode, false},
      {"empty listed", kCode, "", false},
      {"whole texts equal", whole, whole, true},
      {"whole texts differ past the id", whole, wholeOther, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.match, IPCDeviceListContext::QrCodesMatch(c.searched.c_str(), c.listed.c_str()));
  }
}

TEST(DeviceListCopies, OnlineThenOfflineThenSharedAsCopies) {
  dlkit::ListAlone f;
  f.Put(NewDevice(1, IPC_LIST_LOCAL, 0));
  f.Put(NewDevice(2, IPC_LIST_CLOUD, 1));
  IPCDEVICE* shared = f.Put(NewDevice(3, IPC_LIST_CLOUD, 1));
  shared->GetBasicInfo()->sharedIn = 1;
  f.Put(NewDevice(4, IPC_LIST_CLOUD, 0));
  IPCDEVICE* listedOnline = f.Put(NewDevice(5, IPC_LIST_CLOUD, 1));

  IPCDEVICELIST out;
  // A null output list only counts. The last argument 0 leaves out shared-in device 3 and gives 2,
  // 4 and 5; with 1 it is included and the count is four.
  EXPECT_EQ(3, f.list.CopyDevices(nullptr, IPC_LIST_CLOUD, 0));
  ASSERT_EQ(4, f.list.CopyDevices(&out, IPC_LIST_CLOUD, 1));
  // Devices 2 and 5 are online and keep their list order, 4 is offline, and 3 comes last because
  // it is shared in, although it is online.
  int64_t order[] = {2, 5, 4, 3};
  for (int i = 0; i < 4; i++) EXPECT_EQ(order[i], out.Get(i)->GetDeviceID());
  // Copies: changing one leaves the list's record alone.
  EXPECT_NE(listedOnline, out.Get(1));
  out.Get(1)->SetAlias("changed");
  EXPECT_STREQ("", listedOnline->GetAlias());

  // The flags go on the list's own records, because the collectors read the list and not the
  // copies in out. Device 5 gets both flags, shared-in device 3 only video_share.
  listedOnline->GetOwnModuleSpec()->msg_push = 1;
  listedOnline->GetOwnModuleSpec()->video_share = 1;
  shared->GetOwnModuleSpec()->video_share = 1;
  IPCDEVICELIST flagged, sharing;
  EXPECT_EQ(1, f.list.CollectFlaggedDevices(&flagged, IPC_LIST_CLOUD));
  EXPECT_EQ(1, f.list.CollectSharedCloudDevices(&sharing));  // the shared-in one is left out
  EXPECT_EQ(5, sharing.Get(0)->GetDeviceID());
}

// A list state is 1 for online, 0 for listed but offline and -1 for not in that list. The calls
// build on each other, so their order matters: each check sees what the earlier ones left behind.
TEST(DeviceListState, ListStatesAndWords) {
  dlkit::ListAlone f;
  IPCDEVICE* cloud = f.Put(NewDevice(1, IPC_LIST_CLOUD, 1));
  IPCDEVICE* shared = f.Put(NewDevice(2, IPC_LIST_CLOUD, 1));
  shared->GetBasicInfo()->sharedIn = 1;
  // The shared device is in two lists, so the test can show that clearing shared-in devices takes
  // it out of the cloud list only.
  shared->SetListOnline(1, IPC_LIST_LOCAL);
  IPCDEVICE* vms = f.Put(NewDevice(3, IPC_LIST_LOCAL, 1, "vms-3"));
  vms->GetState()->basic.vmsRegionKey = 77;
  vms->SetVmsTag(2);

  f.list.ResetCloudDeviceStates();
  EXPECT_EQ(0, cloud->GetListOnline(IPC_LIST_CLOUD));
  f.list.ClearSharedInDevices();
  EXPECT_EQ(-1, shared->GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ(1, shared->GetListOnline(IPC_LIST_LOCAL));
  EXPECT_EQ(0, shared->GetBasicInfo()->sharedIn);
  // The key 77 fits the record in both calls. With 5 the text stays; with 2, the tag given to the
  // record, it is emptied.
  f.list.ClearDeviceKeyText(5, 77);
  EXPECT_STREQ("vms-3", vms->GetCloudDeviceID());
  f.list.ClearDeviceKeyText(2, 77);
  EXPECT_STREQ("", vms->GetCloudDeviceID());
  f.list.ClearAllListStates(1);
  EXPECT_EQ(0, f.list.CountDevicesInList(IPC_LIST_ALL));

  EXPECT_EQ(0, f.list.GetListState(3));
  f.list.SetListState(0x01000009, 2);
  // Index 3 is out of range: the write is dropped and reading it still gives 0. Index 4 is dropped
  // in the same way for the loaded marks below.
  f.list.SetListState(5, 3);
  EXPECT_EQ(0x01000009, f.list.GetListState(2));
  EXPECT_EQ(0, f.list.GetListState(3));
  f.list.SetListLoaded(1, 1);
  f.list.SetListLoaded(1, 4);
  EXPECT_EQ(1, f.list.IsListLoaded(1));
  EXPECT_EQ(0, f.list.IsListLoaded(4));
  f.list.SetLoadedBits(0, 2);
  EXPECT_EQ(0, f.list.IsListLoaded(1));
  f.list.SetLocked(1);
  EXPECT_EQ(1, f.list.GetBusy());
  f.list.SetVMSRequestErrorDefault();
  EXPECT_EQ(-1, f.list.GetVMSRequestError()->code);
  EXPECT_STREQ("VMS service request error. Please try again later.", f.list.GetVMSRequestError()->text);
  EXPECT_EQ(-1, f.list.GetVMSRegionState()->last);
}

// AddDevice without an app context: the lists that need no connect step.
struct AddCase {
  const char* name;
  int32_t type;         // list type of the add
  int64_t id;           // device id of the prepared record
  const char* cloudId;  // of the prepared record
  const char* qr;
  // Only matters when the device is already in the list being added to: 0 then refuses with -9, 1
  // overwrites the record. A device known from another list joins without it.
  int32_t allowUpdate;
  int32_t result;
  int32_t records;    // records in the array afterwards
  int64_t updatedId;  // the record that carries the added state
  // A cloud-list record without a cloud id listed beforehand (its id), 0
  // for none.
  int64_t cloudWithoutId = 0;
};

// Each case starts with device 20 in the local list and 21 in the cloud list. A new device makes
// three records. A merge keeps two, and the record may take the new id: adding 98 with the code of
// device 20 leaves a record found under 98.
TEST(DeviceListAdd, TableOfCases) {
  const AddCase cases[] = {
      {"new local device", IPC_LIST_LOCAL, 50, "", "", 0, 0, 3, 50},
      {"listed, update refused", IPC_LIST_LOCAL, 20, "", "", 0, -9, 2, 20},
      {"listed, update allowed", IPC_LIST_LOCAL, 20, "", "", 1, 0, 2, 20},
      {"cloud id of a listed device, refused", IPC_LIST_CLOUD, 99, "cloud-21", "", 0, -9, 2, 21},
      {"cloud id of a listed device, merged", IPC_LIST_CLOUD, 99, "cloud-21", "", 1, 0, 2, 99},
      {"code of a local device, merged", IPC_LIST_CLOUD, 98, "cloud-new", kCodeOtherTail, 0, 0, 2, 98},
      {"known id in another list", IPC_LIST_CLOUD, 20, "cloud-20", "", 0, 0, 2, 20},
      // An empty cloud id names no device: the two are not the same one.
      {"two cloud records without a cloud id", IPC_LIST_CLOUD, 97, "", "", 0, 0, 4, 97, 22},
  };
  dbkit::OpenDb db;  // one file for all cases: a new one costs a second
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    IPCDeviceListContext list;
    list.SetDatabase(&db.sql);
    // The list takes over the reference of an appended record, so nothing here releases it. The
    // prepared record stays the caller's and is released at the end of the case.
    ASSERT_EQ(0, list.GetDeviceList()->Append(NewDevice(20, IPC_LIST_LOCAL, 1, "", kCode)));
    ASSERT_EQ(0, list.GetDeviceList()->Append(NewDevice(21, IPC_LIST_CLOUD, 1, "cloud-21")));
    if (c.cloudWithoutId != 0) {
      ASSERT_EQ(0, list.GetDeviceList()->Append(NewDevice(c.cloudWithoutId, IPC_LIST_CLOUD, 1, "")));
    }
    IPCDEVICE* prepared = NewDevice(c.id, c.type, 1, c.cloudId, c.qr);
    // The alias marks the added state: it must reach the listed record on success, and a refused
    // add must leave that record's alias empty.
    prepared->SetAlias("prepared");
    IPCDeviceId id = Id(c.id, c.type);
    // Starts at a value other than 0 so that the check proves AddDevice writes the code, also when
    // it refuses the add.
    int32_t code = 123;
    EXPECT_EQ(c.result, list.AddDevice(&code, prepared, &id, c.allowUpdate, 0, 0, 0, 0));
    EXPECT_EQ(0, code);
    EXPECT_EQ(c.records, list.GetDeviceList()->Count());
    IPCDeviceId updated = Id(c.updatedId, IPC_LIST_ALL);
    IPCDEVICE* d = list.FindDevice(nullptr, &updated, 1);
    ASSERT_NE(nullptr, d);
    if (c.result == 0) {
      EXPECT_STREQ("prepared", d->GetAlias());
      EXPECT_EQ(1, d->GetListOnline(c.type));
      EXPECT_STREQ("prepared", prepared->GetAlias());  // the caller gets the target back
      EXPECT_EQ("1", dbkit::RawDb(db.path).One("SELECT COUNT(*) FROM IPCDEVICE WHERE DeviceID = " +
                                               std::to_string(c.updatedId)));
    } else {
      EXPECT_STREQ("", d->GetAlias());
    }
    IPCDEVICE::Release(prepared);
  }
}

TEST(DeviceListAdd, ListTypeHoldsAtMost304) {
  IPCDeviceListContext list;  // no database: the limit, not the writes
  for (int64_t i = 1; i <= IPC_LIST_DEVICE_LIMIT; i++)
    ASSERT_EQ(0, list.GetDeviceList()->Append(NewDevice(i, IPC_LIST_DIRECT, 0)));
  // The array now holds 305 records, but the direct list still has 304: the limit counts one list
  // type, not the array. Offline devices count too, since all 304 were put in with state 0.
  ASSERT_EQ(0, list.GetDeviceList()->Append(NewDevice(1000, IPC_LIST_CLOUD, 1)));  // another list
  IPCDEVICE* extra = NewDevice(2000, IPC_LIST_DIRECT, 1);
  IPCDeviceId id = Id(2000, IPC_LIST_DIRECT);
  EXPECT_EQ(-7, list.AddDevice(nullptr, extra, &id, 0, 0, 0, 0, 0));
  EXPECT_EQ(IPC_LIST_DEVICE_LIMIT + 1, list.GetDeviceList()->Count());
  // A device of another list joins this one: it counts against its own.
  IPCDEVICE* cloudOne = NewDevice(1000, IPC_LIST_DIRECT, 1);
  IPCDeviceId moved = Id(1000, IPC_LIST_DIRECT);
  // Succeeds although the direct list is full, because record 1000 already exists and only gains a
  // second list.
  EXPECT_EQ(0, list.AddDevice(nullptr, cloudOne, &moved, 0, 0, 0, 0, 0));
  // An update of a listed device is no new device.
  IPCDEVICE* again = NewDevice(5, IPC_LIST_DIRECT, 1);
  IPCDeviceId five = Id(5, IPC_LIST_DIRECT);
  // Needs the update flag 1, since device 5 is already in the direct list and would otherwise be
  // refused with -9.
  EXPECT_EQ(0, list.AddDevice(nullptr, again, &five, 1, 0, 0, 0, 0));
  // Still 305: the refused add, the join and the update each leave the number of records as it
  // was.
  EXPECT_EQ(IPC_LIST_DEVICE_LIMIT + 1, list.GetDeviceList()->Count());
  for (IPCDEVICE* d : {extra, cloudOne, again}) IPCDEVICE::Release(d);
}

TEST(DeviceListAdd, FailedWriteIsReportedAndTheListKeepsTheDevice) {
  dlkit::ListOnDb f;
  // Closing the database under the list makes the next write fail while the list in memory works
  // on.
  ASSERT_EQ(0, f.db.sql.Close());
  IPCDEVICE* d = NewDevice(7, IPC_LIST_LOCAL, 1);
  IPCDeviceId id = Id(7, IPC_LIST_LOCAL);
  // The error concerns only the write. The device is already in the list by then and is not taken
  // out again, so a caller must not read -1 as "not added".
  EXPECT_EQ(-1, f.list.AddDevice(nullptr, d, &id, 0, 0, 0, 0, 0));
  EXPECT_EQ(1, f.list.CountDevicesInList(IPC_LIST_LOCAL));
  IPCDEVICE::Release(d);
  ASSERT_EQ(0, f.db.sql.Open(f.db.path.c_str()));
}

// A list save is one transaction over the device, capability and channel
// tables: a save that fails part way (at a channel row here) leaves the
// previous save whole in all three.
TEST(DeviceListStore, ASaveThatFailsPartWayLeavesThePreviousSaveWhole) {
  dlkit::ListOnDb f;
  for (int64_t i : {5, 6}) {
    IPCDEVICE* d = f.Put(NewDevice(i, IPC_LIST_LOCAL, 1));
    d->SetDataLoaded(1);
    d->SetSwVersion("A");
    dlkit::AddChannels(d, 2, 0x3);
  }
  // An add saves the whole list, so adding device 7 also writes 5 and 6, which were put in the
  // list without a save.
  auto add = [&](int64_t deviceId) {
    IPCDEVICE* d = NewDevice(deviceId, IPC_LIST_LOCAL, 1);
    IPCDeviceId id = Id(deviceId, IPC_LIST_LOCAL);
    int32_t rc = f.list.AddDevice(nullptr, d, &id, 0, 0, 0, 0, 0);
    IPCDEVICE::Release(d);
    return rc;
  };
  dbkit::RawDb raw(f.db.path);
  // Joins the rows of the three tables into one text, sorted in the subqueries, so that a single
  // comparison shows whether any table changed.
  auto stored = [&] {
    return raw.One("SELECT GROUP_CONCAT(DeviceID) FROM (SELECT DeviceID FROM IPCDEVICE ORDER BY DeviceID)") + " | " +
           raw.One("SELECT GROUP_CONCAT(DeviceID || ':' || FirmwareVersion) FROM (SELECT * FROM IPCDeviceCapability "
                   "ORDER BY DeviceID)") +
           " | " +
           raw.One("SELECT GROUP_CONCAT(DeviceID || '/' || ChannelID) FROM (SELECT * FROM IPCChannelInfo ORDER BY "
                   "DeviceID, ChannelID)");
  };
  ASSERT_EQ(0, add(7));
  // Device 7 appears in the first part only, because it was given neither capability data nor
  // channels.
  const std::string saved = "5,6,7 | 5:A,6:A | 5/0,5/1,6/0,6/1";
  ASSERT_EQ(saved, stored());

  ASSERT_EQ(0, f.list.Lock());
  // Changes the version in memory only. If a failed save left its capability rows behind, they
  // would read 5:B instead of 5:A.
  for (int32_t i = 0; i < f.list.GetDeviceList()->Count(); i++) f.list.GetDeviceList()->Get(i)->SetSwVersion("B");
  f.list.Unlock();
  // RAISE(ABORT) undoes only the statement that failed; what the save wrote before it goes away
  // only if the transaction is rolled back. Refusing device 6 alone lets the rows of device 5
  // through first.
  raw.Exec("CREATE TRIGGER refuse BEFORE INSERT ON IPCChannelInfo WHEN NEW.DeviceID = 6 BEGIN SELECT RAISE(ABORT, "
           "'refused'); END;");
  EXPECT_EQ(-1, add(8));
  EXPECT_EQ(saved, stored());
  // Saving only the channels meets the same trigger and must also leave the earlier rows in place.
  EXPECT_EQ(-1, f.list.SaveChannels());
  EXPECT_EQ(saved, stored());
}

TEST(DeviceListStore, LoadsOnceUntilCleared) {
  dlkit::ListOnDb f;
  for (int64_t i = 1; i <= 3; i++) {
    IPCDEVICE* d = NewDevice(i, IPC_LIST_LOCAL, 1);
    IPCDeviceId id = Id(i, IPC_LIST_LOCAL);
    ASSERT_EQ(0, f.list.AddDevice(nullptr, d, &id, 0, 0, 0, 0, 0));
    IPCDEVICE::Release(d);
  }
  // A second context on the same database starts empty and unloaded, so what it holds later comes
  // from the rows or from the append below.
  IPCDeviceListContext fresh;
  fresh.SetDatabase(&f.db.sql);
  ASSERT_EQ(0, fresh.GetDeviceList()->Append(NewDevice(2, IPC_LIST_DIRECT, 1)));  // newer than its row
  // The row of device 2 is skipped because that id is already in memory: the count is 3, not 4,
  // and the record stays out of the local list.
  ASSERT_EQ(0, fresh.LoadFromDatabase());
  EXPECT_EQ(1, fresh.IsDatabaseLoaded());
  EXPECT_EQ(3, fresh.GetDeviceList()->Count());
  IPCDeviceId two = Id(2, IPC_LIST_ALL);
  EXPECT_EQ(0, fresh.FindDevice(nullptr, &two, 1)->IsInList(IPC_LIST_LOCAL));
  EXPECT_EQ(2, fresh.GetPreviewDeviceCount(IPC_LIST_LOCAL));  // the local cameras 1 and 3

  // Written through the other context, so fresh can learn of device 4 only by reading the database
  // again.
  IPCDEVICE* later = NewDevice(4, IPC_LIST_LOCAL, 1);
  IPCDeviceId four = Id(4, IPC_LIST_LOCAL);
  ASSERT_EQ(0, f.list.AddDevice(nullptr, later, &four, 0, 0, 0, 0, 0));
  IPCDEVICE::Release(later);
  EXPECT_EQ(0, fresh.LoadFromDatabase());  // once only
  EXPECT_EQ(3, fresh.GetDeviceList()->Count());
  // Resets the loaded mark, so the next load reads the rows again and the count goes from 3 to 4.
  fresh.ClearDevices(1);
  EXPECT_EQ(0, fresh.IsDatabaseLoaded());
  ASSERT_EQ(0, fresh.LoadFromDatabase());
  EXPECT_EQ(4, fresh.GetDeviceList()->Count());
}

TEST(DeviceListDisconnect, ClosesAndDropsOnlyUnheldRecordsInNoList) {
  dlkit::ListOnDb f;
  for (int64_t i = 1; i <= 4; i++) {
    IPCDEVICE* d = NewDevice(i, IPC_LIST_LOCAL, 1);
    IPCDeviceId id = Id(i, IPC_LIST_LOCAL);
    ASSERT_EQ(0, f.list.AddDevice(nullptr, d, &id, 0, 0, 0, 0, 0));
    IPCDEVICE::Release(d);
  }
  IPCDEVICELIST* all = f.list.GetDeviceList();
  for (int32_t i = 0; i < 3; i++) {
    all->Get(i)->SetComm(new QZWCOMMHL(), 1);
    all->Get(i)->SetListOnline(-1, IPC_LIST_ALL);  // 1..3 left every list
  }
  // The pointers are taken before the first DisconnectAll, because dropping device 1 shifts the
  // indexes.
  IPCDEVICE* held = all->Get(1);
  IPCDEVICE* kept = all->Get(2);
  // The hold word keeps the record in the array but does not keep its connection open.
  kept->SetHoldB(1);
  {
    IPCDeviceHold task(held);  // a task still works on device 2
    // Counts devices 1 and 3 as closed, yet only 1 is dropped, so four records become three.
    // Device 2 is passed over whole while the task holds it.
    EXPECT_EQ(2, f.list.DisconnectAll());
    EXPECT_EQ(3, all->Count());
    EXPECT_NE(nullptr, held->GetComm());
    EXPECT_EQ(nullptr, kept->GetComm());
    EXPECT_EQ(3, kept->GetDeviceID());  // closed, its record kept
  }
  EXPECT_EQ(2, f.list.DisconnectAll());  // device 2, and device 3 again: its hold word stands
  EXPECT_EQ(2, all->Count());
  EXPECT_EQ(3, all->Get(0)->GetDeviceID());
  EXPECT_EQ(4, all->Get(1)->GetDeviceID());
  // Device 3 is still in memory but in no list, so it has no row.
  EXPECT_EQ("4", dbkit::RawDb(f.db.path).One("SELECT GROUP_CONCAT(DeviceID) FROM IPCDEVICE"));
}

}  // namespace
