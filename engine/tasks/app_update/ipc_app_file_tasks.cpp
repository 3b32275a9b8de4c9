#include "engine/tasks/app_update/ipc_app_file_tasks.h"

#include <stdio.h>
#include <string.h>

#include "vms-libs/runtime/dir_scan.h"
#include "vms-libs/util/util_file.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// 1 when folder is a directory holding no file (sub-folders may remain).
int32_t HoldsNoFile(const char* folder) {
  UtilFileInfo info;
  if (GetFileInfo(&info, folder) != 0 || (info.attributes & UTIL_FILE_ATTR_DIRECTORY) == 0) return 0;
  char pattern[IPCAppDelFilesInDirTask::kPathBytes + 8];
  snprintf(pattern, sizeof(pattern), "%s/*", folder);
  DirScan scan;
  if (DirScan::First(pattern, &scan) != 0) return 1;  // nothing listed
  int32_t empty = 1;
  do {
    if (!scan.isDirectory) empty = 0;
  } while (empty && DirScan::Next(pattern, &scan) == 0);
  DirScan::End(&scan);
  return empty;
}

}  // namespace

IPCAppDelFilesInDirTask::IPCAppDelFilesInDirTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                 const char* const* list, int32_t n)
    : IPCBaseHandlerTask(outRequestId, context) {
  if (list == nullptr || n <= 0) return;
  if (n > kMaxFolders) n = kMaxFolders;
  folders = new char[n][kPathBytes];
  count = n;
  for (int32_t i = 0; i < n; ++i) {
    if (list[i] != nullptr && strlen(list[i]) < static_cast<size_t>(kPathBytes)) {
      UtilCopyText(folders[i], kPathBytes, list[i]);
    } else {
      folders[i][0] = '\0';  // no usable path: reported as a failure
    }
  }
}

IPCAppDelFilesInDirTask::~IPCAppDelFilesInDirTask() { delete[] folders; }

int32_t IPCAppDelFilesInDirTask::Run() {
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* folder = folders[i];
    if (folder[0] == '\0') {
      result |= -1;
      continue;
    }
    DeleteFilesInFolder(folder);
    // The deletion itself does not say whether a file stayed (an unlink
    // that failed): look.
    if (!HoldsNoFile(folder)) result |= -1;
  }
  iErrorCode = result;
  // Success "Success" (0); the failure and time-out ids of this task lie
  // outside the table, so the generic texts stand in.
  PostResultFormatted(0, -1, -2, -1, -1, -1, nullptr);
  return 0;
}
