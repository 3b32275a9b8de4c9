// Accounts, system users, friends and received shares in dev.db. Password
// and token columns are always written empty and never read back.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/util_time.h"

namespace {

// Stores and reads user accounts, system users, shared ids and received shares. Writes run as a
// Transaction body whose non-zero result rolls everything back, except DeleteSharerInfo, which
// relies on its caller's lock and transaction. Loads go through LockedQuery, which hands each row
// to a static reader; the untyped context is the list, record, counter or SharedIdRead that the
// load passed, so reader and context type must be changed together. Readers that fill a list
// allocate one record per row and pass it on through Append.
const char kInsertAccount[] =
    "INSERT OR IGNORE INTO IPCUSERACCOUNT (Account, Password, Token, State, AddTime, LastLoginTime, AccountIndex, "
    "AccountAlias, LocalVmsUrl, LocalVmsPort, Local) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
// AddTime is left out, so an update keeps the time set at insertion. VmsName and VmsID are left
// out too; SetUserAccountVms writes those.
const char kUpdateAccount[] =
    "UPDATE IPCUSERACCOUNT SET Password = ?1, Token = ?2, State = ?3, LastLoginTime = ?4, AccountIndex = ?5, "
    "AccountAlias = ?6, LocalVmsUrl = ?7, LocalVmsPort = ?8, Local = ?9 WHERE Account = ?10";

// Values are bound by position, so their order must follow ?1 to ?11 of kInsertAccount. AddTime is
// the clock at this moment; the record's own addTime is not used.
int32_t InsertAccount(IPCSqliteStatement* st, const UserAccountRecord& r) {
  return st->Run({IPCSqliteArg::Text(r.account), IPCSqliteArg::Text(""), IPCSqliteArg::Text(""),
                  IPCSqliteArg::Int(r.state), IPCSqliteArg::Int(GetTimeSeconds()), IPCSqliteArg::Int(r.lastLoginTime),
                  IPCSqliteArg::Int(r.accountIndex), IPCSqliteArg::Text(r.alias), IPCSqliteArg::Text(r.localVmsUrl),
                  IPCSqliteArg::Int(r.localVmsPort), IPCSqliteArg::Int(r.local)});
}

// The account is bound last here, as ?10 in the WHERE clause, while the insert has it first. An
// account without a row changes nothing and is no error.
int32_t UpdateAccount(IPCSqliteStatement* st, const UserAccountRecord& r) {
  return st->Run({IPCSqliteArg::Text(""), IPCSqliteArg::Text(""), IPCSqliteArg::Int(r.state),
                  IPCSqliteArg::Int(r.lastLoginTime), IPCSqliteArg::Int(r.accountIndex), IPCSqliteArg::Text(r.alias),
                  IPCSqliteArg::Text(r.localVmsUrl), IPCSqliteArg::Int(r.localVmsPort), IPCSqliteArg::Int(r.local),
                  IPCSqliteArg::Text(r.account)});
}

// Context of ReadSharedIdRow. The count is both the caller's result and the index of the next free
// entry. It can live on the stack of LoadSharedIds because the query is finished before that
// method returns.
struct SharedIdRead {
  SharedIdEntry* entries;
  int32_t capacity;
  int32_t* count;
};

}  // namespace

// The insert ignores a row that conflicts with a unique key of the table: the stored row stays as
// it was and the result is still 0. Use UpdateUserAccount to change an existing account.
int32_t IPCSqlite::AddUserAccount(const UserAccountRecord* record) {
  if (record == nullptr) return -1;
  return Transaction([&] {
    IPCSqliteStatement st(this, kInsertAccount);
    return InsertAccount(&st, *record);
  });
}

int32_t IPCSqlite::UpdateUserAccount(const UserAccountRecord* record) {
  if (record == nullptr) return -1;
  return Transaction([&] {
    IPCSqliteStatement st(this, kUpdateAccount);
    return UpdateAccount(&st, *record);
  });
}

// Any of the three lists may be null and is then skipped. Deletions run last, so an account that
// is both added and deleted in one call ends up deleted.
int32_t IPCSqlite::SaveUserAccount(const QZArrayList<UserAccountRecord>* added,
                                   const std::vector<std::string>* deleted,
                                   const QZArrayList<UserAccountRecord>* updated) {
  return Transaction([&] {
    // Results are combined with OR, so one failure is kept whatever follows: 0, -1, 0 gives -1.
    // The loops run on after a failure, but the non-zero result makes Transaction undo all of
    // their writes.
    int32_t failed = 0;
    IPCSqliteStatement insert(this, kInsertAccount), update(this, kUpdateAccount);
    IPCSqliteStatement remove(this, "DELETE FROM IPCUSERACCOUNT WHERE Account = ?1");
    for (int32_t i = 0; added != nullptr && i < added->Count(); i++) failed |= InsertAccount(&insert, *added->Get(i));
    for (int32_t i = 0; updated != nullptr && i < updated->Count(); i++)
      failed |= UpdateAccount(&update, *updated->Get(i));
    if (deleted != nullptr)
      for (const std::string& account : *deleted) failed |= remove.Run({IPCSqliteArg::Text(account)});
    return failed;
  });
}

// Touches only the two VMS columns, which the general insert and update leave alone. The account
// row must already exist; otherwise nothing is written and the result is still 0.
int32_t IPCSqlite::SetUserAccountVms(const UserAccountRecord* record) {
  if (record == nullptr) return -1;
  return Transaction([&] {
    return Exec("UPDATE IPCUSERACCOUNT SET VmsName = ?1, VmsID = ?2 WHERE Account = ?3",
                {IPCSqliteArg::Text(record->vmsName), IPCSqliteArg::Text(record->vmsId),
                 IPCSqliteArg::Text(record->account)});
  });
}

// Deleting an account that has no row also gives 0, since the statement itself succeeds.
int32_t IPCSqlite::DeleteUserAccount(const char* account) {
  if (account == nullptr) return -1;
  return Transaction(
      [&] { return Exec("DELETE FROM IPCUSERACCOUNT WHERE Account = ?1", {IPCSqliteArg::Text(account)}); });
}

// Columns are found by name, so their order in the table does not matter. An absent or NULL text
// leaves the field as the new record had it, and an absent or NULL number reads as 0.
int32_t IPCSqlite::ReadUserAccountRow(void* ctx, const IPCSqliteRow& row) {
  UserAccountRecord* r = new (std::nothrow) UserAccountRecord();
  if (r == nullptr) return 0;
  if (row.Get("Account") != nullptr) DEVICE_COPY_TEXT(r->account, row.Get("Account"));
  if (row.Get("AccountAlias") != nullptr) DEVICE_COPY_TEXT(r->alias, row.Get("AccountAlias"));
  if (row.Get("LocalVmsUrl") != nullptr) DEVICE_COPY_TEXT(r->localVmsUrl, row.Get("LocalVmsUrl"));
  if (row.Get("VmsName") != nullptr) DEVICE_COPY_TEXT(r->vmsName, row.Get("VmsName"));
  if (row.Get("VmsID") != nullptr) DEVICE_COPY_TEXT(r->vmsId, row.Get("VmsID"));
  // Password and Token stay empty whatever the row holds.
  r->state = static_cast<int32_t>(row.Number("State"));
  r->lastLoginTime = row.Number("LastLoginTime");
  r->addTime = row.Number("AddTime");
  r->accountIndex = row.Number("AccountIndex");
  r->localVmsPort = static_cast<int32_t>(row.Number("LocalVmsPort"));
  r->local = static_cast<int32_t>(row.Number("Local"));
  r->savePassword = static_cast<int32_t>(row.Number("SavePassword"));
  r->loginOrder = row.Number("LoginOrder");
  // The list owns the record once Append succeeds; after a failed Append it is still owned here
  // and must be freed.
  if (static_cast<QZArrayList<UserAccountRecord>*>(ctx)->Append(r) != 0) delete r;
  return 0;
}

// Gives the most recent login first. Rows are appended, so whatever the list already holds stays
// in front of them.
int32_t IPCSqlite::LoadUserAccounts(QZArrayList<UserAccountRecord>* list) {
  if (list == nullptr) return -1;
  return LockedQuery("SELECT * FROM IPCUSERACCOUNT ORDER BY LastLoginTime DESC", {}, ReadUserAccountRow, list);
}

// Local is 0 for cloud accounts and 1 for local ones. Sorting by login time with a limit of 1
// picks the latest; when there is none, the list stays unchanged and the result is still 0.
int32_t IPCSqlite::LoadLastCloudAccount(QZArrayList<UserAccountRecord>* list) {
  if (list == nullptr) return -1;
  return LockedQuery("SELECT * FROM IPCUSERACCOUNT WHERE Local = ?1 ORDER BY LastLoginTime DESC LIMIT 1",
                     {IPCSqliteArg::Int(0)}, ReadUserAccountRow, list);
}

int32_t IPCSqlite::LoadLastLocalAccount(QZArrayList<UserAccountRecord>* list) {
  if (list == nullptr) return -1;
  return LockedQuery("SELECT * FROM IPCUSERACCOUNT WHERE Local = ?1 ORDER BY LastLoginTime DESC LIMIT 1",
                     {IPCSqliteArg::Int(1)}, ReadUserAccountRow, list);
}

int32_t IPCSqlite::CountUserAccounts(int32_t* count) {
  if (count == nullptr) return -1;
  *count = 0;
  // The count was set to 0 beforehand, so it has a defined value even when the query fails before
  // a row is read.
  return LockedQuery("SELECT COUNT(*) FROM IPCUSERACCOUNT", {}, ReadCount, count);
}

// As with user accounts, a conflicting name is ignored and the stored row stays, with result 0.
int32_t IPCSqlite::AddSystemUserAccount(const char* name) {
  if (name == nullptr) return -1;
  return Transaction([&] {
    return Exec("INSERT OR IGNORE INTO SYSTEMUSERACCOUNT (SystemUsername, UserPassword) VALUES (?1, ?2)",
                {IPCSqliteArg::Text(name), IPCSqliteArg::Text("")});
  });
}

// Takes no password: it only overwrites the stored column with the same fixed text that
// AddSystemUserAccount writes.
int32_t IPCSqlite::UpdateSystemUserPassword(const char* name) {
  if (name == nullptr) return -1;
  return Transaction([&] {
    return Exec("UPDATE SYSTEMUSERACCOUNT SET UserPassword = ?1 WHERE SystemUsername = ?2",
                {IPCSqliteArg::Text(""), IPCSqliteArg::Text(name)});
  });
}

int32_t IPCSqlite::DeleteSystemUserAccount(const char* name) {
  if (name == nullptr) return -1;
  return Transaction(
      [&] { return Exec("DELETE FROM SYSTEMUSERACCOUNT WHERE SystemUsername = ?1", {IPCSqliteArg::Text(name)}); });
}

int32_t IPCSqlite::ReadSystemUserAccountRow(void* ctx, const IPCSqliteRow& row) {
  SystemUserAccountRecord* r = static_cast<SystemUserAccountRecord*>(ctx);
  DEVICE_COPY_TEXT(r->name, row.Get("SystemUsername"));
  r->password[0] = '\0';
  return 0;
}

// When the table has no row the reader is never called and the record keeps its earlier content,
// so the caller should initialise it.
int32_t IPCSqlite::LoadSystemUserAccounts(SystemUserAccountRecord* record) {
  if (record == nullptr) return -1;
  return LockedQuery("SELECT * FROM SYSTEMUSERACCOUNT", {}, ReadSystemUserAccountRow, record);
}

int32_t IPCSqlite::CountSharedIds(int32_t* count, const char* owner) {
  if (count == nullptr || owner == nullptr) return -1;
  *count = 0;
  return LockedQuery("SELECT COUNT(*) FROM IPCSHAREDID WHERE OwnerKorvatID = ?1", {IPCSqliteArg::Text(owner)},
                     ReadCount, count);
}

int32_t IPCSqlite::ReadSharedIdRow(void* ctx, const IPCSqliteRow& row) {
  SharedIdRead* read = static_cast<SharedIdRead*>(ctx);
  // The caller's array is never overrun: rows past its capacity are dropped.
  if (*read->count >= read->capacity) return 0;
  // The current count is the slot to fill, and it is raised only after both texts are in. With
  // capacity 2 and three rows, slots 0 and 1 are filled and the count stays 2.
  SharedIdEntry& e = read->entries[*read->count];
  DEVICE_COPY_TEXT(e.nickName, row.Get("NickName"));
  DEVICE_COPY_TEXT(e.sharerId, row.Get("SharerKorvatID"));
  (*read->count)++;
  return 0;
}

// The count is cleared before the other arguments are checked, so it reads 0 after their -1 too. A
// caller that sizes its array with CountSharedIds takes the lock twice, and rows may be added in
// between; the capacity limit covers that case.
int32_t IPCSqlite::LoadSharedIds(SharedIdEntry* entries, int32_t capacity, int32_t* count, const char* owner) {
  if (count == nullptr) return -1;
  *count = 0;
  if (entries == nullptr || owner == nullptr) return -1;
  SharedIdRead read = {entries, capacity, count};
  return LockedQuery("SELECT * FROM IPCSHAREDID WHERE OwnerKorvatID = ?1", {IPCSqliteArg::Text(owner)},
                     ReadSharedIdRow, &read);
}

// Only the sharer id of each entry is used, not the nickname. Matching the owner as well keeps the
// same sharer's rows under other owners. A count of 0 or less deletes nothing and gives 0.
int32_t IPCSqlite::DeleteSharedId(const SharedIdEntry* entries, int32_t count, const char* owner) {
  if (entries == nullptr || owner == nullptr) return -1;
  return Transaction([&] {
    IPCSqliteStatement remove(this, "DELETE FROM IPCSHAREDID WHERE OwnerKorvatID = ?1 AND SharerKorvatID = ?2");
    int32_t failed = 0;
    for (int32_t i = 0; i < count; i++)
      failed |= remove.Run({IPCSqliteArg::Text(owner), IPCSqliteArg::Text(entries[i].sharerId)});
    return failed;
  });
}

// A row that conflicts with a stored key replaces it completely. Stored shares that are not in the
// list stay, because nothing is deleted first.
int32_t IPCSqlite::SaveSharerInfo(const QZArrayList<IPCShareInfo>* list) {
  if (list == nullptr) return -1;
  return Transaction([&] {
    IPCSqliteStatement insert(this,
                              "INSERT OR REPLACE INTO IPCSharerInfo (ShareID, DeviceID, CloudDeviceID, ChannelID, Owner, "
                              "SeqNum, Period, Permission, User) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    int32_t failed = 0;
    for (int32_t i = 0; i < list->Count(); i++) {
      const IPCShareInfo* s = list->Get(i);
      // Bound texts are passed as pointers, not copies. The formatted periods are a temporary that
      // lives until this whole call ends, which is long enough because Run finishes the statement
      // before returning.
      failed |= insert.Run({IPCSqliteArg::Text(s->shareId), IPCSqliteArg::Int(s->deviceId),
                            IPCSqliteArg::Text(s->cloudDeviceId), IPCSqliteArg::Int(s->channel),
                            IPCSqliteArg::Text(s->owner), IPCSqliteArg::Int(s->seqNum),
                            IPCSqliteArg::Text(FormatSharePeriods(*s)), IPCSqliteArg::Int(s->permission),
                            IPCSqliteArg::Text("")});
    }
    return failed;
  });
}

int32_t IPCSqlite::ReadSharerInfoRow(void* ctx, const IPCSqliteRow& row) {
  IPCShareInfo* s = new (std::nothrow) IPCShareInfo();
  if (s == nullptr) return 0;
  DEVICE_COPY_TEXT(s->shareId, row.Get("ShareID"));
  DEVICE_COPY_TEXT(s->cloudDeviceId, row.Get("CloudDeviceID"));
  DEVICE_COPY_TEXT(s->owner, row.Get("Owner"));
  s->deviceId = row.Number("DeviceID");
  s->channel = static_cast<int32_t>(row.Number("ChannelID"));
  s->seqNum = static_cast<int32_t>(row.Number("SeqNum"));
  s->permission = static_cast<int32_t>(row.Number("Permission"));
  // Turns the text that SaveSharerInfo wrote with FormatSharePeriods back into the record's
  // periods.
  ParseSharePeriods(row.Get("Period"), s);
  // These three are not among the saved columns, so every loaded share starts with them at 1,
  // whatever they were when it was saved.
  s->deviceKind = s->online = s->enable = 1;
  if (static_cast<QZArrayList<IPCShareInfo>*>(ctx)->Append(s) != 0) delete s;
  return 0;
}

int32_t IPCSqlite::LoadSharerInfo(QZArrayList<IPCShareInfo>* list) {
  if (list == nullptr) return -1;
  return LockedQuery("SELECT * FROM IPCSharerInfo WHERE User = ?1", {IPCSqliteArg::Text("")}, ReadSharerInfoRow,
                     list);
}

// Calls Exec directly because the caller already holds the mutex; it is not recursive, so going
// through Transaction here would block on it. The 1 for a null or empty user is returned before
// the database is touched.
int32_t IPCSqlite::DeleteSharerInfo(const char* user) {
  if (user == nullptr || user[0] == '\0') return 1;
  return Exec("DELETE FROM IPCSharerInfo WHERE User = ?1", {IPCSqliteArg::Text(user)});
}
