// Start, Stop and the foreground / background switch of the engine
// context, and the app database dev.db that Start opens and Stop closes.
//
// Start opens, in order, dev.db, the request objects with their schemas,
// the app config store, the download centre, the device lists (read from
// dev.db), the friend and share lists and the file cache; Stop ends the
// handler and main executor threads and frees or closes every one of them
// again. A Start that fails keeps what its
// earlier steps made, and a later Start goes through every step again.
#include "engine/context/ipc_app_context.h"

#include <stdint.h>
#include <stdio.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char* ModeWord(int32_t mode) { return mode ? "background" : "foreground"; }

}  // namespace

int32_t IPCAPPCONTEXT::Start(int32_t mode) {
  if (!IsStopped()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: App context already started, change mode to %s\n",
           ModeWord(mode));
    return ChangeAppContextMode(mode);
  }
  // Without a data folder the stores would be made in the root folder.
  char folder[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(folder, sizeof(folder));
  if (folder[0] == '\0') {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: No data folder, the context cannot start\n");
    return IPC_ERR;
  }
  int32_t r = SetupIPCSqlContext();
  if (r != 0) return r;
  r = SetupComm();
  if (r != 0) return r;
  if (SetupAppConfig() != 0) return IPC_ERR;
  if (GetDownloadCenterContext() == nullptr) SetupDownloadCenterContext(&sqlContext);
  if (SetupDeviceListContext(&sqlContext) == 0 && GetDeviceListContext() != nullptr) {
    // What an earlier run stored; a list read once stays until cleared.
    if (GetDeviceListContext()->LoadFromDatabase() != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: The stored device list could not be read\n");
    }
  }
  // The account's data contexts; the share lists read sharer aliases from
  // the friend list. Without a cache folder there is no file cache, which
  // only the message pictures use: the engine runs on without it.
  SetupFriendListContext();
  SetupShareListContext();
  SetupVmsContexts();
  if (GetCachePath() != nullptr) SetupFileCacheContext();
  // The threads keep their sleep periods: only a mode change alters them.
  appMode.store(mode ? 1 : 0, std::memory_order_release);
  stopped.store(0, std::memory_order_release);
  return 0;
}

int32_t IPCAPPCONTEXT::Stop() {
  if (IsStopped()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: App context already stopped\n");
    return 0;
  }
  // Runs on the handler thread: it is told to end, not joined; queued
  // handler tasks it drops report -13.
  executor.UnregisterExecutor(&handler);
  handler.Stop();
  // Ending the main thread drops its tasks; each reports -13.
  executor.Stop();
  executor.Join();
  // The executor dropped the keep-alive task without freeing it.
  CleanupKeepDevAliveTask();
  // Nothing waits on a request engine any more. Its thread holds the
  // engine table through each pass over every engine, and each record
  // freed below takes its engine out of that table: with a few hundred
  // devices, waiting out a pass per record made the stop take seconds.
  StopCommExecutor();
  // No task runs any more. The data contexts go before the device records
  // the share lists mark, the device records before the request objects
  // whose engines carry their forwarded requests.
  CleanupDataContexts();
  // The onboarding device's and the router's engines go before the request
  // objects the router's rides on.
  CleanupOnboardContext();
  CleanupDeviceListContext();
  CleanupComm();
  CleanupDownloadCenterContext();
  if (CleanupAppConfig() != 0) return IPC_ERR;
  if (CleanupIPCSqlContext() != 0) return IPC_ERR;
  stopped.store(1, std::memory_order_release);
  return 0;
}

int32_t IPCAPPCONTEXT::ChangeAppContextMode(int32_t mode) {
  const char* word = mode ? "backgroud" : "foreground";
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ChangeAppContextMode : %s mode\n", word);
  int32_t wanted = mode ? 1 : 0;
  if (wanted == GetAppMode()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: App context already changed to %s mode\n", word);
    return 0;
  }
  int32_t sleepMs = 1;
  int32_t commSleepMs = 1;
  if (wanted) {
    // Restarting the main thread empties its task table: its tasks are
    // dropped and each reports -13 to its caller.
    executor.Stop();
    executor.Join();
    // The restart dropped the keep-alive task: freed here, made again by
    // the next set-up.
    CleanupKeepDevAliveTask();
    executor.Start();
    sleepMs = 100;
    commSleepMs = 20;
  }
  flinger.SetSleepTime(sleepMs);
  executor.SetSleepTime(sleepMs);
  // Nothing runs on the spare thread; its 1 ms passes would be most of
  // the idle cost of a background engine.
  spareExecutor.SetSleepTime(sleepMs);
  handler.SetSleepTime(sleepMs);
  commExecutor.SetSleepTime(commSleepMs);
  appMode.store(wanted, std::memory_order_release);
  return 0;
}

int32_t IPCAPPCONTEXT::SetupIPCSqlContext() {
  if (sqlContext.IsOpen()) return 0;
  char path[IPC_CONTEXT_PATH_BYTES];
  char preset[IPC_CONTEXT_PATH_BYTES];
  char folder[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(folder, sizeof(folder));
  int n = snprintf(path, sizeof(path), "%s/%s", folder, "dev.db");
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupIPCSqlContext %s ********\n", path);
  if (n < 0 || n >= (int)sizeof(path) || GetPresetFolder(preset, sizeof(preset)) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to init IPCSqlite!\n");
    return IPC_ERR;
  }
  sqlContext.SetContext(this);
  // The layout upgrade renames preset pictures in this folder.
  sqlContext.SetPresetFolder(preset);
  int32_t opened = sqlContext.Open(path);
  if (opened < 0) {
    sqlContext.Close();
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to init IPCSqlite!\n");
    // A newer version's file is refused on purpose: the shell tells the user
    // which file it is and that it stays as it was, not a bare failure.
    return opened == IPCSQLITE_OPEN_NEWER ? IPC_ERR_STORE_NEWER : IPC_ERR;
  }
  // The engine runs on a store it can only read: what is stored shows, no
  // change is kept (GetSqlContext()->IsReadOnly() tells the shell).
  if (opened == IPCSQLITE_OPENED_READ_ONLY)
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: %s is read-only, nothing will be saved\n", path);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CleanupIPCSqlContext() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupIPCSqlContext ########\n");
  if (sqlContext.Close() != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to DeInit IPCSqlite!\n");
    return IPC_ERR;
  }
  return 0;
}

void IPCAPPCONTEXT::ReleaseOnDestroy() {
  // A data context or the device lists may be made without a Start (the
  // cloud-service one at login); the threads have ended, so nobody uses
  // them now.
  CleanupDataContexts();
  CleanupOnboardContext();
  CleanupDeviceListContext();
  if (!IsStopped()) {
    CleanupDownloadCenterContext();
    CleanupAppConfig();
  }
  CleanupKeepDevAliveTask();
  WipeSessionCredentials();
  FreeCommObjects(1);
  if (sqlContext.IsOpen()) sqlContext.Close();
}
