// Download-centre tasks and files, local album rows and message rows.
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_sqlite.h"

namespace {

// The row hands its values over as text, so strtod turns them back into a number. A NULL or absent
// value reads as 0.0, which the caller cannot tell from a stored zero.
double Real(const IPCSqliteRow& row, const char* name) {
  const char* v = row.Get(name);
  return v != nullptr ? strtod(v, nullptr) : 0.0;
}

// The string is built from the length that Get reports, not from the first zero byte. A NULL value
// becomes an empty string, so the record fields never need a null check.
std::string Text(const IPCSqliteRow& row, const char* name) {
  int32_t length = 0;
  const char* v = row.Get(name, &length);
  return v != nullptr ? std::string(v, static_cast<size_t>(length)) : std::string();
}

// Fills the part that both kinds of task share. It finds columns by name, so the two joined
// queries below must alias theirs to the names that SELECT * gives on IPCDOWNLOADTASKINFO.
// Renaming an alias there would break the read here.
void ReadTaskFields(const IPCSqliteRow& row, IPCDownloadTaskInfo* t) {
  t->id = row.Number("ID");
  t->account = Text(row, "Account");
  t->fileName = Text(row, "FileName");
  t->size = Real(row, "Size");
  t->filePath = Text(row, "FilePath");
  t->fileType = static_cast<int32_t>(row.Number("FileType"));
}

// Context for a lookup by id: the reader writes straight into the caller's record and counts the
// row. With rows still 0 after the query, the record was not touched and the caller reports it as
// not found.
template <class T>
struct OneRecord {
  T* record;
  int32_t rows;
};

// Context for a list query. The rows counter covers this query alone, because the caller's list
// may already hold entries and its size would not show whether anything was found.
template <class T>
struct RecordList {
  std::vector<T>* list;
  int32_t rows;
};

int32_t ReadDownloadTaskRow(void* ctx, const IPCSqliteRow& row) {
  auto* read = static_cast<RecordList<IPCDownloadTaskInfo>*>(ctx);
  IPCDownloadTaskInfo t;
  ReadTaskFields(row, &t);
  read->list->push_back(t);
  read->rows++;
  return 0;
}

int32_t ReadEvidenceDownloadTaskRow(void* ctx, const IPCSqliteRow& row) {
  auto* read = static_cast<OneRecord<EvidenceDownloadTaskInfo>*>(ctx);
  EvidenceDownloadTaskInfo* t = read->record;
  // The shared fields come first through the base part of the record, then the columns of the
  // evidence detail table.
  ReadTaskFields(row, t);
  t->vmsId = Text(row, "VmsID");
  t->fileKey = Text(row, "FileKey");
  t->evidenceId = row.Number("EvidenceID");
  t->downloadFileName = Text(row, "DownloadFileName");
  read->rows++;
  return 0;
}

int32_t ReadVideoDownloadTaskRow(void* ctx, const IPCSqliteRow& row) {
  auto* read = static_cast<OneRecord<VideoDownloadTaskInfo>*>(ctx);
  VideoDownloadTaskInfo* t = read->record;
  ReadTaskFields(row, t);
  t->startTime = row.Number("StartTime");
  t->endTime = row.Number("EndTime");
  t->fileId = Text(row, "FileID");
  t->deviceId = row.Number("DeviceID");
  t->channel = static_cast<int32_t>(row.Number("Channel"));
  t->eventType = Text(row, "EventType");
  t->format = static_cast<int32_t>(row.Number("Format"));
  t->speedPriority = static_cast<int32_t>(row.Number("SpeedPriority"));
  read->rows++;
  return 0;
}

int32_t ReadDownloadedFileRow(void* ctx, const IPCSqliteRow& row) {
  auto* read = static_cast<RecordList<DownloadTaskRecord>*>(ctx);
  DownloadTaskRecord f;
  f.id = row.Number("ID");
  f.account = Text(row, "Account");
  f.fileName = Text(row, "FileName");
  f.size = Real(row, "Size");
  f.downloadTime = row.Number("DownloadTime");
  f.downloadLocation = Text(row, "DownloadLocation");
  read->list->push_back(f);
  read->rows++;
  return 0;
}

}  // namespace

// Writes the shared task row, reads back the id it was given, then writes the detail row under
// that id, all in one transaction so that a task is not left without its detail. The callers
// supply the detail SQL with ?1 kept for the id, so detailArgs[0] binds to ?2. For evidence that
// makes ?1 the id, ?2 vmsId and ?5 downloadFileName.
int32_t IPCSqlite::AddDownloadTask(IPCDownloadTaskInfo* record, const char* detailSql, IPCSqliteArgs detailArgs) {
  int32_t id = 0;
  int32_t rc = Transaction([&] {
    if (Exec("INSERT INTO IPCDOWNLOADTASKINFO (Account, FileName, Size, FilePath, FileType) VALUES (?1, ?2, ?3, ?4, ?5)",
             {IPCSqliteArg::Text(record->account), IPCSqliteArg::Text(record->fileName),
              IPCSqliteArg::Real(record->size), IPCSqliteArg::Text(record->filePath),
              IPCSqliteArg::Int(record->fileType)}) != 0 ||
        Query("select last_insert_rowid();", {}, ReadLastInsertRowId, &id) != 0 || id <= 0)
      return -1;
    // The detail row shares the task's id (first parameter).
    std::vector<IPCSqliteArg> args;
    // The id must go in front of the detail values, since the parameters are bound by position.
    args.push_back(IPCSqliteArg::Int(id));
    args.insert(args.end(), detailArgs.begin(), detailArgs.end());
    IPCSqliteStatement detail(this, detailSql);
    return detail.Run(args);
  });
  if (rc != 0) return -1;
  // The record gets its id only once the transaction has succeeded; after a failure it keeps the
  // value it came with.
  record->id = id;
  return 0;
}

int32_t IPCSqlite::AddEvidenceDownloadTask(EvidenceDownloadTaskInfo* r) {
  if (r == nullptr) return -1;
  // The four values follow the column order of the SQL after ID; a new column needs its place in
  // both lists.
  return AddDownloadTask(r,
                         "INSERT INTO IPCEVIDENCEDOWNLOADTASKINFO (ID, VmsID, FileKey, EvidenceID, DownloadFileName) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)",
                         {IPCSqliteArg::Text(r->vmsId), IPCSqliteArg::Text(r->fileKey), IPCSqliteArg::Int(r->evidenceId),
                          IPCSqliteArg::Text(r->downloadFileName)});
}

int32_t IPCSqlite::AddVideoDownloadTask(VideoDownloadTaskInfo* r) {
  if (r == nullptr) return -1;
  // Eight values for ?2 to ?9, in the order of the columns after ID. LoadVideoDownloadTask reads
  // the same columns back by name.
  return AddDownloadTask(r,
                         "INSERT INTO IPCVIDEODOWNLOADTASKINFO (ID, StartTime, EndTime, FileID, DeviceID, Channel, "
                         "EventType, Format, SpeedPriority) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                         {IPCSqliteArg::Int(r->startTime), IPCSqliteArg::Int(r->endTime), IPCSqliteArg::Text(r->fileId),
                          IPCSqliteArg::Int(r->deviceId), IPCSqliteArg::Int(r->channel),
                          IPCSqliteArg::Text(r->eventType), IPCSqliteArg::Int(r->format),
                          IPCSqliteArg::Int(r->speedPriority)});
}

// A finished file is a single row with no detail table, so it does not go through AddDownloadTask.
// The id is still read inside the transaction, before another insert on this connection can
// replace it, and reaches the record only on success.
int32_t IPCSqlite::AddDownloadedFile(DownloadTaskRecord* r) {
  if (r == nullptr) return -1;
  int32_t id = 0;
  int32_t rc = Transaction([&] {
    if (Exec("INSERT INTO IPCDOWNLOADEDFILEINFO (Account, FileName, Size, DownloadTime, DownloadLocation) VALUES (?1, "
             "?2, ?3, ?4, ?5)",
             {IPCSqliteArg::Text(r->account), IPCSqliteArg::Text(r->fileName), IPCSqliteArg::Real(r->size),
              IPCSqliteArg::Int(r->downloadTime), IPCSqliteArg::Text(r->downloadLocation)}) != 0)
      return -1;
    return Query("select last_insert_rowid();", {}, ReadLastInsertRowId, &id) != 0 || id <= 0 ? -1 : 0;
  });
  if (rc != 0) return -1;
  r->id = id;
  return 0;
}

int32_t IPCSqlite::DeleteDownloadTask(int32_t id) {
  // The cascade is declared only (foreign keys stay off): all three go here.
  return Transaction([&] {
    // A task has its detail in one of the two detail tables, and the id alone does not say which,
    // so both are cleared; a DELETE that matches no row is no error in SQL. The results are joined
    // with |=, so a failure in one statement does not skip the next but still makes the whole
    // return nonzero.
    int32_t failed = Exec("DELETE FROM IPCDOWNLOADTASKINFO WHERE ID = ?1", {IPCSqliteArg::Int(id)});
    failed |= Exec("DELETE FROM IPCEVIDENCEDOWNLOADTASKINFO WHERE ID = ?1", {IPCSqliteArg::Int(id)});
    failed |= Exec("DELETE FROM IPCVIDEODOWNLOADTASKINFO WHERE ID = ?1", {IPCSqliteArg::Int(id)});
    return failed;
  });
}

int32_t IPCSqlite::DeleteDownloadedFile(int32_t id) {
  return Transaction([&] { return Exec("DELETE FROM IPCDOWNLOADEDFILEINFO WHERE ID = ?1", {IPCSqliteArg::Int(id)}); });
}

int32_t IPCSqlite::DeleteDownloadedFilesOfAccount(const char* account) {
  if (account == nullptr) return -1;
  return Transaction(
      [&] { return Exec("DELETE FROM IPCDOWNLOADEDFILEINFO WHERE Account = ?1", {IPCSqliteArg::Text(account)}); });
}

// Appends the account's tasks to the list without clearing it first. An account with no tasks
// gives -1, the same as a failed query, so callers cannot read -1 as a database error alone.
int32_t IPCSqlite::LoadDownloadTasks(std::vector<IPCDownloadTaskInfo>* list, const char* account) {
  if (list == nullptr || account == nullptr) return -1;
  RecordList<IPCDownloadTaskInfo> read = {list, 0};
  int32_t rc = LockedQuery("SELECT * FROM IPCDOWNLOADTASKINFO WHERE Account = ?1", {IPCSqliteArg::Text(account)},
                           ReadDownloadTaskRow, &read);
  return rc != 0 || read.rows == 0 ? -1 : 0;
}

// The join needs a row in both tables: an id that belongs to a video task, or a task without its
// evidence row, finds nothing and returns -1 with the record unchanged.
int32_t IPCSqlite::LoadEvidenceDownloadTask(int32_t id, EvidenceDownloadTaskInfo* record) {
  if (record == nullptr) return -1;
  OneRecord<EvidenceDownloadTaskInfo> read = {record, 0};
  int32_t rc = LockedQuery("SELECT T.ID AS ID, T.Account AS Account, T.FileName AS FileName, T.Size AS Size, "
                           "E.VmsID AS VmsID, E.FileKey AS FileKey, E.EvidenceID AS EvidenceID, E.DownloadFileName AS "
                           "DownloadFileName, T.FilePath AS FilePath, T.FileType AS FileType FROM "
                           "IPCEVIDENCEDOWNLOADTASKINFO E JOIN IPCDOWNLOADTASKINFO T ON E.ID = T.ID WHERE E.ID = ?1",
                           {IPCSqliteArg::Int(id)}, ReadEvidenceDownloadTaskRow, &read);
  return rc != 0 || read.rows == 0 ? -1 : 0;
}

// Counterpart of LoadEvidenceDownloadTask for video tasks, with the same rule that both rows must
// exist. T supplies the shared columns and V the detail ones, each aliased to the plain name the
// reader asks for.
int32_t IPCSqlite::LoadVideoDownloadTask(int32_t id, VideoDownloadTaskInfo* record) {
  if (record == nullptr) return -1;
  OneRecord<VideoDownloadTaskInfo> read = {record, 0};
  int32_t rc = LockedQuery("SELECT T.ID AS ID, T.Account AS Account, T.FileName AS FileName, T.Size AS Size, "
                           "V.StartTime AS StartTime, V.EndTime AS EndTime, V.FileID AS FileID, V.DeviceID AS DeviceID, "
                           "V.Channel AS Channel, V.EventType AS EventType, V.Format AS Format, T.FileType AS FileType, "
                           "T.FilePath AS FilePath, V.SpeedPriority AS SpeedPriority FROM IPCVIDEODOWNLOADTASKINFO V "
                           "JOIN IPCDOWNLOADTASKINFO T ON V.ID = T.ID WHERE V.ID = ?1",
                           {IPCSqliteArg::Int(id)}, ReadVideoDownloadTaskRow, &read);
  return rc != 0 || read.rows == 0 ? -1 : 0;
}

int32_t IPCSqlite::LoadDownloadedFiles(std::vector<DownloadTaskRecord>* list, const char* account, int32_t page,
                                       int32_t pageSize, int32_t descending) {
  // Pages count from 1. Refusing smaller values also keeps the offset from going negative, and
  // keeps out a negative LIMIT, which SQLite takes as no limit.
  if (list == nullptr || account == nullptr || page < 1 || pageSize < 1) return -1;
  RecordList<DownloadTaskRecord> read = {list, 0};
  // Page 3 with 20 files a page skips 20 * 2 = 40 rows. The cast comes before the multiplication
  // so that a large page number cannot overflow 32 bits.
  int64_t skip = static_cast<int64_t>(pageSize) * (page - 1);
  // The sort direction cannot be bound as a parameter, hence two complete statements.
  const char* sql = descending != 0
                        ? "SELECT * FROM IPCDOWNLOADEDFILEINFO WHERE Account = ?1 ORDER BY DownloadTime DESC LIMIT ?2 OFFSET ?3"
                        : "SELECT * FROM IPCDOWNLOADEDFILEINFO WHERE Account = ?1 ORDER BY DownloadTime ASC LIMIT ?2 OFFSET ?3";
  int32_t rc = LockedQuery(sql, {IPCSqliteArg::Text(account), IPCSqliteArg::Int(pageSize), IPCSqliteArg::Int(skip)},
                           ReadDownloadedFileRow, &read);
  // A page past the last file has no rows and returns -1, which ends the paging for a caller that
  // walks forward.
  return rc != 0 || read.rows == 0 ? -1 : 0;
}

// Unlike LoadDownloadedFiles, an account without files is a success here, with a count of 0.
int32_t IPCSqlite::CountDownloadedFiles(int32_t* count, const char* account) {
  if (count == nullptr || account == nullptr) return -1;
  *count = 0;
  return LockedQuery("SELECT COUNT(*) FROM IPCDOWNLOADEDFILEINFO WHERE Account = ?1",
                     {IPCSqliteArg::Text(account)}, ReadCount, count);
}

int32_t IPCSqlite::DeleteLocalAlbumEntries(const QZArrayList<IPCLocalAlbumEntry>* entries) {
  if (entries == nullptr) return -1;
  return Transaction([&] {
    // One statement serves all names, run again with a new value for each entry. A failed name
    // does not stop the others, yet the call as a whole then reports failure.
    IPCSqliteStatement remove(this, "DELETE FROM IPCLOCALALBUM WHERE Name = ?1");
    int32_t failed = 0;
    for (int32_t i = 0; i < entries->Count(); i++) failed |= remove.Run({IPCSqliteArg::Text(entries->Get(i)->name)});
    return failed;
  });
}

int32_t IPCSqlite::ReadLocalAlbumRow(void*, const IPCSqliteRow&) { return 0; }

int32_t IPCSqlite::LoadLocalAlbum(void* readerContext) {
  return LockedQuery("SELECT * FROM IPCLOCALALBUM", {}, ReadLocalAlbumRow, readerContext);
}

int32_t IPCSqlite::SetMessageImagePath(int64_t messageId, const char* imagePath) {
  // Checked before the lock is taken, because Close frees the mutex along with the database.
  if (!IsOpen()) return -1;
  Lock();
  // A null path is stored as empty text, which clears the image of that message.
  int32_t rc = Exec("UPDATE IPCMESSAGE SET ImagePath = ?1 WHERE ID = ?2",
                    {IPCSqliteArg::Text(imagePath != nullptr ? imagePath : ""), IPCSqliteArg::Int(messageId)});
  Unlock();
  return rc;
}

// Builds a two-level list: devices, each holding its messages. A row is compared with the last
// device only, so the query must deliver the rows of one device together. Rows for devices 1, 1, 2
// give two entries, while 1, 2, 1 would give three.
int32_t IPCSqlite::ReadMessageRow(void* ctx, const IPCSqliteRow& row) {
  auto* devices = static_cast<QZArrayList<IPCCacheDeviceForMessage>*>(ctx);
  const char* deviceId = row.Get("DeviceID");
  if (deviceId == nullptr) deviceId = "";
  IPCCacheDeviceForMessage* device = devices->Get(devices->Count() - 1);
  if (device == nullptr || strcmp(device->deviceId, deviceId) != 0) {
    device = new (std::nothrow) IPCCacheDeviceForMessage();
    // Running out of memory drops this one row and returns 0, as for a row that was read; the
    // messages gathered so far stay in the list.
    if (device == nullptr) return 0;
    DEVICE_COPY_TEXT(device->deviceId, deviceId);
    if (devices->Append(device) != 0) {
      // The list did not take the device, so it is still owned here.
      delete device;
      return 0;
    }
  }
  IPCCacheMessage* message = new (std::nothrow) IPCCacheMessage();
  if (message == nullptr) return 0;
  device->channel = static_cast<int32_t>(row.Number("ChannelNum"));
  message->messageId = row.Number("DevTime");
  // Resources: '#'-separated, each one word of at most 63 characters.
  std::string text = Text(row, "Resources");
  std::vector<std::string> words;
  size_t start = 0;
  // With "a.jpg# b c#" the parts are "a.jpg", " b c" and an empty one, and the words kept are
  // "a.jpg" and "b": blanks in front are skipped, the word ends at the next blank, and empty parts
  // add nothing. After a trailing '#', start equals the text size, which substr still accepts.
  // Words beyond IPC_CACHE_RESOURCES are left out.
  while (start <= text.size() && words.size() < IPC_CACHE_RESOURCES) {
    size_t end = text.find('#', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t b = part.find_first_not_of(" \t\r\n");
    if (b != std::string::npos) words.push_back(part.substr(b, part.find_first_of(" \t\r\n", b) - b));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Collected only after words is complete: a push_back may move the strings and leave earlier
  // c_str pointers dangling.
  std::vector<const char*> pointers;
  for (const std::string& w : words) pointers.push_back(w.c_str());
  message->SetResources(pointers.data(), static_cast<int32_t>(pointers.size()));
  // Once appended, the message belongs to the device's list; if that fails it is deleted here.
  if (device->messages.Append(message) != 0) delete message;
  return 0;
}
