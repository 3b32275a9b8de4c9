// The app context's data contexts of the cloud account: the friend list,
// the share lists, the file cache of message pictures and the cloud-service
// cache. They hold what the cloud said during one run and are freed at Stop
// (the cloud-service context also at logout).
#include "engine/context/ipc_app_context.h"

#include <stdint.h>

#include <new>

#include "engine/context/cloud_service_context.h"
#include "engine/context/friend_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/context/file_cache_context.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Rows of stars mark a setup in the log and LogCleanup's rows of hashes mark a cleanup, so the two
// can be told apart at a glance.
void LogSetup(const char* name) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** %s ********\n", name);
}

void LogCleanup(const char* name) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## %s ########\n", name);
}

}  // namespace

// A repeated call keeps the existing context, with whatever it has gathered, and still returns
// IPC_OK. The nothrow new turns a lack of memory into IPC_ERR and leaves the member null, so a
// later call can try again.
int32_t IPCAPPCONTEXT::SetupFriendListContext() {
  if (friendListContext != nullptr) return IPC_OK;
  LogSetup("SetupFriendListContext");
  friendListContext = new (std::nothrow) FriendListContext();
  if (friendListContext == nullptr) return IPC_ERR;
  friendListContext->SetContext(this);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CleanupFriendListContext() {
  if (friendListContext == nullptr) return IPC_OK;
  LogCleanup("CleanupFriendListContext");
  friendListContext->Clear();
  delete friendListContext;
  // The null lets a later setup build a fresh context and makes a second cleanup return early
  // instead of deleting twice.
  friendListContext = nullptr;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetupShareListContext() {
  if (shareListContext != nullptr) return IPC_OK;
  LogSetup("SetupShareListContext");
  shareListContext = new (std::nothrow) ShareListContext();
  if (shareListContext == nullptr) return IPC_ERR;
  shareListContext->SetContext(this);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CleanupShareListContext() {
  if (shareListContext == nullptr) return IPC_OK;
  LogCleanup("CleanupShareListContext");
  delete shareListContext;
  shareListContext = nullptr;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetupFileCacheContext() {
  if (fileCacheContext != nullptr) return IPC_OK;
  const char* folder = GetCachePath();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupFileCacheContext %s ********\n",
         folder != nullptr ? folder : "");
  // The cache is built in a local and reaches the member only after Init returns 0, so
  // fileCacheContext never points to a cache whose Init failed. Init gets the folder as it is,
  // null included; only the log line swaps null for an empty text.
  FileCacheContext* cache = new (std::nothrow) FileCacheContext();
  if (cache == nullptr || cache->Init(folder, this) != 0) {
    // One branch serves both failures, since delete on a null pointer does nothing.
    delete cache;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to init QZFileCache!\n");
    return IPC_ERR;
  }
  fileCacheContext = cache;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CleanupFileCacheContext() {
  if (fileCacheContext == nullptr) return IPC_OK;
  LogCleanup("CleanupFileCacheContext");
  delete fileCacheContext;
  fileCacheContext = nullptr;
  return IPC_OK;
}

// Empties the cache but keeps the object, so it stays set up afterwards. With no cache set up this
// is an error, unlike in the cleanup functions, where a null context counts as success.
int32_t IPCAPPCONTEXT::ClearFileCache() {
  if (fileCacheContext == nullptr) return IPC_ERR;
  return fileCacheContext->Clear() == 0 ? IPC_OK : IPC_ERR;
}

int32_t IPCAPPCONTEXT::SetupCloudServiceContext() {
  LogSetup("SetupCloudServiceContext");
  if (cloudServiceContext != nullptr) return IPC_OK;
  cloudServiceContext = new (std::nothrow) CloudServiceContext();
  if (cloudServiceContext == nullptr) return IPC_ERR;
  cloudServiceContext->SetContext(this);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CleanupCloudServiceContext() {
  LogCleanup("CleanupCloudServiceContext");
  // No null test is needed, because delete accepts null; only the log line is written again on a
  // repeated call.
  delete cloudServiceContext;
  cloudServiceContext = nullptr;
  return IPC_OK;
}

void IPCAPPCONTEXT::CleanupDataContexts() {
  CleanupVmsContexts();
  // The test here keeps the cleanup line out of the log when a logout has already freed this
  // context. The three calls below make that test themselves.
  if (cloudServiceContext != nullptr) CleanupCloudServiceContext();
  CleanupShareListContext();
  CleanupFriendListContext();
  CleanupFileCacheContext();
}
