// The app task that deletes the files directly inside each of a list of
// folders (sub-folders are not entered). It reports -1 when any folder is
// missing or still holds a file afterwards; the other folders are emptied
// all the same.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

class IPCAppDelFilesInDirTask : public IPCBaseHandlerTask {
 public:
  static constexpr int32_t kPathBytes = 256;
  static constexpr int32_t kMaxFolders = 1024;

  // Copies each path (cut to 255 characters; a longer one is kept as an
  // unusable path, so it fails rather than names another folder). At most
  // kMaxFolders are taken.
  IPCAppDelFilesInDirTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* const* folders,
                          int32_t count);
  ~IPCAppDelFilesInDirTask() override;
  int32_t Run() override;

  int32_t count = 0;
  char (*folders)[kPathBytes] = nullptr;  // count blocks, owned
};
