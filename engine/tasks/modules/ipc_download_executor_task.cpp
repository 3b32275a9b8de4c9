// The download executor task and the engine's download task provider.
#include "engine/tasks/modules/ipc_download_executor_task.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "vms-libs/qzdownloader/qz_downloader.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// Drives one downloader through setup, start, step and stop. Setup has to succeed first: without a
// downloader Start fails, and Run just returns IPC_OK until the task is stopped. The stop flag
// ties the calls together, as Start clears it, Stop raises it and Run reads it before each step.
// Cancel also sets the finished state, which Start does not clear, so Run refuses to step a
// cancelled task even after a new Start.
QZDOWNLOADTASK* IPCAPPDownloadTaskProvider::CreateTask(const QZDOWNLOADTASKINFO* info) {
  (void)info;
  return nullptr;
}

IPCAPPDownloadExecutorTask::IPCAPPDownloadExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       IPCDEVICE* device, int32_t listType)
    : IPCBaseExecutorTask(outRequestId, context, device, listType) {
  iRunOnExecutor = 0;  // no lifetime: it runs until it is stopped
}

IPCAPPDownloadExecutorTask::~IPCAPPDownloadExecutorTask() { delete downloader; }

int32_t IPCAPPDownloadExecutorTask::Setup(const char* folder, int32_t maxRunning, int32_t maxTasks) {
  return SetupWithProvider(folder, maxRunning, maxTasks, new IPCAPPDownloadTaskProvider(pContext));
}

int32_t IPCAPPDownloadExecutorTask::SetupWithProvider(const char* folder, int32_t maxRunning, int32_t maxTasks,
                                                      QZDOWNLOADTASKPROVIDER* provider) {
  // The length scan ends at 257 characters: a folder of 256 passes and one of 257 is refused, so
  // the copy below fits its 260 bytes with the terminator.
  if (folder == nullptr || strnlen(folder, IPC_DOWNLOAD_FOLDER_CHARS + 1) > IPC_DOWNLOAD_FOLDER_CHARS) {
    delete provider;
    return IPC_ERR;
  }
  UtilCopyText(acFolder, sizeof(acFolder), folder);
  // A repeated call has already replaced the folder text by now, but it keeps the first downloader
  // with its limits. The new provider is deleted because this function owns it from the moment of
  // the call.
  if (downloader != nullptr) {
    delete provider;
    return IPC_OK;
  }
  if (provider == nullptr) return IPC_ERR;
  downloader = new QZDOWNLOADER();
  RecordQueue* notes = pContext != nullptr ? pContext->GetAppOutQueue(0) : nullptr;
  // The downloader owns the provider once Setup took it, and frees it with
  // itself; a refused one is still ours.
  if (downloader->Setup(maxRunning, maxTasks, provider, notes) != 0) {
    delete provider;
    delete downloader;
    downloader = nullptr;
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAPPDownloadExecutorTask::Start() {
  if (downloader == nullptr) return IPC_ERR;
  iStopFlag.store(0);
  return IPCUtils::MapDownloadError(downloader->Start(0));
}

int32_t IPCAPPDownloadExecutorTask::Stop() {
  iStopFlag.store(1);
  if (downloader != nullptr) downloader->Stop();
  return IPC_OK;
}

int32_t IPCAPPDownloadExecutorTask::Run() {
  if (iStopFlag.load() != 0 || eState == EXECUTOR_TASK_FINISH) return IPC_ERR;
  if (downloader != nullptr) downloader->Step();
  return IPC_OK;
}

int32_t IPCAPPDownloadExecutorTask::Cancel() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorModule:: download executor task cancelled\n");
  Stop();
  SetState(EXECUTOR_TASK_FINISH);
  return IPC_OK;
}
