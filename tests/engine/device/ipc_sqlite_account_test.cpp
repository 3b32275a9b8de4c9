// Accounts, system users, friends and received shares in dev.db, with the
// period text codec and the secrets that never reach the file.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace {

using dbkit::OpenDb;
using dbkit::RawDb;

// Checks accounts, shared ids and received shares by writing through IPCSqlite and reading back
// both through its load methods and through RawDb, which runs plain SQL on the same path. Account
// builds records with a known password and token, and later assertions look for those texts in
// loaded records, in columns and in the bytes of the closed file. Share periods are tested first
// as a plain text conversion that needs no database, then as part of a whole share that is saved
// and loaded.
UserAccountRecord Account(const char* name, int64_t lastLogin, int32_t local) {
  UserAccountRecord r = {};
  DEVICE_COPY_TEXT(r.account, name);
  DEVICE_COPY_TEXT(r.password, "hunter2-pw");
  DEVICE_COPY_TEXT(r.token, "tok-abcdef");
  DEVICE_COPY_TEXT(r.alias, "me");
  r.state = 1;
  r.lastLoginTime = lastLogin;
  r.accountIndex = 3;
  DEVICE_COPY_TEXT(r.localVmsUrl, "https://127.0.0.1:8443");
  r.localVmsPort = 8443;
  r.local = local;
  return r;
}

TEST(IPCSqliteAccountTest, AccountsRoundTripWithoutSecrets) {
  OpenDb db;
  // Starting from -1 shows that the 0 was written by the call.
  int32_t count = -1;
  EXPECT_EQ(0, db.sql.CountUserAccounts(&count));
  EXPECT_EQ(0, count);
  UserAccountRecord a = Account("a@example.org", 100, 0), b = Account("b@example.org", 300, 1),
                    c = Account("c@example.org", 200, 0);
  ASSERT_EQ(0, db.sql.AddUserAccount(&a));
  ASSERT_EQ(0, db.sql.AddUserAccount(&b));
  ASSERT_EQ(0, db.sql.AddUserAccount(&c));
  UserAccountRecord again = Account("a@example.org", 999, 0);
  ASSERT_EQ(0, db.sql.AddUserAccount(&again));  // an existing row is kept
  EXPECT_EQ(0, db.sql.CountUserAccounts(&count));
  EXPECT_EQ(3, count);

  QZArrayList<UserAccountRecord> all;
  ASSERT_EQ(0, db.sql.LoadUserAccounts(&all));
  ASSERT_EQ(3, all.Count());
  EXPECT_STREQ("b@example.org", all.Get(0)->account);  // newest login first
  EXPECT_STREQ("a@example.org", all.Get(2)->account);
  // The second add of this account carried 999, so 100 proves the first row was left alone.
  EXPECT_EQ(100, all.Get(2)->lastLoginTime);
  // Account filled both fields, so empty texts here mean the secrets were dropped on the way
  // through the database.
  EXPECT_STREQ("", all.Get(0)->password);
  EXPECT_STREQ("", all.Get(0)->token);
  EXPECT_EQ(8443, all.Get(0)->localVmsPort);
  // Account leaves addTime at 0; the value is supplied between the add and the load.
  EXPECT_GT(all.Get(0)->addTime, 0);

  QZArrayList<UserAccountRecord> cloud, local;
  ASSERT_EQ(0, db.sql.LoadLastCloudAccount(&cloud));
  ASSERT_EQ(0, db.sql.LoadLastLocalAccount(&local));
  ASSERT_EQ(1, cloud.Count());
  // The newest login, 300, belongs to b, but b is local. Among the cloud accounts c with 200 beats
  // a with 100.
  EXPECT_STREQ("c@example.org", cloud.Get(0)->account);
  EXPECT_STREQ("b@example.org", local.Get(0)->account);

  UserAccountRecord vms = Account("a@example.org", 100, 0);
  DEVICE_COPY_TEXT(vms.vmsName, "Site");
  DEVICE_COPY_TEXT(vms.vmsId, "vms-1");
  ASSERT_EQ(0, db.sql.SetUserAccountVms(&vms));
  QZArrayList<UserAccountRecord> added, updated;
  updated.AppendCopy(Account("c@example.org", 50, 0));
  added.AppendCopy(Account("d@example.org", 10, 0));
  std::vector<std::string> deleted = {"b@example.org"};
  // One call adds d, deletes b and updates c, so the three rows stay three: 3 + 1 - 1. The login
  // time of c goes from 200 to 50.
  ASSERT_EQ(0, db.sql.SaveUserAccount(&added, &deleted, &updated));
  // Deleting an unknown account counts as success and changes no row.
  ASSERT_EQ(0, db.sql.DeleteUserAccount("nobody"));
  RawDb raw(db.path);
  EXPECT_EQ("3", raw.One("SELECT COUNT(*) FROM IPCUSERACCOUNT"));
  EXPECT_EQ("50", raw.One("SELECT LastLoginTime FROM IPCUSERACCOUNT WHERE Account = 'c@example.org'"));
  EXPECT_EQ("vms-1", raw.One("SELECT VmsID FROM IPCUSERACCOUNT WHERE Account = 'a@example.org'"));
  EXPECT_EQ("1", raw.One("SELECT COUNT(*) FROM IPCUSERACCOUNT WHERE Password = '' AND Token = '' AND Account = "
                         "'d@example.org'"));

  // A batch whose last statement fails keeps nothing of the batch.
  raw.Exec("CREATE TRIGGER refuse BEFORE DELETE ON IPCUSERACCOUNT WHEN OLD.Account = 'a@example.org' BEGIN SELECT "
           "RAISE(ABORT, 'refused'); END;");
  QZArrayList<UserAccountRecord> more;
  more.AppendCopy(Account("e@example.org", 1, 0));
  std::vector<std::string> gone = {"a@example.org"};
  // The trigger refuses the delete of a. Account e is a valid new row, so its absence afterwards
  // shows that the batch is kept or dropped as a whole.
  EXPECT_EQ(-1, db.sql.SaveUserAccount(&more, &gone, nullptr));
  EXPECT_EQ("0", raw.One("SELECT COUNT(*) FROM IPCUSERACCOUNT WHERE Account = 'e@example.org'"));

  SystemUserAccountRecord user = {};
  ASSERT_EQ(0, db.sql.AddSystemUserAccount("Administrator"));
  ASSERT_EQ(0, db.sql.UpdateSystemUserPassword("Administrator"));
  ASSERT_EQ(0, db.sql.LoadSystemUserAccounts(&user));
  EXPECT_STREQ("Administrator", user.name);
  ASSERT_EQ(0, db.sql.DeleteSystemUserAccount("Administrator"));
  EXPECT_EQ("0", raw.One("SELECT COUNT(*) FROM SYSTEMUSERACCOUNT"));
  ASSERT_EQ(0, db.sql.Close());
  // Searching the raw bytes after Close covers the whole file, not just the columns that the
  // queries above select.
  std::string bytes = kit::ReadFile(db.path);
  EXPECT_EQ(std::string::npos, bytes.find("hunter2-pw"));
  EXPECT_EQ(std::string::npos, bytes.find("tok-abcdef"));
  ASSERT_EQ(0, db.sql.Open(db.path.c_str()));
}

TEST(IPCSqliteAccountTest, FriendsAreReadIntoTheCallersArray) {
  OpenDb db;
  {
    RawDb raw(db.path);
    for (int i = 0; i < 5; i++)
      raw.Exec("INSERT INTO IPCSHAREDID VALUES ('owner', 'sharer" + std::to_string(i) + "', 'nick" + std::to_string(i) +
               "', 0, 0)");
    raw.Exec("INSERT INTO IPCSHAREDID VALUES ('other', 'x', 'y', 0, 0)");
  }
  int32_t count = 0;
  ASSERT_EQ(0, db.sql.CountSharedIds(&count, "owner"));
  // The sixth row belongs to another owner and must not be counted.
  EXPECT_EQ(5, count);
  SharedIdEntry entries[3];
  // The capacity is 3 while five rows match; count is overwritten with the number of entries
  // filled in.
  ASSERT_EQ(0, db.sql.LoadSharedIds(entries, 3, &count, "owner"));
  EXPECT_EQ(3, count);  // never past the caller's array
  EXPECT_STREQ("nick0", entries[0].nickName);
  EXPECT_STREQ("sharer2", entries[2].sharerId);
  // The loaded entries themselves name the rows to delete. Two of the five go, leaving 3.
  ASSERT_EQ(0, db.sql.DeleteSharedId(entries, 2, "owner"));
  ASSERT_EQ(0, db.sql.CountSharedIds(&count, "owner"));
  EXPECT_EQ(3, count);
}

struct PeriodCase {
  int32_t count;
  IPCSharePeriod periods[6];
  const char* text;
};

TEST(IPCSqliteAccountTest, PeriodTextCodec) {
  // A period becomes eleven digits: words 1 to 4 with two digits each, then word 0 with three. So
  // {31, 8, 0, 12, 0} gives 08 00 12 00 031, and periods are joined with a # sign.
  const PeriodCase cases[] = {
      {1, {{{31, 8, 0, 12, 0}}}, "08001200031"},
      {3, {{{127, 0, 0, 23, 59}}, {{1, 9, 30, 10, 0}}, {{64, 22, 0, 23, 30}}}, "00002359127#09301000001#22002330064"},
      {6, {{{1, 1, 1, 1, 1}}, {{2, 2, 2, 2, 2}}, {{3, 3, 3, 3, 3}}, {{4, 4, 4, 4, 4}}, {{5, 5, 5, 5, 5}}},
       "01010101001#02020202002#03030303003#04040404004"},
      {0, {}, ""},
  };
  for (const PeriodCase& c : cases) {
    IPCShareInfo share;
    share.periodCount = c.count;
    // This copies all six slots, so the array in IPCShareInfo must hold at least that many.
    memcpy(share.periods, c.periods, sizeof(c.periods));
    EXPECT_EQ(c.text, FormatSharePeriods(share));
    IPCShareInfo back;
    ParseSharePeriods(c.text, &back);
    // The text carries four periods at most: a count of 6 is written as four and comes back as 4.
    int32_t kept = c.count > 4 ? 4 : c.count;
    EXPECT_EQ(kept, back.periodCount);
    for (int32_t i = 0; i < kept; i++) EXPECT_EQ(0, memcmp(&c.periods[i], &back.periods[i], sizeof(IPCSharePeriod))) << i;
  }
  // A value past its digits is held to them instead of shifting the others.
  IPCShareInfo wide;
  wide.periodCount = 1;
  wide.periods[0] = IPCSharePeriod{{1234, 100, -3, 5, 6}};
  // Word by word, 100 is held to 99, -3 to 00, 5 and 6 are padded to 05 and 06, and 1234 is held
  // to 999 at the end.
  EXPECT_EQ("99000506999", FormatSharePeriods(wide));
}

TEST(IPCSqliteAccountTest, SharerInfoRoundTrip) {
  OpenDb db;
  QZArrayList<IPCShareInfo> shares;
  for (int i = 0; i < 3; i++) {
    IPCShareInfo s;
    DEVICE_COPY_TEXT(s.shareId, ("share-" + std::to_string(i)).c_str());
    s.deviceId = 1000 + i;
    // The quote would end the literal early if the id were pasted into the SQL text unescaped.
    DEVICE_COPY_TEXT(s.cloudDeviceId, "cloud'id");
    s.channel = i;
    DEVICE_COPY_TEXT(s.owner, "owner@example.org");
    s.seqNum = 7;
    s.permission = 5;
    s.periodCount = 2;
    s.periods[0] = IPCSharePeriod{{3, 1, 2, 3, 4}};
    s.periods[1] = IPCSharePeriod{{4, 5, 6, 7, 8}};
    // Saved as 0 on purpose: the load is expected to answer 1 for all three, so the values cannot
    // have come from here.
    s.online = s.deviceKind = s.enable = 0;
    shares.AppendCopy(s);
  }
  ASSERT_EQ(0, db.sql.SaveSharerInfo(&shares));
  shares.Get(1)->seqNum = 8;
  ASSERT_EQ(0, db.sql.SaveSharerInfo(&shares));  // insert or replace, one row per share
  QZArrayList<IPCShareInfo> loaded;
  ASSERT_EQ(0, db.sql.LoadSharerInfo(&loaded));
  ASSERT_EQ(3, loaded.Count());
  const IPCShareInfo* s = loaded.Get(1);
  EXPECT_STREQ("share-1", s->shareId);
  EXPECT_EQ(1001, s->deviceId);
  EXPECT_STREQ("cloud'id", s->cloudDeviceId);
  EXPECT_EQ(8, s->seqNum);
  EXPECT_EQ(5, s->permission);
  EXPECT_EQ(2, s->periodCount);
  EXPECT_EQ(8, s->periods[1].w[4]);
  EXPECT_EQ(1, s->online);
  EXPECT_EQ(1, s->deviceKind);
  EXPECT_EQ(1, s->enable);
  // An empty or null id answers 1, apart from the 0 of a delete that ran and matched nothing. The
  // final count shows that none of these calls emptied the table.
  EXPECT_EQ(1, db.sql.DeleteSharerInfo(""));
  EXPECT_EQ(1, db.sql.DeleteSharerInfo(nullptr));
  EXPECT_EQ(0, db.sql.DeleteSharerInfo("someone"));
  EXPECT_EQ("3", RawDb(db.path).One("SELECT COUNT(*) FROM IPCSharerInfo"));
}

}  // namespace
