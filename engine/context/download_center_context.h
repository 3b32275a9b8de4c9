// DownloadCenterContext: the app context's handle on the download records
// of the app database, and a state number per download task.
//
// Every record operation forwards to the IPCSqlite operation of the same
// name and returns its result (0 done, -1 failure; an added record gets its
// new id in its id field); without a database bound they fail with -1. The
// database is not owned and has its own lock; the state map has none and is
// used by one thread at a time. The app context makes one when it starts
// and frees it when it stops.
#pragma once
#include <stdint.h>

#include <map>
#include <vector>

// The records are those of engine/device/ipc_sqlite_records.h (declared
// here only, so that users of the context need not see the database's
// record types).
class IPCSqlite;
class IPCDownloadTaskInfo;
struct EvidenceDownloadTaskInfo;
struct VideoDownloadTaskInfo;
struct DownloadTaskRecord;

class DownloadCenterContext {
 public:
  DownloadCenterContext() = default;
  ~DownloadCenterContext();
  DownloadCenterContext(const DownloadCenterContext&) = delete;
  DownloadCenterContext& operator=(const DownloadCenterContext&) = delete;

  void SetDatabase(IPCSqlite* database) { sql = database; }
  IPCSqlite* GetDatabase() const { return sql; }

  int32_t AddDownloadedFile(DownloadTaskRecord* record);
  int32_t AddEvidenceDownloadTask(EvidenceDownloadTaskInfo* record);
  int32_t AddVideoDownloadTask(VideoDownloadTaskInfo* record);
  int32_t DeleteDownloadedFile(int32_t id);
  int32_t DeleteDownloadedFilesOfAccount(const char* account);
  int32_t DeleteDownloadTask(int32_t id);
  int32_t LoadEvidenceDownloadTask(int32_t id, EvidenceDownloadTaskInfo* out);
  int32_t LoadVideoDownloadTask(int32_t id, VideoDownloadTaskInfo* out);
  int32_t LoadDownloadTasks(std::vector<IPCDownloadTaskInfo>* out, const char* account);
  int32_t LoadDownloadedFiles(std::vector<DownloadTaskRecord>* out, const char* account, int32_t page,
                              int32_t pageSize, int32_t descending);
  int32_t CountDownloadedFiles(int32_t* out, const char* account);

  // The state stored for a task key; a key not yet present is stored with
  // state 0, and 0 returned.
  int32_t GetTaskState(uint32_t key);
  // Stores (or replaces) the key's state.
  void SetTaskState(uint32_t key, int32_t state);

 private:
  IPCSqlite* sql = nullptr;
  std::map<uint32_t, int32_t> taskStates;
};
