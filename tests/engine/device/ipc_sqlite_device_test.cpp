// Devices, capability blocks and channels through dev.db: round trips field
// by field, the rows that are not written, refused blocks, secrets that
// never reach the file, and saves that roll back as a whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/device/field_codec.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace {

using dbkit::OpenDb;
using dbkit::RawDb;

// Saves device lists through IPCSqlite, loads them into fresh lists and compares the two, while
// RawDb runs plain SQL on the same file to inspect columns or plant rows and triggers. MakeDevice
// fills the basic fields, some of which are not stored, and FillBlocks adds the capability
// structs. LoadDeviceList has to run first, because the capability and channel loads fill devices
// already in the list. Capability and channel rows are written just for devices marked as data
// loaded. Other tests break a save with a trigger or a killed process and expect all of it or
// nothing.
IPCDEVICE* MakeDevice(int64_t id, int32_t subType) {
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(id);
  d->SetDeviceType(subType == 3 ? 1 : 0);
  d->SetSubType(subType);
  d->SetHttpPort(8080);
  d->SetVideoPort(554);
  d->SetVoiceCallMode(1);
  d->SetIP("192.0.2.10");
  d->SetAlias("Door's \"front\" camera");
  d->SetUsername("admin");
  d->SetPassword("s3cret-Pa55");
  d->SetMac("0A-1B-2C-3D-4E-5F");
  d->SetListOnline(1, IPC_LIST_CLOUD);
  d->SetListOnline(0, IPC_LIST_LOCAL);
  d->SetListOnline(1, IPC_LIST_TRANSIENT_B);
  d->SetSSID("home-net");
  d->SetQRCode("QR-123");
  d->SetHideInactive(3);
  d->SetChannelsHidden("0101");
  d->SetDevModel("M1");
  d->SetAddMode(2);
  d->SetCloudDeviceID("cloud-1");
  d->SetHttpsSupport(1);
  d->SetCapability(9);
  d->SetRemoved(1);
  d->SetChannelID(4);
  d->SetHttpsVersion(2);
  return d;
}

// Each getter is turned into text, so numbers and strings can share one comparison loop and a
// failure can name its field.
typedef std::function<std::string(const IPCDEVICE*)> Field;

TEST(IPCSqliteDeviceTest, DeviceRowsRoundTripFieldByField) {
  OpenDb db;
  IPCDEVICELIST saved;
  // This id needs more than 32 bits, so a column read as a 32-bit integer would lose its upper
  // part.
  saved.Append(MakeDevice(0x0A1B2C3D4E5FLL, 0));
  saved.Append(MakeDevice(77, 4));  // a doorbell: its voice-call mode is stored inverted
  IPCDEVICE* upnp = MakeDevice(78, 0);
  upnp->SetUpnpVideoPortFlag(1);
  // With the flag set, this slot holds the video port in use. The save stores 10554 in place of
  // the 554 from MakeDevice, and the load returns it as the ordinary video port.
  upnp->GetSettings()->upnpStatus[9] = 10554;
  saved.Append(upnp);
  // Taken before the save, so that a save which strips the transient lists from the object itself,
  // and not just from the stored value, is noticed.
  int32_t word = saved.Get(0)->GetListState();
  ASSERT_EQ(0, db.sql.SaveDeviceList(&saved));
  EXPECT_EQ(word, saved.Get(0)->GetListState());  // the transient entries stay in memory

  IPCDEVICELIST loaded;
  ASSERT_EQ(0, db.sql.LoadDeviceList(&loaded));
  ASSERT_EQ(3, loaded.Count());
  // The video port is not in this table because the UPnP device comes back with another port than
  // its plain one. User name and password are checked on their own below.
  const struct {
    const char* name;
    Field field;
  } fields[] = {
      {"DeviceID", [](const IPCDEVICE* d) { return std::to_string(d->GetDeviceID()); }},
      {"Type", [](const IPCDEVICE* d) { return std::to_string(d->GetDeviceType()); }},
      {"HttpPort", [](const IPCDEVICE* d) { return std::to_string(d->GetHttpPort()); }},
      {"VoiceCallMode", [](const IPCDEVICE* d) { return std::to_string(d->GetVoiceCallMode()); }},
      {"IP", [](const IPCDEVICE* d) { return std::string(d->GetIP()); }},
      {"Alias", [](const IPCDEVICE* d) { return std::string(d->GetAlias()); }},
      {"Mac", [](const IPCDEVICE* d) { return std::string(d->GetMac()); }},
      {"SSID", [](const IPCDEVICE* d) { return std::string(d->GetSSID()); }},
      {"QRCode", [](const IPCDEVICE* d) { return std::string(d->GetQRCode()); }},
      {"HideInactive", [](const IPCDEVICE* d) { return std::to_string(d->GetHideInactive()); }},
      {"ChannelsHidden", [](const IPCDEVICE* d) { return std::string(d->GetChannelsHidden(), 512); }},
      {"DevModel", [](const IPCDEVICE* d) { return std::string(d->GetDevModel()); }},
      {"AddMode", [](const IPCDEVICE* d) { return std::to_string(d->GetAddMode()); }},
      {"SubType", [](const IPCDEVICE* d) { return std::to_string(d->GetSubType()); }},
      {"CloudDeviceID", [](const IPCDEVICE* d) { return std::string(d->GetCloudDeviceID()); }},
      {"HttpsSupport", [](const IPCDEVICE* d) { return std::to_string(d->GetHttpsSupport()); }},
  };
  // Rows come back in the table's own order (by DeviceID): match by key.
  auto find = [&](int64_t id) { return loaded.FindByKey(nullptr, DeviceKey{id, IPC_LIST_ALL, -1}, true); };
  for (int i = 0; i < 3; i++) {
    const IPCDEVICE* back = find(saved.Get(i)->GetDeviceID());
    ASSERT_NE(nullptr, back) << i;
    for (const auto& f : fields) EXPECT_EQ(f.field(saved.Get(i)), f.field(back)) << f.name << " of " << i;
  }
  for (int i = 0; i < 3; i++) {
    const IPCDEVICE* d = loaded.Get(i);
    EXPECT_EQ(2 + 4, d->GetListState());  // lists 3 and 4 are never stored
    // Sealed in the file, back in memory after the load.
    EXPECT_STREQ("admin", d->GetUsername());
    EXPECT_STREQ("s3cret-Pa55", d->GetPassword());
    // MakeDevice set these four to 9, 1, 4 and 2. They are not carried by the device row, so a
    // loaded device starts again from 0.
    EXPECT_EQ(0, d->GetCapability());
    EXPECT_EQ(0, d->GetRemoved());
    EXPECT_EQ(0, d->GetChannelID());
    EXPECT_EQ(0, d->GetHttpsVersion());
  }
  EXPECT_EQ(554, find(0x0A1B2C3D4E5FLL)->GetVideoPort());
  EXPECT_EQ(10554, find(78)->GetVideoPort());  // the port that was in use
  // The inversion has to happen on both sides: 1 is stored inverted and must be turned back on
  // load. Changing just one side would give 0 here.
  EXPECT_EQ(1, find(77)->GetVoiceCallMode());
  // Credentials never reach the file in clear.
  ASSERT_EQ(0, db.sql.Close());
  EXPECT_EQ(std::string::npos, kit::ReadFile(db.path).find("s3cret-Pa55"));
  // The search covers the whole file, so a table or column name containing this word would fail it
  // as well.
  EXPECT_EQ(std::string::npos, kit::ReadFile(db.path).find("admin"));
  RawDb raw(db.path);
  // With position 0, rfind can match at the very start alone, so a result of 0 means that the
  // stored text begins with this prefix.
  EXPECT_EQ(0u, raw.One("SELECT Password FROM IPCDEVICE WHERE DeviceID = 77").rfind("gcm1:", 0));
  ASSERT_EQ(0, db.sql.Open(db.path.c_str()));
}

TEST(IPCSqliteDeviceTest, TransientOnlyDeviceRowIsDeleted) {
  OpenDb db;
  IPCDEVICELIST list;
  list.Append(MakeDevice(5, 0));
  ASSERT_EQ(0, db.sql.SaveDeviceList(&list));
  list.Get(0)->SetListState(64 | 512);  // lists 3 and 4 only
  // The first save wrote a row, so skipping the device now would not be enough: the old row has to
  // be removed.
  ASSERT_EQ(0, db.sql.SaveDeviceList(&list));
  EXPECT_EQ(64 | 512, list.Get(0)->GetListState());
  EXPECT_EQ("0", RawDb(db.path).One("SELECT COUNT(*) FROM IPCDEVICE"));
}

TEST(IPCSqliteDeviceTest, FailingRowRollsTheWholeSaveBack) {
  OpenDb db;
  {
    RawDb raw(db.path);
    // The trigger refuses a single id, so the rows around it would be written normally and can
    // show whether the save was undone.
    raw.Exec("CREATE TRIGGER refuse BEFORE INSERT ON IPCDEVICE WHEN NEW.DeviceID = 666 BEGIN SELECT RAISE(ABORT, "
             "'refused'); END;");
    raw.Exec("CREATE TRIGGER refuseChannel BEFORE INSERT ON IPCChannelInfo WHEN NEW.ChannelID = 6 BEGIN SELECT "
             "RAISE(ABORT, 'refused'); END;");
  }
  IPCDEVICELIST list;
  list.Append(MakeDevice(1, 0));
  list.Append(MakeDevice(666, 0));
  list.Append(MakeDevice(3, 0));
  EXPECT_EQ(-1, db.sql.SaveDeviceList(&list));
  // Device 1 stands before the refused one in the list, and device 3 after it; neither may remain.
  EXPECT_EQ("0", RawDb(db.path).One("SELECT COUNT(*) FROM IPCDEVICE"));
  IPCDEVICE* d = list.Get(0);
  // Channels of a device without this flag are skipped, and the save below would then succeed
  // without reaching the trigger.
  d->SetDataLoaded(1);
  // Channel 6 is refused with others before and after it, so an empty table shows that the
  // accepted rows were taken back too.
  for (int c = 0; c < 8; c++) {
    IPCChannel* ch = new IPCChannel();
    ch->SetChannelId(c);
    d->GetChannelList()->Append(ch);
  }
  EXPECT_EQ(-1, db.sql.SaveChannelInfo(&list));
  EXPECT_EQ("0", RawDb(db.path).One("SELECT COUNT(*) FROM IPCChannelInfo"));
}

int CountDeviceCommit(void* count) {
  ++*static_cast<int*>(count);
  // SQLite turns the commit into a rollback when the hook returns anything but 0, so this must
  // stay 0 for a hook that just counts.
  return 0;
}

// Some answered devices with the whole list's channels: one commit, and a
// refused channel row leaves the devices' rows of that save unwritten too.
TEST(IPCSqliteDeviceTest, DevicesWithDetailsAreOneTransaction) {
  OpenDb db;
  RawDb(db.path).Exec("CREATE TRIGGER refuseChannel BEFORE INSERT ON IPCChannelInfo WHEN NEW.ChannelID = 6 BEGIN "
                      "SELECT RAISE(ABORT, 'refused'); END;");
  IPCDEVICELIST list;
  for (int64_t id : {1, 2, 3}) list.Append(MakeDevice(id, 0));
  IPCDEVICE* loaded = list.Get(0);
  // Device 1 alone is marked as loaded, so it alone can contribute capability and channel rows.
  loaded->SetDataLoaded(1);
  for (int c : {5, 6}) {
    IPCChannel* ch = new IPCChannel();
    ch->SetChannelId(c);
    loaded->GetChannelList()->Append(ch);
  }
  IPCDEVICELIST answered;
  // The answered list holds copies of devices 1 and 3. Device 2 stays in the whole list without
  // having answered, and no row is expected for it.
  for (int i : {0, 2}) {
    IPCDEVICE* copy = new IPCDEVICE();
    IPCDEVICE::CopyFrom(list.Get(i), copy);
    answered.Append(copy);
  }
  int commits = 0;
  // The hook belongs to this one connection, so commits made through RawDb do not disturb the
  // count.
  sqlite3_commit_hook(db.sql.Handle(), &CountDeviceCommit, &commits);
  EXPECT_EQ(-1, db.sql.SaveDevicesWithDetails(&answered, &list));
  for (const char* table : {"IPCDEVICE", "IPCDeviceCapability", "IPCChannelInfo"}) {
    EXPECT_EQ("0", RawDb(db.path).One((std::string("SELECT COUNT(*) FROM ") + table).c_str())) << table;
  }
  // Dropping channel 6 removes the cause of the refusal, and the same two lists can then be saved
  // without any other repair.
  ASSERT_EQ(0, loaded->GetChannelList()->RemoveAt(1));
  EXPECT_EQ(0, db.sql.SaveDevicesWithDetails(&answered, &list));
  // One commit covers all three tables, and the refused attempt before it added none.
  EXPECT_EQ(1, commits);
  // The hook holds the address of a local declared after db, which is destroyed before it.
  // Unhooking keeps a later commit from writing to a dead variable.
  sqlite3_commit_hook(db.sql.Handle(), nullptr, nullptr);
  RawDb raw(db.path);
  // The inner query sorts first because group_concat alone promises no order.
  EXPECT_EQ("1,3", raw.One("SELECT group_concat(DeviceID) FROM (SELECT DeviceID FROM IPCDEVICE ORDER BY DeviceID)"));
  EXPECT_EQ("1", raw.One("SELECT COUNT(*) FROM IPCDeviceCapability"));
  EXPECT_EQ("5", raw.One("SELECT group_concat(ChannelID) FROM IPCChannelInfo"));
  EXPECT_EQ(-1, db.sql.SaveDevicesWithDetails(nullptr, &list));
  EXPECT_EQ(-1, db.sql.SaveDevicesWithDetails(&answered, nullptr));
}

// Save k of the list: the device's alias and firmware read k, and its
// channels are k*10 and k*10+1 (channel rows are only ever added).
void FillSave(IPCDEVICELIST* list, int k) {
  // Clearing first lets one list be reused for save after save while still holding a single
  // device.
  list->Clear();
  IPCDEVICE* d = MakeDevice(1, 0);
  std::string text = std::to_string(k);
  d->SetAlias(text.c_str());
  d->SetSwVersion(text.c_str());
  // Without the flag the save would write no capability or channel rows, and there would be
  // nothing to compare with the alias.
  d->SetDataLoaded(1);
  for (int c = 0; c < 2; c++) {
    IPCChannel* ch = new IPCChannel();
    ch->SetChannelId(k * 10 + c);
    d->GetChannelList()->Append(ch);
  }
  list->Append(d);
}

// A process killed while it saves: the three tables hold one whole save,
// never the device row of one beside the capability or channels of another.
// A child saves again and again, telling the test after each save; it is
// killed after a few, somewhere inside the next one.
TEST(IPCSqliteDeviceTest, ASaveKilledPartWayLeavesOneWholeSaveInAllThreeTables) {
  kit::TempDir dir("orvex-devdb-");
  std::string path = dir.Path() + "/dev.db";
  // The tables and save 1 are in place before any child starts. The ASSERT inside the lambda
  // returns from the lambda alone, so the outer macro is what stops the test when it fails.
  ASSERT_NO_FATAL_FAILURE(dbkit::WithDb(path, [](IPCSqlite& sql) {
    IPCDEVICELIST list;
    FillSave(&list, 1);
    ASSERT_EQ(0, sql.SaveDeviceListWhole(&list));
  }));
  for (int trial = 0; trial < 8; trial++) {
    int saved[2];
    ASSERT_EQ(0, pipe(saved));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit or the kill, never by returning, so the parent's test state
    // and the destructor of the temporary directory do not run in it.
    if (child == 0) {
      close(saved[0]);
      // The connection is opened after the fork because SQLite does not allow an open one to be
      // carried into a child process.
      IPCSqlite sql;
      if (sql.Open(path.c_str()) != 0) _exit(1);
      IPCDEVICELIST list;
      // Trial 0 starts at 2 and trial 1 at 1002. Old channel rows stay in the table, so save
      // numbers must keep rising across trials for the highest channel to belong to the latest
      // save; this relies on a child making fewer than about 1000 saves.
      for (int k = 2 + trial * 1000;; k++) {
        FillSave(&list, k);
        if (sql.SaveDeviceListWhole(&list) != 0) _exit(2);
        // The byte is sent after the save has returned, so the parent counts finished saves and
        // never one still under way.
        if (write(saved[1], "s", 1) != 1) _exit(3);
      }
    }
    // With the parent's copy of the write end closed, a child that dies early ends the pipe, and
    // the read below fails at once instead of waiting out the timeout.
    close(saved[1]);
    // A few saves in, then the kill inside a write: while the rollback
    // journal is there, at the first, second or third write seen.
    char c;
    // Trial n waits for n + 1 finished saves, which moves the point of the kill from trial to
    // trial.
    for (int n = 0; n <= trial; n++) {
      struct pollfd p = {saved[0], POLLIN, 0};
      ASSERT_EQ(1, poll(&p, 1, 30000)) << "no save from the child";
      ASSERT_EQ(1, read(saved[0], &c, 1));
    }
    const std::string journal = path + "-journal";
    int writes = 0;
    bool inside = false;
    // The loop stops once writes exceeds trial % 3: trial 4 gives 1, so it ends at the second
    // journal seen. The spin limit keeps the test from hanging if the journal is never caught.
    for (long spin = 0; spin < 20000000 && writes <= trial % 3; spin++) {
      bool exists = access(journal.c_str(), F_OK) == 0;
      // Counting the change from absent to present makes one write count once, however often the
      // file is polled while it exists.
      if (exists && !inside) writes++;
      inside = exists;
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A normal exit here would be one of the child's codes: 1 for a failed open, 2 for a failed
    // save, 3 for a failed write to the pipe.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended before the kill: " << status;
    close(saved[0]);
    // If the kill left a journal behind, SQLite rolls it back on the first read, so the queries
    // see the last committed state.
    RawDb raw(path);
    std::string alias = raw.One("SELECT Alias FROM IPCDEVICE WHERE DeviceID = 1");
    EXPECT_EQ(alias, raw.One("SELECT FirmwareVersion FROM IPCDeviceCapability WHERE DeviceID = 1")) << trial;
    // Save 2 has channels 20 and 21, and integer division by 10 turns either into 2, the number
    // that its alias and firmware carry.
    EXPECT_EQ(alias, raw.One("SELECT MAX(ChannelID) / 10 FROM IPCChannelInfo WHERE DeviceID = 1")) << trial;
  }
}

// The tag makes the values of one device differ from another's: 7 gives 7 channels, 8 arming
// schedules and an overlap of 1.75.
void FillBlocks(IPCDEVICE* d, int32_t tag) {
  IPCDeviceState* s = d->GetState();
  s->moduleSpec.max_channels = tag;
  // The common module document is stored for a device with this flag at 1; the single device below
  // clears it and gets an empty column.
  s->moduleSpec.multi_sensor = 1;
  strcpy(s->moduleSpec.cloud_storage_version, "2.0");
  s->commonModuleSpec.arming_schedule_max_num = tag + 1;
  s->settings.audioCapability.speaker[3] = tag;
  s->settings.motorCapability.overlap_width_percent = 0.25 * tag;
  s->settings.ptzCapability.tour_number_max = tag;
  s->settings.imageCapability.night_vision_modes = 15;
  s->settings.smartDetection.cry = 1;
  s->settings.scaleValues[0] = ScaleCapability{1, 4};
  s->settings.fishEyeCapability.radius = 0.5f;
  d->SetLinkageSupportType(2);
  d->SetSwVersion("1.2.3 Build 45");
  d->SetDataLoaded(1);
}

TEST(IPCSqliteDeviceTest, CapabilityAndChannelBlocksRoundTrip) {
  OpenDb db;
  IPCDEVICELIST saved;
  IPCDEVICE* d = MakeDevice(10, 3);
  FillBlocks(d, 7);
  for (int c = 0; c < 3; c++) {
    IPCChannel* ch = new IPCChannel();
    // Ids run from 4 to 6, so they never equal the list index, and a load that mixed up the two
    // would be caught.
    ch->SetChannelId(c + 4);
    ch->SetName("ch");
    ch->SetCapabilityFlags("10010001");
    ch->SetMac(0xABCDEFULL + c);
    ch->GetModuleSpec()->ptz = c;
    ch->GetAICapability()->family_face_max_num = 30 + c;
    strcpy(ch->GetAICapability()->face_compare_ver, "1.1");
    ch->GetImageSwitchConfig()->words[9] = c;
    ch->GetSmartDetection()->vehicle = 1;
    // This text has no column; after the load the field must be empty.
    ch->SetAddParam("not stored");
    d->GetChannelList()->Append(ch);
  }
  saved.Append(d);
  IPCDEVICE* notLoaded = MakeDevice(11, 0);  // dataLoaded 0: no capability or channel rows
  FillBlocks(notLoaded, 3);
  notLoaded->SetDataLoaded(0);
  saved.Append(notLoaded);
  IPCDEVICE* single = MakeDevice(12, 0);
  FillBlocks(single, 5);
  single->GetOwnModuleSpec()->multi_sensor = 0;
  saved.Append(single);
  ASSERT_EQ(0, db.sql.SaveDeviceList(&saved));
  ASSERT_EQ(0, db.sql.SaveDeviceCapability(&saved));
  ASSERT_EQ(0, db.sql.SaveChannelInfo(&saved));
  {
    RawDb raw(db.path);
    // Devices 10 and 12 have rows; device 11 was not marked as loaded.
    EXPECT_EQ("2", raw.One("SELECT COUNT(*) FROM IPCDeviceCapability"));
    EXPECT_EQ("3", raw.One("SELECT COUNT(*) FROM IPCChannelInfo"));
    EXPECT_EQ("", raw.One("SELECT CommonModuleSpec FROM IPCDeviceCapability WHERE DeviceID = 12"));
    // Two hex digits per byte: the 900-byte struct takes 1800 characters. This fixes the stored
    // layout, so a changed struct size shows up here.
    EXPECT_EQ(std::to_string(2 * 900), raw.One("SELECT length(ModuleSpec) FROM IPCDeviceCapability WHERE DeviceID = 10"));
    // By the same rule 1568 characters are 784 bytes of channel base info.
    EXPECT_EQ("1568", raw.One("SELECT length(ChannelBaseInfo) FROM IPCChannelInfo LIMIT 1"));
    std::string hex = raw.One("SELECT ModuleSpec FROM IPCChannelInfo LIMIT 1");
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
  }
  IPCDEVICELIST loaded;
  ASSERT_EQ(0, db.sql.LoadDeviceList(&loaded));
  // This call and the next one fill devices already present in the list, so LoadDeviceList has to
  // come before them.
  ASSERT_EQ(0, db.sql.LoadDeviceCapability(&loaded));
  ASSERT_EQ(0, db.sql.LoadChannelInfo(&loaded));
  ASSERT_EQ(3, loaded.Count());
  // Loading by index works because rows come back in DeviceID order: 10, 11, 12.
  const IPCDEVICE* a = loaded.Get(0);
  const IPCDeviceState& s = *a->GetState();
  const IPCDeviceState& o = *saved.Get(0)->GetState();
  EXPECT_EQ(0, memcmp(&o.moduleSpec, &s.moduleSpec, sizeof(s.moduleSpec)));
  EXPECT_EQ(0, memcmp(&o.commonModuleSpec, &s.commonModuleSpec, sizeof(s.commonModuleSpec)));
  EXPECT_EQ(0, memcmp(&o.settings.audioCapability, &s.settings.audioCapability, sizeof(AudioCapabilityInfo)));
  EXPECT_EQ(0, memcmp(&o.settings.motorCapability, &s.settings.motorCapability, sizeof(MotorCapabilityInfo)));
  EXPECT_EQ(0, memcmp(&o.settings.ptzCapability, &s.settings.ptzCapability, sizeof(PTZCapabilityInfo)));
  EXPECT_EQ(0, memcmp(&o.settings.fishEyeCapability, &s.settings.fishEyeCapability, sizeof(FishEyeCapabilityInfo)));
  EXPECT_EQ(4, s.settings.scaleValues[0].denominator);
  EXPECT_EQ(15, s.settings.imageCapability.night_vision_modes);
  EXPECT_EQ(1, s.settings.smartDetection.cry);
  EXPECT_EQ(2, a->GetLinkageSupportType());
  EXPECT_STREQ("1.2.3 Build 45", a->GetSwVersion());
  // The flags tell restored data from defaults: they are 1 here, while the first one stays 0 for
  // the device without a capability row.
  EXPECT_EQ(1, s.settings.restoredFlags[0]);
  EXPECT_EQ(1, s.settings.restoredFlags[1]);
  ASSERT_EQ(3, a->GetChannelList()->Count());
  for (int c = 0; c < 3; c++) {
    IPCChannel* from = saved.Get(0)->GetChannelList()->Get(c);
    // Channels are matched by id rather than position. The cast is needed because the channel list
    // is reached through a pointer to non-const.
    IPCChannel* to = const_cast<IPCDEVICE*>(a)->GetChannelList()->FindChannel(c + 4);
    ASSERT_NE(nullptr, to) << c;
    EXPECT_EQ(0, memcmp(from->GetBaseInfo(), to->GetBaseInfo(), sizeof(ChannelBaseInfo)));
    EXPECT_EQ(0, memcmp(from->GetModuleSpec(), to->GetModuleSpec(), sizeof(ModuleSpecInfo)));
    EXPECT_EQ(0, memcmp(from->GetMotorCapability(), to->GetMotorCapability(), sizeof(MotorCapabilityInfo)));
    EXPECT_EQ(0, memcmp(from->GetPTZCapability(), to->GetPTZCapability(), sizeof(PTZCapabilityInfo)));
    EXPECT_EQ(0, memcmp(from->GetAICapability(), to->GetAICapability(), sizeof(AICapabilityInfo)));
    EXPECT_EQ(0, memcmp(from->GetImageSwitchConfig(), to->GetImageSwitchConfig(), sizeof(ImageSwitchConfig)));
    EXPECT_EQ(1, to->GetSmartDetection()->vehicle);
    EXPECT_STREQ("", to->GetAddParam());
  }
  // No rows for the device whose data was not loaded: it keeps its defaults.
  EXPECT_EQ(0, loaded.Get(1)->GetOwnModuleSpec()->max_channels);
  EXPECT_EQ(0, loaded.Get(1)->GetRestoredFlags()[0]);
  // A single device's empty CommonModuleSpec leaves the common module document as made.
  EXPECT_EQ(1, loaded.Get(2)->GetCommonModuleSpec()->multi_user);
  // FillBlocks had set this to 6 in the saved device, so 0 shows that the value was not stored.
  EXPECT_EQ(0, loaded.Get(2)->GetCommonModuleSpec()->arming_schedule_max_num);
}

TEST(IPCSqliteDeviceTest, BlocksOfAnotherLayoutAreRefused) {
  OpenDb db;
  {
    RawDb raw(db.path);
    ModuleSpecInfo spec = {};
    spec.max_channels = 16;
    std::string good = StoredBlockToHex(&spec, sizeof(spec));
    raw.Exec("INSERT INTO IPCDEVICE (DeviceID, State) VALUES (20, 2)");
    // One row mixes a whole ModuleSpec with a cut text, a text that is not hex and a NULL.
    raw.Exec("INSERT INTO IPCDeviceCapability (DeviceID, FirmwareVersion, ModuleSpec, MotorCapability, PTZCapability, "
             "ImageCapability) VALUES (20, 'v', '" + good + "', '" + good.substr(0, 100) + "', '" +
             std::string(304, 'z') + "', NULL)");
  }
  IPCDEVICELIST loaded;
  ASSERT_EQ(0, db.sql.LoadDeviceList(&loaded));
  // The load still succeeds: a bad block is refused by itself and costs neither the row nor its
  // good columns.
  ASSERT_EQ(0, db.sql.LoadDeviceCapability(&loaded));
  IPCDEVICE* d = loaded.Get(0);
  EXPECT_EQ(16, d->GetOwnModuleSpec()->max_channels);
  MotorCapabilityInfo zeroMotor = {};
  PTZCapabilityInfo zeroPtz = {};
  EXPECT_EQ(0, memcmp(&zeroMotor, d->GetMotorCapability(), sizeof(zeroMotor)));  // too short: refused
  EXPECT_EQ(0, memcmp(&zeroPtz, d->GetPTZCapability(), sizeof(zeroPtz)));        // not hex: refused
  EXPECT_EQ(0, d->GetImageCapability()->night_vision_modes);                       // NULL: unchanged
  // A text longer than the block never overruns it.
  ModuleSpecInfo block = {};
  // The text is valid hex for 901 bytes, one more than the 900 of the struct, so it is refused for
  // its length alone.
  EXPECT_EQ(-1, StoredBlockFromHex(std::string(1802, 'a').c_str(), 1802, &block, sizeof(block), "ModuleSpec"));
  // An empty text has a result of its own, apart from the -1 of a malformed one.
  EXPECT_EQ(STORED_BLOCK_EMPTY, StoredBlockFromHex("", 0, &block, sizeof(block), "ModuleSpec"));
}

}  // namespace
