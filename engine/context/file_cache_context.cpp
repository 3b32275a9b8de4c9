/*
 * Opens the message file cache on a folder, keeping the owner even when opening fails.
 */
#include "engine/context/file_cache_context.h"

#include "engine/context/ipc_result.h"

int32_t FileCacheContext::Init(const char* cacheFolder, IPCAPPCONTEXT* owner) {
  context = owner;
  if (cacheFolder == nullptr || cacheFolder[0] == '\0') return IPC_ERR;
  return Open(cacheFolder) == 0 ? IPC_OK : IPC_ERR;
}
