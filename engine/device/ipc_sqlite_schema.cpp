// dev.db tables and the upgrade driver with its column steps.
#include <sqlite3.h>

#include "engine/device/ipc_sqlite.h"
#include "engine/device/ipc_sqlite_schema_sql.h"

// SQLite turns autocommit off between a begin and its commit or rollback. UpgradeSchema relies on
// this to notice the transaction that CreateTables left open, so no separate flag has to be kept
// in step.
bool IPCSqlite::InTransaction() const { return db != nullptr && sqlite3_get_autocommit(db) == 0; }

// Ends the savepoint named body, which the caller must have opened. SQLite's "rollback to" undoes
// the changes but leaves the savepoint on the stack, so a release has to follow. A failed release
// after a successful body is treated as a failure and undone as well.
int32_t IPCSqlite::FinishSavepoint(int32_t rc) {
  if (rc == 0 && Exec("release body") == 0) return 0;
  Exec("rollback to body");
  Exec("release body");
  return -1;
}

// Both values start at -1, so a query that delivers no row makes the file count as existing, and
// the tables are then created one by one.
bool IPCSqlite::IsNewFile() {
  int32_t tables = -1;
  int32_t version = -1;
  Query("SELECT COUNT(*) FROM sqlite_master", {}, ReadCount, &tables);
  Query("PRAGMA user_version", {}, ReadUserVersion, &version);
  return tables == 0 && version == 0;
}

// A new file gets its tables here and its layout steps in UpgradeSchema, in
// one transaction that UpgradeSchema commits: one write of the file instead
// of one per statement (some sixty, each waiting for the disk). A file that
// has tables gets its missing ones each on its own, as before.
int32_t IPCSqlite::CreateTables() {
  if (!IsNewFile()) return CreateTableSet();
  // If the transaction cannot be started, the tables are still created, each statement on its own.
  if (Exec("begin") != 0) return CreateTableSet();
  // On success the transaction is deliberately left open, so UpgradeSchema has to be called next;
  // without it the new tables are not committed.
  if (CreateTableSet() == 0) return 0;
  Exec("rollback");
  return -1;
}

// The two groups differ in how they fail: every message table is tried before failure is reported,
// while the second group stops at its first error. IPCPRESETORDER is not in either list because
// upgrade step 0 creates it, so a new file needs the upgrade steps too.
int32_t IPCSqlite::CreateTableSet() {
  // The message tables run all four whatever their results.
  const char* const messageTables[] = {IPCSQL_CREATE_IPCSERVICEMESSAGE, IPCSQL_CREATE_IPCMESSAGE,
                                       IPCSQL_CREATE_IPCMESSAGEOPERATE, IPCSQL_CREATE_IPCSHAREDID};
  int32_t failed = 0;
  for (const char* sql : messageTables)
    if (Exec(sql) != 0) failed = 1;
  if (failed) return -1;
  const char* const tables[] = {
      IPCSQL_CREATE_IPCDEVICE,           IPCSQL_CREATE_IPCDEVICEGROUP,
      IPCSQL_CREATE_IPCLOCALALBUM,       IPCSQL_CREATE_IPCUSERACCOUNT,
      IPCSQL_CREATE_SYSTEMUSERACCOUNT,   IPCSQL_CREATE_IPCDOWNLOADLIST,
      IPCSQL_CREATE_IPCDEVICECAPABILITY, IPCSQL_CREATE_IPCCHANNELINFO,
      IPCSQL_CREATE_IPCSHARERINFO,       IPCSQL_CREATE_SERVICEURL,
      IPCSQL_CREATE_IPCDOWNLOADEDFILEINFO, IPCSQL_CREATE_IPCDOWNLOADTASKINFO,
      IPCSQL_CREATE_IPCEVIDENCEDOWNLOADTASKINFO, IPCSQL_CREATE_IPCVIDEODOWNLOADTASKINFO,
  };
  for (const char* sql : tables)
    if (Exec(sql) != 0) return -1;
  return 0;
}

int32_t IPCSqlite::UpgradeSchema() {
  int32_t version = 0;
  Query("PRAGMA user_version", {}, ReadUserVersion, &version);
  if (version < IPCSQLITE_LAYOUT_VERSION) {
    // Step n takes the layout from version n to n + 1, so a file at version 12 starts with step
    // 12. Step results are not checked, and the version is written after the last step, so an
    // interrupted run starts again from the old version.
    for (int32_t step = version < 0 ? 0 : version; step < IPCSQLITE_LAYOUT_VERSION; step++) RunUpgradeStep(step);
    // The literal has to equal IPCSQLITE_LAYOUT_VERSION. A lower number would run the last steps
    // again on the next call, and a higher one would skip steps added later.
    Exec("PRAGMA user_version = 15");
  }
  // The new file's transaction, begun with its tables.
  return InTransaction() ? Finish(0) : 0;
}

// Column steps: each statement on its own; a column that exists already
// makes its ALTER fail, which is expected when an interrupted upgrade runs
// again, and the UPDATE then sets the default once more.
void IPCSqlite::RunUpgradeStep(int32_t step) {
  // The numbers are tied to versions already stored in files, so new work needs a new step at the
  // end. Order matters as well: step 0 creates the IPCPRESETORDER table that steps 1 and 3 work
  // on.
  switch (step) {
    case 0:
      // When there is no IPCPRESET table the row count stays 0 and no page is copied, so creating
      // the new table is what remains of this step.
      MigratePresets();
      break;
    case 1:
      RenamePresetFiles();
      // Set whatever the renaming returned.
      upgradeFlag = 1;
      break;
    case 2:
      // Splits a text of 33 to 64 characters in two: characters 0 to 31 stay at position 0, the
      // rest moves to position 256, and the gap is filled with '0'. A full 64 characters become
      // 512.
      RelayChannelsHidden(32);
      break;
    case 3: {
      Exec("ALTER TABLE IPCPRESETORDER ADD COLUMN PresetName TEXT");
      Exec("ALTER TABLE IPCPRESETORDER ADD COLUMN DisplayMode INTEGER");
      Exec("ALTER TABLE IPCPRESETORDER ADD COLUMN DisplayParamsSize INTEGER");
      Exec("ALTER TABLE IPCPRESETORDER ADD COLUMN DisplayParams BLOB");
      // A column added without a default is NULL in the rows already there, so this update, which
      // has no WHERE, gives every row a starting value.
      Exec("UPDATE IPCPRESETORDER SET PresetName = ?1, DisplayMode = ?2, DisplayParamsSize = ?3",
           {IPCSqliteArg::Text(""), IPCSqliteArg::Int(-1), IPCSqliteArg::Int(0)});
      const char* const albumColumns[] = {
          "InvalidPixelRatio REAL", "VideoTypeCircle INTEGER", "CenterCalibration INTEGER", "CircleCenterX REAL",
          "CircleCenterY REAL",     "Radius REAL",             "SubType INTEGER",           "OSDEndTime INTEGER",
          "SupportDisplayMode INTEGER", "Interval INTEGER"};
      // SQLite adds one column per ALTER, and separate statements let the missing columns be added
      // when some exist already.
      for (const char* column : albumColumns) Exec((std::string("ALTER TABLE IPCLOCALALBUM ADD COLUMN ") + column).c_str());
      Exec("UPDATE IPCLOCALALBUM SET InvalidPixelRatio = ?1, VideoTypeCircle = ?2, CenterCalibration = ?3, "
           "CircleCenterX = ?4, CircleCenterY = ?5, Radius = ?6",
           {IPCSqliteArg::Real(0.0), IPCSqliteArg::Int(1), IPCSqliteArg::Int(1), IPCSqliteArg::Real(0.0),
            IPCSqliteArg::Real(0.0), IPCSqliteArg::Real(0.0)});
      Exec("UPDATE IPCLOCALALBUM SET SubType = ?1, OSDEndTime = ?2, SupportDisplayMode = ?3, Interval = ?4",
           {IPCSqliteArg::Int(0), IPCSqliteArg::Int(0), IPCSqliteArg::Int(511), IPCSqliteArg::Int(0)});
      break;
    }
    case 4:
      // Nothing to change, but the number has to stay so that the later steps keep matching their
      // versions.
      break;
    case 5:
      // Moves the old ordering table into the group rows of list 0, and drops it only once those
      // are stored.
      MergeDeviceOrder();
      break;
    case 6:
      Exec("ALTER TABLE IPCDOWNLOADLIST ADD COLUMN DownloadMode INTEGER");
      Exec("UPDATE IPCDOWNLOADLIST SET DownloadMode = ?1", {IPCSqliteArg::Int(0)});
      break;
    case 7:
      Exec("ALTER TABLE IPCMESSAGE ADD COLUMN CloudStorageStatus INTEGER");
      Exec("UPDATE IPCMESSAGE SET CloudStorageStatus = ?1", {IPCSqliteArg::Int(0)});
      Exec("ALTER TABLE IPCDOWNLOADLIST ADD COLUMN FishEyeCapability TEXT");
      Exec("UPDATE IPCDOWNLOADLIST SET FishEyeCapability = ?1", {IPCSqliteArg::Text("")});
      Exec("ALTER TABLE IPCDEVICE ADD COLUMN DevModel TEXT");
      Exec("UPDATE IPCDEVICE SET DevModel = ?1", {IPCSqliteArg::Text("")});
      break;
    case 8:
      Exec("ALTER TABLE IPCDEVICE ADD COLUMN AddMode INTEGER");
      Exec("UPDATE IPCDEVICE SET AddMode = ?1", {IPCSqliteArg::Int(0)});
      break;
    case 9:
      Exec("ALTER TABLE IPCMESSAGE ADD COLUMN FaceCategory INTEGER");
      Exec("ALTER TABLE IPCMESSAGE ADD COLUMN FaceComment TEXT");
      Exec("UPDATE IPCMESSAGE SET FaceCategory = ?1, FaceComment = ?2", {IPCSqliteArg::Int(0), IPCSqliteArg::Text("")});
      break;
    case 10: {
      Exec("ALTER TABLE IPCDeviceCapability ADD COLUMN CommonModuleSpec TEXT");
      const char* const channelColumns[] = {"ModuleSpec",       "MotorCapability",   "PTZCapability",
                                            "ImageSwitchConfig", "AICapability",      "FishEyeCapability",
                                            "ImageCapability",   "SmartDetection"};
      // These columns get no update afterwards, so existing channel rows hold NULL in them until
      // they are next written.
      for (const char* column : channelColumns)
        Exec((std::string("ALTER TABLE IPCChannelInfo ADD COLUMN ") + column + " TEXT").c_str());
      // The quoted '0' of these updates lands as the integer 0 (affinity).
      Exec("ALTER TABLE IPCDOWNLOADLIST ADD COLUMN VideoTimeStamp INTEGER");
      Exec("UPDATE IPCDOWNLOADLIST SET VideoTimeStamp = ?1", {IPCSqliteArg::Text("0")});
      Exec("ALTER TABLE IPCDOWNLOADLIST ADD COLUMN Module INTEGER");
      Exec("UPDATE IPCDOWNLOADLIST SET Module = ?1", {IPCSqliteArg::Text("0")});
      Exec("ALTER TABLE IPCDEVICE ADD COLUMN SubType INTEGER");
      Exec("UPDATE IPCDEVICE SET SubType = ?1", {IPCSqliteArg::Int(0)});
      break;
    }
    case 11:
      // Same split with halves of 64, for texts of 65 to 128 characters. Texts widened by step 2
      // are at least 257 long and are left alone.
      RelayChannelsHidden(64);
      break;
    case 12:
      Exec("ALTER TABLE IPCMESSAGE ADD COLUMN VisitorCategory INTEGER");
      Exec("ALTER TABLE IPCMESSAGE ADD COLUMN VisitorComment TEXT");
      Exec("UPDATE IPCMESSAGE SET VisitorCategory = ?1, VisitorComment = ?2",
           {IPCSqliteArg::Int(0), IPCSqliteArg::Text("")});
      Exec("ALTER TABLE IPCDEVICE ADD COLUMN CloudDeviceID TEXT");
      Exec("UPDATE IPCDEVICE SET CloudDeviceID = ?1", {IPCSqliteArg::Text("")});
      RebuildDeviceGroup();
      break;
    case 13:
      // No default is set here or in step 14, so existing rows keep NULL, which differs from a
      // stored 0.
      Exec("ALTER TABLE IPCDeviceCapability ADD COLUMN LinkageSupportType INTEGER");
      break;
    case 14:
      Exec("ALTER TABLE IPCDEVICE ADD COLUMN HttpsSupport INTEGER");
      break;
    default:
      break;
  }
}
