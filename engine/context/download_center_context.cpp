/*
 * Forwards download-record calls to the bound database and keeps a state number per task key in
 * memory. The record methods share one pattern: while sql is null they return IPC_ERR and leave
 * their arguments untouched, so SetDatabase has to come first. The two halves do not know of each
 * other: DeleteDownloadTask leaves taskStates alone, and setting a state writes nothing to the
 * database.
 */
#include "engine/context/download_center_context.h"

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"

// Only the map is emptied; the database behind sql is not owned and is left to whoever bound it.
DownloadCenterContext::~DownloadCenterContext() { taskStates.clear(); }

int32_t DownloadCenterContext::AddDownloadedFile(DownloadTaskRecord* record) {
  return sql != nullptr ? sql->AddDownloadedFile(record) : IPC_ERR;
}

int32_t DownloadCenterContext::AddEvidenceDownloadTask(EvidenceDownloadTaskInfo* record) {
  return sql != nullptr ? sql->AddEvidenceDownloadTask(record) : IPC_ERR;
}

int32_t DownloadCenterContext::AddVideoDownloadTask(VideoDownloadTaskInfo* record) {
  return sql != nullptr ? sql->AddVideoDownloadTask(record) : IPC_ERR;
}

int32_t DownloadCenterContext::DeleteDownloadedFile(int32_t id) {
  return sql != nullptr ? sql->DeleteDownloadedFile(id) : IPC_ERR;
}

int32_t DownloadCenterContext::DeleteDownloadedFilesOfAccount(const char* account) {
  return sql != nullptr ? sql->DeleteDownloadedFilesOfAccount(account) : IPC_ERR;
}

int32_t DownloadCenterContext::DeleteDownloadTask(int32_t id) {
  return sql != nullptr ? sql->DeleteDownloadTask(id) : IPC_ERR;
}

int32_t DownloadCenterContext::LoadEvidenceDownloadTask(int32_t id, EvidenceDownloadTaskInfo* out) {
  return sql != nullptr ? sql->LoadEvidenceDownloadTask(id, out) : IPC_ERR;
}

int32_t DownloadCenterContext::LoadVideoDownloadTask(int32_t id, VideoDownloadTaskInfo* out) {
  return sql != nullptr ? sql->LoadVideoDownloadTask(id, out) : IPC_ERR;
}

int32_t DownloadCenterContext::LoadDownloadTasks(std::vector<IPCDownloadTaskInfo>* out, const char* account) {
  return sql != nullptr ? sql->LoadDownloadTasks(out, account) : IPC_ERR;
}

int32_t DownloadCenterContext::LoadDownloadedFiles(std::vector<DownloadTaskRecord>* out, const char* account,
                                                   int32_t page, int32_t pageSize, int32_t descending) {
  // The paging values pass through unchecked.
  return sql != nullptr ? sql->LoadDownloadedFiles(out, account, page, pageSize, descending) : IPC_ERR;
}

int32_t DownloadCenterContext::CountDownloadedFiles(int32_t* out, const char* account) {
  return sql != nullptr ? sql->CountDownloadedFiles(out, account) : IPC_ERR;
}

// Not a pure read: on an empty map GetTaskState(7) leaves the entry {7, 0}, so even two threads
// that only ask for states need a lock around them. A returned 0 does not tell a stored 0 from a
// new key.
int32_t DownloadCenterContext::GetTaskState(uint32_t key) {
  // operator[] stores 0 for a key not yet present.
  return taskStates[key];
}

void DownloadCenterContext::SetTaskState(uint32_t key, int32_t state) { taskStates[key] = state; }
