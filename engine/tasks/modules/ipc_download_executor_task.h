// IPCAPPDownloadExecutorTask: the executor task that owns the engine's
// downloader and steps it once per executor pass, so that the downloads run
// on the executor thread without a thread of their own.
//
// Setup (folder, max running, max tasks) keeps the download folder (at most
// IPC_DOWNLOAD_FOLDER_CHARS characters: a longer one is refused, never cut)
// and, the first time, makes the downloader with the engine's provider and
// the context's appout as the notification queue: the status and progress
// notifications of the downloads reach the shell there. Start starts the
// downloader without a thread (its code mapped by IPCUtils::MapDownloadError),
// Stop stops it and ends the task at its next pass; a cancel does the same.
// The task posts no result: it lives as long as the executor thread or until
// it is stopped, and its destructor deletes the downloader, which stops and
// frees its downloads.
//
// IPCAPPDownloadTaskProvider is the engine's provider: it makes no download
// task (what a download is made of is the caller's, see SetupWithProvider).
//
// Threads: Setup, Start, Run, Stop and the destructor on the executor
// thread, or on the thread that owns the task before it is added; the
// downloader's commands (GetDownloader()->SubmitTasks, ...) from any thread.
#pragma once
#include <stdint.h>

#include <atomic>

#include "engine/tasks/ipc_base_executor_task.h"
#include "vms-libs/qzdownloader/qz_download_task_provider.h"

class QZDOWNLOADER;

#define IPC_DOWNLOAD_FOLDER_CHARS 256
#define IPC_DOWNLOAD_FOLDER_BYTES 260

class IPCAPPDownloadTaskProvider : public QZDOWNLOADTASKPROVIDER {
 public:
  explicit IPCAPPDownloadTaskProvider(IPCAPPCONTEXT* context) : pContext(context) {}
  // Null: the info is dropped.
  QZDOWNLOADTASK* CreateTask(const QZDOWNLOADTASKINFO* info) override;
  IPCAPPCONTEXT* GetContext() const { return pContext; }

 private:
  IPCAPPCONTEXT* pContext;
};

class IPCAPPDownloadExecutorTask : public IPCBaseExecutorTask {
 public:
  IPCAPPDownloadExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  ~IPCAPPDownloadExecutorTask() override;

  // IPC_ERR for a null or too long folder; 0 once set up (a second call
  // keeps the downloader made by the first).
  int32_t Setup(const char* folder, int32_t maxRunning, int32_t maxTasks);
  // Setup with the provider given (owned from here on, also when refused):
  // the provider decides what a download is, e.g. a transfer over HTTP.
  int32_t SetupWithProvider(const char* folder, int32_t maxRunning, int32_t maxTasks,
                            QZDOWNLOADTASKPROVIDER* provider);
  // IPC_ERR without a downloader, else the mapped code of its start.
  int32_t Start();
  // Stops the downloader; the task ends at its next pass. 0.
  int32_t Stop();

  // One downloader step; -1 (the task ends) once stopped.
  int32_t Run() override;
  // A download task posts no result: the cancel stops and ends it.
  int32_t Cancel() override;

  QZDOWNLOADER* GetDownloader() { return downloader; }
  const char* GetFolder() const { return acFolder; }

 private:
  char acFolder[IPC_DOWNLOAD_FOLDER_BYTES] = {};
  QZDOWNLOADER* downloader = nullptr;
  std::atomic<int32_t> iStopFlag{0};
};
