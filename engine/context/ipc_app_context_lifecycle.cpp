// Start, Stop and the foreground / background switch of the engine
// context, with the comm executor's part of the comm set-up.
//
// The set-up steps that belong to stores and contexts which this build has
// not got yet (the app database, the request objects, the app config store,
// the download centre) are not part of the sequence: Start opens only what
// exists, and Stop closes only that.
#include <stdint.h>

#include "engine/context/ipc_app_context.h"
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
  int32_t r = SetupComm();
  if (r != 0) return r;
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
  CleanupComm();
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

int32_t IPCAPPCONTEXT::SetupComm() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupComm ********\n");
  return SetupCommExecutor();
}

int32_t IPCAPPCONTEXT::SetupCommExecutor() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupCommExecutor ********\n");
  if (commExecutorStarted) return 0;
  // The slots are made once; a later start after a stop reuses them.
  if (commExecutor.GetMaxComm() < 1) commExecutor.SetMaxComm(368);
  commExecutor.SetOutQueue(GetCommOutQueue(0));
  executor.RegisterExecutor(&commExecutor);
  if (commExecutor.Start() != 0) {
    executor.UnregisterExecutor(&commExecutor);
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to start comm executor!\n");
    return -1;
  }
  commExecutorStarted = 1;
  return 0;
}

int32_t IPCAPPCONTEXT::CleanupComm() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupComm ########\n");
  if (commExecutorStarted) {
    executor.UnregisterExecutor(&commExecutor);
    commExecutor.Stop();
    commExecutor.Join();
    commExecutorStarted = 0;
  }
  return 0;
}
