// FileCacheContext: the app context's file cache of downloaded message
// pictures and clips under the cache folder.
//
// The cached messages it serves are the app database's records
// (IPCCacheDeviceForMessage and IPCCacheMessage, engine/device/
// ipc_sqlite_records.h), one device record per run of rows of one device
// id. The cache guards itself (QZFileCache's own lock).
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/qz_file_cache.h"

class IPCAPPCONTEXT;

class FileCacheContext : public QZFileCache {
 public:
  FileCacheContext() = default;
  ~FileCacheContext() = default;

  // Keeps the context and opens the cache folder (made when missing). 0,
  // or -1 when the folder is null, empty or cannot be opened.
  int32_t Init(const char* cacheFolder, IPCAPPCONTEXT* owner);
  int32_t IsEnabled() const { return 1; }
  IPCAPPCONTEXT* GetContext() const { return context; }

 private:
  IPCAPPCONTEXT* context = nullptr;
};
