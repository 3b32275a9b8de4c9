// Preset order rows and service addresses in dev.db.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <string>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_device_records.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace {

// Stores preset orders and service addresses through IPCSqlite and checks them by loading them
// back, by counting rows and by raw SQL. The commit counter is set as an SQLite hook on the tested
// connection, which tells a save that writes from one that finds nothing to change. It returns 0
// because any other value would turn the commit into a rollback.
int CountServiceCommit(void* count) {
  ++*static_cast<int*>(count);
  return 0;
}

using dbkit::OpenDb;
using dbkit::RawDb;

IPCPRESET_s* Preset(int32_t id, int32_t order, const char* name, int32_t paramsSize) {
  IPCPRESET_s* p = new IPCPRESET_s();
  p->id = id;
  p->order = order;
  p->readOnly = 1;
  DEVICE_COPY_TEXT(p->name, name);
  p->displayMode = 2;
  p->displayParamsSize = paramsSize;
  // The whole buffer is filled whatever paramsSize says, with a different value at each of its 256
  // positions, so a shifted or wrongly cut copy shows up in the comparisons.
  for (int i = 0; i < IPC_PRESET_PARAMS_SIZE; i++) p->displayParams[i] = static_cast<uint8_t>(i ^ 0x5A);
  return p;
}

TEST(IPCSqlitePresetTest, PresetOrderRoundTrip) {
  OpenDb db;
  QZArrayList<IPCPRESET_s> list;
  list.Append(Preset(3, 1, "Front gate", 10));
  list.Append(Preset(0, 0, "never stored", 0));
  list.Append(Preset(1, 0, "Drive'way", 300));  // more than the record holds: 256 bytes
  list.Append(Preset(2, 2, "", 0));
  ASSERT_EQ(0, db.sql.SavePresetOrder(&list, 77, 4));
  ASSERT_EQ(0, db.sql.SavePresetOrder(&list, 77, 5));
  int32_t count = 0;
  ASSERT_EQ(0, db.sql.CountPresetOrders(&count));
  // The preset with id 0 is skipped, so each of the two saves stores three rows.
  EXPECT_EQ(6, count);
  EXPECT_EQ("NULL", RawDb(db.path).One("SELECT FileUrl FROM IPCPRESETORDER LIMIT 1"));

  QZArrayList<IPCPRESET_s> loaded;
  ASSERT_EQ(0, db.sql.LoadPresetOrder(&loaded, 77, 4));
  ASSERT_EQ(3, loaded.Count());
  EXPECT_EQ(1, loaded.Get(0)->id);  // by IDOrder
  EXPECT_STREQ("Drive'way", loaded.Get(0)->name);
  EXPECT_EQ(256, loaded.Get(0)->displayParamsSize);
  EXPECT_EQ(0, memcmp(list.Get(2)->displayParams, loaded.Get(0)->displayParams, 256));
  EXPECT_STREQ("Front gate", loaded.Get(1)->name);
  EXPECT_EQ(10, loaded.Get(1)->displayParamsSize);
  EXPECT_EQ(0, memcmp(list.Get(0)->displayParams, loaded.Get(1)->displayParams, 10));
  // In the source this byte is 10 ^ 0x5A = 0x50, so a zero here shows that only the ten declared
  // bytes were stored.
  EXPECT_EQ(0, loaded.Get(1)->displayParams[10]);
  EXPECT_EQ(0, loaded.Get(1)->readOnly);  // not stored
  EXPECT_EQ(2, loaded.Get(1)->displayMode);

  // A save replaces the rows of that device and channel only.
  QZArrayList<IPCPRESET_s> one;
  one.Append(Preset(9, 0, "only", 0));
  ASSERT_EQ(0, db.sql.SavePresetOrder(&one, 77, 4));
  ASSERT_EQ(0, db.sql.DeletePreset(1, 77, 5));
  ASSERT_EQ(0, db.sql.CountPresetOrders(&count));
  // Channel 4 now has one row instead of three, and channel 5 lost preset 1 and keeps two.
  EXPECT_EQ(3, count);
  PresetOrderRow rows[2];
  ASSERT_EQ(0, db.sql.LoadPresetOrderRows(rows, 2, &count));
  // The array has room for two of the three rows, and count reports the rows filled in, not the
  // rows stored.
  EXPECT_EQ(2, count);
  EXPECT_EQ(77, rows[0].deviceId);
  EXPECT_STREQ("", rows[0].fileUrl);
}

TEST(IPCSqlitePresetTest, ServiceAddressesAreBoundAndParsed) {
  OpenDb db;
  ServiceUrlTable table = {};
  EXPECT_EQ(-1, db.sql.LoadServiceURLs(&table));  // nothing stored
  ServiceUrlTable untouched = {};
  EXPECT_EQ(0, memcmp(&untouched, &table, sizeof(table)));

  DEVICE_COPY_TEXT(table.stun, "stun://127.0.0.1:3478");
  DEVICE_COPY_TEXT(table.relay, "https://127.0.0.1:9443'); DROP TABLE ServiceURL; --");
  ASSERT_EQ(0, db.sql.SaveServiceURLs(&table));
  {
    RawDb raw(db.path);
    // Only the addresses that are set get a row; the empty ones are left out.
    EXPECT_EQ("2", raw.One("SELECT COUNT(*) FROM ServiceURL"));
    EXPECT_EQ(10u, raw.One("SELECT Date FROM ServiceURL WHERE Service = 'stun'").size());
  }
  DEVICE_COPY_TEXT(table.msgPush.url, "ssl://127.0.0.2:8883");
  DEVICE_COPY_TEXT(table.deviceManager.url, "https://127.0.0.1:8080/dm");
  ASSERT_EQ(0, db.sql.SaveServiceURLs(&table));
  // The same table again writes nothing; a row of another day or another
  // address is written anew.
  int commits = 0;
  sqlite3_commit_hook(db.sql.Handle(), &CountServiceCommit, &commits);
  ASSERT_EQ(0, db.sql.SaveServiceURLs(&table));
  EXPECT_EQ(0, commits);
  // The update runs on its own connection, so the hook does not count it.
  RawDb(db.path).Exec("UPDATE ServiceURL SET Date = '2000-01-01' WHERE Service = 'stun'");
  ASSERT_EQ(0, db.sql.SaveServiceURLs(&table));
  // One commit in total means that the save writes in a single transaction.
  EXPECT_EQ(1, commits);
  EXPECT_EQ("0", RawDb(db.path).One("SELECT COUNT(*) FROM ServiceURL WHERE Date = '2000-01-01'"));
  // The hook holds a pointer to commits, which is destroyed before db closes, so it has to be
  // removed here.
  sqlite3_commit_hook(db.sql.Handle(), nullptr, nullptr);
  RawDb(db.path).Exec("INSERT INTO ServiceURL VALUES ('unknown', 'x', 'd')");

  ServiceUrlTable loaded = {};
  loaded.msg.port = 1234;
  // The row with the unknown service name must not make the load fail.
  ASSERT_EQ(0, db.sql.LoadServiceURLs(&loaded));
  EXPECT_STREQ(table.stun, loaded.stun);
  EXPECT_STREQ(table.relay, loaded.relay);
  EXPECT_STREQ("ssl://127.0.0.2:8883", loaded.msgPush.url);
  EXPECT_STREQ("127.0.0.2", loaded.msgPush.host);
  EXPECT_EQ(8883, loaded.msgPush.port);
  EXPECT_STREQ("127.0.0.1", loaded.deviceManager.host);
  // The port ends where the path begins: ":8080/dm" gives 8080.
  EXPECT_EQ(8080, loaded.deviceManager.port);
  EXPECT_EQ(1234, loaded.msg.port);  // not stored: left as it was
  EXPECT_STREQ("", loaded.hls);
}

}  // namespace
