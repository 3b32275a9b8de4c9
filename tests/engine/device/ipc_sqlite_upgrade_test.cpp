// The upgrade steps on fixture files made here with raw SQL: preset
// migration in pages, preset picture renames inside the preset folder, the
// ChannelsHidden re-layouts, the device-order merge, the group-table
// rebuild, the column steps and an upgrade that runs again after it was
// interrupted before its version write.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/device/ipc_sqlite_schema_sql.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace {

using dbkit::RawDb;

// Holds one temporary folder with a database path and a preset folder in it. A test fills an old
// file through RawDb, runs the upgrade through Open and then reads the result with a new RawDb.
// The members are initialised in the order they are declared, so dir has to stay first: path and
// presets are built from it.
struct Fixture {
  kit::TempDir dir{"orvex-devdb-"};
  std::string path = dir.Path() + "/dev.db";
  std::string presets = dir.Path() + "/preset/";
  Fixture() { mkdir(presets.c_str(), 0700); }
  // The tables as a file of the given version holds them, before its rows.
  void MakeOldFile(RawDb& raw, int version) {
    // These tables are made for any version asked for. Tables that only certain old files had,
    // such as IPCPRESET or IPCDEVICEORDER, are added by the test that needs them.
    const char* const tables[] = {IPCSQL_CREATE_IPCMESSAGE,      IPCSQL_CREATE_IPCDEVICE,
                                  IPCSQL_CREATE_IPCDEVICEGROUP, IPCSQL_CREATE_IPCLOCALALBUM,
                                  IPCSQL_CREATE_IPCDOWNLOADLIST, IPCSQL_CREATE_IPCDEVICECAPABILITY};
    for (const char* t : tables) raw.Exec(t);
    // A version 0 file has no IPCPRESETORDER yet, so the upgrade has to make it before it can move
    // presets there.
    if (version >= 1) raw.Exec(IPCSQL_CREATE_IPCPRESETORDER);
    // The upgrade picks its steps by this number, so it decides which of them a test exercises.
    raw.Exec("PRAGMA user_version = " + std::to_string(version));
  }
  // Runs the whole upgrade and closes the file again, returning what IPCSqlite::Open returned. The
  // preset folder is set first because the picture renames happen during Open, and the flag has to
  // be taken while the object still exists. A failed Close marks the test as failed but does not
  // change the returned code.
  int32_t Open(int32_t* flag = nullptr) {
    IPCSqlite sql;
    sql.SetPresetFolder(presets.c_str());
    int32_t rc = sql.Open(path.c_str());
    if (flag != nullptr) sql.TakeUpgradeFlag(flag);
    EXPECT_EQ(0, sql.Close());
    return rc;
  }
  // Makes an empty file in the preset folder. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  void Touch(const std::string& name) {
    FILE* f = fopen((presets + name).c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
  }
  // Takes a full path, unlike Touch, which puts the preset folder in front. The parameter hides
  // the member of the same name.
  bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
};

TEST(IPCSqliteUpgradeTest, PresetsMigrateInPagesAndPicturesAreRenamedInTheFolder) {
  Fixture f;
  {
    // The block ends this connection's life before the upgrade opens the same file.
    RawDb raw(f.path);
    f.MakeOldFile(raw, 0);
    raw.Exec("CREATE TABLE IPCPRESET (DeviceID INTEGER, ChannelID INTEGER, PresetID INTEGER, IDOrder INTEGER, "
             "FileUrl TEXT, Extra TEXT)");
    // IDOrder runs against PresetID, from 19 for preset 1 down to 0 for preset 20, so an order
    // rebuilt from the ids instead of copied would show.
    for (int i = 1; i <= 20; i++)
      raw.Exec("INSERT INTO IPCPRESET VALUES (100, 2, " + std::to_string(i) + ", " + std::to_string(20 - i) +
               ", 'old" + std::to_string(i) + ".jpg', 'x')");
    // Rows that must not move a file: id 0, no file, and names outside the folder.
    raw.Exec("INSERT INTO IPCPRESET VALUES (100, 2, 0, 0, 'zero.jpg', '')");
    raw.Exec("INSERT INTO IPCPRESET VALUES (100, 2, 30, 0, NULL, '')");
    // Seen from the preset folder, this name leads to the same outside.jpg that the next row gives
    // as a full path, so one file on disk serves to check both rows.
    raw.Exec("INSERT INTO IPCPRESET VALUES (100, 2, 31, 0, '../outside.jpg', '')");
    raw.Exec("INSERT INTO IPCPRESET VALUES (100, 2, 32, 0, '" + f.dir.Path() + "/outside.jpg', '')");
    // A full path too, but one that lies inside the preset folder, so this picture does move, to
    // 100_2_33.jpg.
    raw.Exec("INSERT INTO IPCPRESET VALUES (100, 2, 33, 0, '" + f.presets + "inside.jpg', '')");
  }
  for (int i = 1; i <= 20; i++) f.Touch("old" + std::to_string(i) + ".jpg");
  f.Touch("zero.jpg");
  f.Touch("inside.jpg");
  FILE* outside = fopen((f.dir.Path() + "/outside.jpg").c_str(), "w");
  ASSERT_NE(nullptr, outside);
  fclose(outside);

  int32_t flag = 0;
  ASSERT_EQ(0, f.Open(&flag));
  // The file started at version 0, so step 1 ran and raised the flag. The ChannelsHidden test
  // starts at version 2 and expects 0.
  EXPECT_EQ(1, flag);
  RawDb raw(f.path);
  EXPECT_FALSE(raw.HasTable("IPCPRESET"));
  // 20 ordinary rows and the 5 special ones: a row is migrated even where its picture stays put.
  EXPECT_EQ("25", raw.One("SELECT COUNT(*) FROM IPCPRESETORDER"));
  EXPECT_EQ("19", raw.One("SELECT IDOrder FROM IPCPRESETORDER WHERE PresetID = 1"));
  // The NULL file name arrives as empty text.
  EXPECT_EQ("", raw.One("SELECT FileUrl FROM IPCPRESETORDER WHERE PresetID = 30"));
  EXPECT_EQ("old5.jpg", raw.One("SELECT FileUrl FROM IPCPRESETORDER WHERE PresetID = 5"));  // the row keeps its text
  for (int i = 1; i <= 20; i++) {
    // The new name is DeviceID, ChannelID and PresetID joined by underscores, so old5.jpg becomes
    // 100_2_5.jpg. Checking that the old name is gone tells a rename from a copy.
    EXPECT_TRUE(f.Exists(f.presets + "100_2_" + std::to_string(i) + ".jpg")) << i;
    EXPECT_FALSE(f.Exists(f.presets + "old" + std::to_string(i) + ".jpg")) << i;
  }
  EXPECT_TRUE(f.Exists(f.presets + "zero.jpg"));
  EXPECT_TRUE(f.Exists(f.dir.Path() + "/outside.jpg"));
  EXPECT_FALSE(f.Exists(f.presets + "100_2_31.jpg"));
  EXPECT_FALSE(f.Exists(f.presets + "100_2_32.jpg"));
  EXPECT_TRUE(f.Exists(f.presets + "100_2_33.jpg"));
  // Step 3 gave the rows their display columns.
  EXPECT_EQ("-1", raw.One("SELECT DisplayMode FROM IPCPRESETORDER WHERE PresetID = 7"));
  EXPECT_EQ("0", raw.One("SELECT DisplayParamsSize FROM IPCPRESETORDER WHERE PresetID = 7"));
}

// The data folder as the shell hands it ends with a separator, so the
// preset folder reads "<data>//preset/"; stored names spell the same folder
// in other ways. Each case is one stored text and whether its picture moves.
TEST(IPCSqliteUpgradeTest, PresetFolderAndStoredNamesCompareInTheirNormalForm) {
  Fixture f;
  const std::string data = f.dir.Path() + "/";
  // The first four texts name the preset folder directly, with a doubled separator, with a "."
  // part, or by a bare file name, and their pictures move. The e.jpg text leads back to the same
  // folder through "..", yet it is refused. The f.jpg text names another folder.
  struct Case {
    std::string stored;
    const char* file;  // the picture's name in the preset folder
    bool moves;
  } cases[] = {
      {data + "preset/a.jpg", "a.jpg", true},
      {data + "/preset//b.jpg", "b.jpg", true},
      {f.dir.Path() + "/./preset/c.jpg", "c.jpg", true},
      {"d.jpg", "d.jpg", true},
      {data + "preset/../preset/e.jpg", "e.jpg", false},
      {data + "other/f.jpg", "f.jpg", false},
  };
  {
    RawDb raw(f.path);
    // A version 1 file already has IPCPRESETORDER, so the rows go straight into it and the renames
    // are tested without the migration from IPCPRESET.
    f.MakeOldFile(raw, 1);
    // The preset ids follow the order of the cases, from 1 up. The checking loop below counts the
    // same way, so a.jpg is looked for as 7_0_1.jpg.
    int id = 1;
    for (const Case& c : cases)
      raw.Exec("INSERT INTO IPCPRESETORDER (DeviceID, ChannelID, PresetID, IDOrder, FileUrl) VALUES (7, 0, " +
               std::to_string(id++) + ", 0, '" + c.stored + "')");
  }
  // f.jpg is made in the preset folder as well, although its row names other/. A rename that
  // looked only at the last part of the stored text would move it and fail the test.
  for (const Case& c : cases) f.Touch(c.file);
  // Fixture::Open is not used here because it would set the preset folder in its plain spelling,
  // without the doubled separator this test is about.
  IPCSqlite sql;
  sql.SetPresetFolder((data + "/preset/").c_str());
  ASSERT_EQ(0, sql.Open(f.path.c_str()));
  ASSERT_EQ(0, sql.Close());
  int id = 1;
  for (const Case& c : cases) {
    std::string renamed = f.presets + "7_0_" + std::to_string(id++) + ".jpg";
    EXPECT_EQ(c.moves, f.Exists(renamed)) << c.stored;
    // The two checks are opposites, so each picture must exist under exactly one of its two names.
    EXPECT_EQ(!c.moves, f.Exists(f.presets + c.file)) << c.stored;
  }
}

TEST(IPCSqliteUpgradeTest, ChannelsHiddenReLayouts) {
  // The first 32 characters alternate and the last 32 come in runs of eight, so halves that were
  // swapped or cut at the wrong place would not compare equal.
  const std::string a = "1010101010101010101010101010101011111111000000001111111100000000";  // 64
  const std::string b128 = std::string(64, '1') + std::string(60, '0') + "1111";
  Fixture f;
  {
    RawDb raw(f.path);
    // In a version 2 file the text is two halves of 32 characters. The upgrade moves each half to
    // the start of a block of 256: 32 + 224 zeros, twice, makes 512 characters.
    f.MakeOldFile(raw, 2);
    raw.Exec("INSERT INTO IPCDEVICE (DeviceID, State, ChannelsHidden) VALUES (1, 2, '" + a + "')");
    raw.Exec("INSERT INTO IPCDEVICE (DeviceID, State, ChannelsHidden) VALUES (2, 2, '10101010101010101010')");
    raw.Exec("INSERT INTO IPCDEVICE (DeviceID, State, ChannelsHidden) VALUES (3, 2, '" + a.substr(0, 40) + "')");
  }
  // Starts at 1 so that the 0 expected below can only come from TakeUpgradeFlag writing it.
  int32_t flag = 1;
  ASSERT_EQ(0, f.Open(&flag));
  EXPECT_EQ(0, flag);  // step 1 did not run
  RawDb raw(f.path);
  EXPECT_EQ(a.substr(0, 32) + std::string(224, '0') + a.substr(32, 32) + std::string(224, '0'),
            raw.One("SELECT ChannelsHidden FROM IPCDEVICE WHERE DeviceID = 1"));
  // 20 characters do not reach past the first half, so nothing has to move and no zeros are added.
  EXPECT_EQ("10101010101010101010", raw.One("SELECT ChannelsHidden FROM IPCDEVICE WHERE DeviceID = 2"));
  // Of 40 characters, 32 stay in the first block and the other 8 move to offset 256. The second
  // block is not filled up, so the text ends at 264 characters.
  EXPECT_EQ(a.substr(0, 32) + std::string(224, '0') + a.substr(32, 8),
            raw.One("SELECT ChannelsHidden FROM IPCDEVICE WHERE DeviceID = 3"));

  Fixture g;
  {
    RawDb old(g.path);
    // In a version 11 file the halves are 64 characters long, so each one needs 192 zeros to fill
    // its block of 256.
    g.MakeOldFile(old, 11);
    old.Exec("INSERT INTO IPCDEVICE (DeviceID, State, ChannelsHidden) VALUES (4, 2, '" + b128 + "')");
  }
  ASSERT_EQ(0, g.Open());
  EXPECT_EQ(b128.substr(0, 64) + std::string(192, '0') + b128.substr(64, 64) + std::string(192, '0'),
            RawDb(g.path).One("SELECT ChannelsHidden FROM IPCDEVICE WHERE DeviceID = 4"));
}

TEST(IPCSqliteUpgradeTest, DeviceOrderBecomesTheCloudGroupTree) {
  Fixture f;
  {
    RawDb raw(f.path);
    f.MakeOldFile(raw, 5);
    raw.Exec("CREATE TABLE IPCDEVICEORDER (DeviceID TEXT, GroupID TEXT, IDOrder INTEGER, Other TEXT)");
    // Rows with this fixed DeviceID give the order of the groups themselves, and the other rows
    // give the order of devices within a group. G2 is inserted before G1 and devB before devA, so
    // only sorting by IDOrder yields the tree expected below.
    raw.Exec("INSERT INTO IPCDEVICEORDER VALUES ('Default_ID_For_Group_Order', 'G2', 1, '')");
    raw.Exec("INSERT INTO IPCDEVICEORDER VALUES ('Default_ID_For_Group_Order', 'G1', 0, '')");
    raw.Exec("INSERT INTO IPCDEVICEORDER VALUES ('devB', 'G1', 1, '')");
    raw.Exec("INSERT INTO IPCDEVICEORDER VALUES ('devA', 'G1', 0, '')");
    raw.Exec("INSERT INTO IPCDEVICEORDER VALUES ('devC', 'G2', 0, '')");
  }
  ASSERT_EQ(0, f.Open());
  RawDb raw(f.path);
  EXPECT_FALSE(raw.HasTable("IPCDEVICEORDER"));
  // Two groups and three devices become five rows, all with ListType 0 and an empty user.
  EXPECT_EQ("5", raw.One("SELECT COUNT(*) FROM IPCDEVICEGROUP WHERE ListType = 0 AND User = ''"));
  IPCSqlite sql;
  ASSERT_EQ(0, sql.Open(f.path.c_str()));
  IPCGroupTreeNode* root = IPCGroupTreeNode::CreateRoot(nullptr);
  ASSERT_EQ(0, sql.LoadGroupTree(root, 0));
  // An ASSERT, because the lines below reach into these children by index.
  ASSERT_EQ(2, root->ChildCount());
  EXPECT_STREQ("G1", root->ChildAt(0)->GroupId());
  EXPECT_STREQ("G2", root->ChildAt(1)->GroupId());
  ASSERT_EQ(2, root->ChildAt(0)->ChildCount());
  EXPECT_STREQ("devA", root->ChildAt(0)->ChildAt(0)->GetDeviceInfo()->deviceId);
  // The old table had no channel column, and the migrated device rows carry -2 in its place.
  EXPECT_EQ(-2, root->ChildAt(0)->ChildAt(0)->GetDeviceInfo()->channel);
  EXPECT_STREQ("devB", root->ChildAt(0)->ChildAt(1)->GetDeviceInfo()->deviceId);
  EXPECT_STREQ("devC", root->ChildAt(1)->ChildAt(0)->GetDeviceInfo()->deviceId);
  delete root;
  ASSERT_EQ(0, sql.Close());
}

TEST(IPCSqliteUpgradeTest, GroupTableGainsItsUserColumn) {
  Fixture f;
  {
    RawDb raw(f.path);
    f.MakeOldFile(raw, 12);
    // Seven values, as the table has no User column at this version. The doubled quote is SQL for
    // a single one, so the name is It's, and the rebuild has to carry it over unharmed.
    raw.Exec("INSERT INTO IPCDEVICEGROUP VALUES (1, 'Default_Device_ID_For_Group', -1, 'G', 'Root_Group_ID', 'It''s', 0)");
    raw.Exec("INSERT INTO IPCDEVICEGROUP VALUES (1, 'dev', 3, 'Default_Group_ID_For_Device', 'G', "
             "'Default_Group_Name_For_Device', 0)");
  }
  ASSERT_EQ(0, f.Open());
  RawDb raw(f.path);
  // Sorting by DeviceID puts the group row first, since "Default_..." comes before "dev", so
  // rows[0] is the group and rows[1] the device.
  auto rows = raw.Rows("SELECT ListType, DeviceID, ChannelID, GroupID, ParentGroupID, GroupName, IDOrder, User FROM "
                       "IPCDEVICEGROUP ORDER BY DeviceID");
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("It's", rows[0][5]);
  EXPECT_EQ("", rows[0][7]);
  EXPECT_EQ("3", rows[1][2]);
  EXPECT_EQ("", rows[1][7]);
  EXPECT_FALSE(raw.HasTable("IPCDEVICEGROUP_BACKUP"));
  EXPECT_EQ("0", raw.One("SELECT COUNT(*) FROM sqlite_temp_master"));
}

TEST(IPCSqliteUpgradeTest, ColumnStepsSetTheirDefaults) {
  Fixture f;
  {
    RawDb raw(f.path);
    f.MakeOldFile(raw, 3);
    // Each table gets a row before the upgrade, because the test is about what rows that already
    // exist hold in the columns added later.
    raw.Exec("INSERT INTO IPCPRESETORDER VALUES (1, 0, 4, 0, 'u')");
    raw.Exec("INSERT INTO IPCLOCALALBUM VALUES ('album', 1, 2, 3)");
    raw.Exec("INSERT INTO IPCDOWNLOADLIST (FilePath) VALUES ('/f')");
    raw.Exec("INSERT INTO IPCMESSAGE (ID, MessageID) VALUES (1, 'm')");
    raw.Exec("INSERT INTO IPCDEVICE (DeviceID, State) VALUES (9, 2)");
    raw.Exec("INSERT INTO IPCDeviceCapability (DeviceID, ModuleSpec) VALUES (9, '')");
  }
  ASSERT_EQ(0, f.Open());
  RawDb raw(f.path);
  // DisplayParams is left NULL while its size is 0. The kit writes a NULL as the word NULL, which
  // keeps it apart from the empty text of PresetName.
  EXPECT_EQ((std::vector<std::string>{"", "-1", "0", "NULL"}),
            raw.Rows("SELECT PresetName, DisplayMode, DisplayParamsSize, DisplayParams FROM IPCPRESETORDER")[0]);
  EXPECT_EQ((std::vector<std::string>{"0.0", "1", "1", "0.0", "0.0", "0.0", "0", "0", "511", "0"}),
            raw.Rows("SELECT InvalidPixelRatio, VideoTypeCircle, CenterCalibration, CircleCenterX, CircleCenterY, Radius, "
                     "SubType, OSDEndTime, SupportDisplayMode, Interval FROM IPCLOCALALBUM")[0]);
  // The number 0 and the text '0' read back alike here, so typeof is asked as well to show that
  // VideoTimeStamp holds an integer.
  EXPECT_EQ((std::vector<std::string>{"0", "", "0", "0", "integer"}),
            raw.Rows("SELECT DownloadMode, FishEyeCapability, VideoTimeStamp, Module, typeof(VideoTimeStamp) FROM "
                     "IPCDOWNLOADLIST")[0]);
  EXPECT_EQ((std::vector<std::string>{"0", "0", "", "0", ""}),
            raw.Rows("SELECT CloudStorageStatus, FaceCategory, FaceComment, VisitorCategory, VisitorComment FROM "
                     "IPCMESSAGE")[0]);
  EXPECT_EQ((std::vector<std::string>{"", "0", "0", "", "NULL"}),
            raw.Rows("SELECT DevModel, AddMode, SubType, CloudDeviceID, HttpsSupport FROM IPCDEVICE")[0]);
  EXPECT_EQ((std::vector<std::string>{"NULL", "NULL"}),
            raw.Rows("SELECT CommonModuleSpec, LinkageSupportType FROM IPCDeviceCapability")[0]);
}

TEST(IPCSqliteUpgradeTest, InterruptedUpgradeRunsAgain) {
  Fixture f;
  // There is no file yet, so this Open makes one with the current tables, and the block below then
  // sets its version back.
  ASSERT_EQ(0, f.Open());
  size_t columns = 0;
  {
    // As if an upgrade from 7 had run its steps and stopped before writing
    // its version: the columns are there, holding other values.
    RawDb raw(f.path);
    raw.Exec("INSERT INTO IPCDEVICE (DeviceID, State, AddMode, DevModel) VALUES (9, 2, 5, 'kept?')");
    raw.Exec("PRAGMA user_version = 7");
    columns = raw.Columns("IPCDEVICE").size();
  }
  ASSERT_EQ(0, f.Open());
  RawDb raw(f.path);
  EXPECT_EQ("15", raw.One("PRAGMA user_version"));
  // SQLite refuses to add a column whose name is taken, so the repeated steps have to cope with
  // columns that are already there. The count shows that none was added twice.
  EXPECT_EQ(columns, raw.Columns("IPCDEVICE").size());
  // The repeated step writes its defaults over what the row held: AddMode goes from 5 to 0 and
  // DevModel from 'kept?' to empty. A second run therefore ends where a first one would.
  EXPECT_EQ("0", raw.One("SELECT AddMode FROM IPCDEVICE"));
  EXPECT_EQ("", raw.One("SELECT DevModel FROM IPCDEVICE"));
}

}  // namespace
