// Construction, destruction, thread set-up, callbacks and the global
// configuration value of the engine context.
#include "engine/context/ipc_app_context.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"

namespace {

std::mutex trustMutex;
const IPCTlsTrustEntry* trustEntries = nullptr;
int32_t trustCount = 0;

}  // namespace

IPCAPPCONTEXT::IPCAPPCONTEXT() {
  UtilMutexCreate(&taskInfoLock);
  NotifyEventCreate(&appResultBell);
  NotifyEventCreate(&commResultBell);
  if (SetupQueueContext() == 0) {
    // Before the executor threads take their notify entries; the spare
    // thread, which is never given a task, goes without these queues'.
    RecordQueueAddNotify(&appResultBell, GetAppOutQueue(1));
    RecordQueueAddNotify(&commResultBell, GetCommOutQueue(1));
    SetupErrorMessageStash();
    SetupThreads();
    SetupEventFlinger();
    SetupHandlerThread();
  }
  stopped.store(1, std::memory_order_release);
  RegisterTlsTrust();
  ReadGlobalConfig();
}

IPCAPPCONTEXT::~IPCAPPCONTEXT() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: App exiting\n");
  // The main executor thread calls the registered executors' hooks: take
  // each out of it before its thread ends and the object goes.
  executor.UnregisterExecutor(&handler);
  handler.Stop();
  handler.Join();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupEventFlinger ########\n");
  executor.UnregisterExecutor(&flinger);
  flinger.Stop();
  flinger.Join();
  // An owner that never stopped the context: end the comm executor too.
  StopCommExecutor();
  // The executor threads step tasks that post to the out queues: end them
  // (their remaining tasks report -13) before the queues go.
  executor.Stop();
  executor.Join();
  spareExecutor.Stop();
  spareExecutor.Join();
  // Whatever Start or a first use made and no Stop freed.
  ReleaseOnDestroy();
  UtilMutexDestroy(&taskInfoLock);
  CleanupQueueContext();
  NotifyEventDestroy(&commResultBell);
  NotifyEventDestroy(&appResultBell);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: App context destroyed\n");
  taskInfos.Clear();
}

int32_t IPCAPPCONTEXT::SetupThreads() {
  int32_t r = 0;
  for (IPCEXECUTORTHREAD* t : {&executor, &spareExecutor}) {
    t->SetContext(this);
    r |= t->Init(IPCEXECUTORTHREAD::kTaskSlots, 1, 1);
  }
  r |= spareExecutor.Start();
  r |= executor.Start();
  return r;
}

int32_t IPCAPPCONTEXT::SetupEventFlinger() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupEventFlinger ********\n");
  flinger.SetQueueTable(&queueTable);
  // The registration makes the executor thread's wake event a notify target
  // of the flinger's queues: a message ends that thread's wait for work.
  executor.RegisterExecutor(&flinger);
  return flinger.StartOnBaseThread();
}

int32_t IPCAPPCONTEXT::SetupHandlerThread() {
  handler.SetContext(this);
  if (handler.InitQueue(IPCHANDLERTHREAD::kQueueCapacity) != 0) return IPC_ERR;
  handler.SetPostNotify(executor.GetWakeEvent());
  executor.RegisterExecutor(&handler);
  return IPCUtils::MapPostResult(handler.Start());
}

int32_t IPCAPPCONTEXT::SetTlsTrustEntries(const IPCTlsTrustEntry* entries, int32_t count) {
  if (count < 0 || (count > 0 && entries == nullptr)) return IPC_ERR;
  std::lock_guard<std::mutex> hold(trustMutex);
  trustEntries = entries;
  trustCount = count;
  return 0;
}

int32_t IPCAPPCONTEXT::RegisterTlsTrust() {
  SslContextRegistry* registry = SslContextRegistry::Instance();
  {
    std::lock_guard<std::mutex> hold(trustMutex);
    for (int32_t i = 0; i < trustCount; ++i) {
      const IPCTlsTrustEntry& e = trustEntries[i];
      if (e.pattern == nullptr || e.caPem[0] == nullptr) continue;
      registry->AddDomain(e.pattern, e.caPem[0], e.caPem[1], e.caPem[2]);
    }
  }
  // Devices and the local server: the registry accepts their self-signed
  // certificates for IP-address hosts only. Registered last, it covers
  // whatever no earlier pattern does; a second context finds it there.
  registry->AddDomain("*", "");
  return 0;
}

int32_t IPCAPPCONTEXT::SetEventCallback(IPCEventDrainCallback drain, void* ignored, void* user) {
  return flinger.SetDrainCallback(drain, ignored, nullptr, user);
}

int32_t IPCAPPCONTEXT::SetEventCallbackWithIdleCheck(IPCEventDrainCallback drain, void* ignored,
                                                     IPCEventIdleCheckCallback idleCheck, void* user) {
  return flinger.SetDrainCallback(drain, ignored, idleCheck, user);
}

int32_t IPCAPPCONTEXT::SetMessageCallbacks(IPCEventMessageCallback perMessage,
                                           IPCEventThreadExitCallback threadExit, void* user) {
  return flinger.SetMessageCallbacks(perMessage, threadExit, user);
}

int32_t IPCAPPCONTEXT::ReadGlobalConfig() { return ReadGlobalConfigFrom("globalConfig/globalConfig.txt"); }

int32_t IPCAPPCONTEXT::ReadGlobalConfigFrom(const char* path) {
  if (path == nullptr) return IPC_ERR;
  FILE* file = fopen(path, "r");
  if (file == nullptr) return IPC_ERR;
  char line[256];
  int found = 0;
  long last = 0;
  while (fgets(line, sizeof(line), file) != nullptr) {
    char* end = nullptr;
    errno = 0;
    long v = strtol(line, &end, 10);
    // A line without a number, or one whose double does not fit, is not a
    // setting; it must not silently become 0.
    if (end == line || errno == ERANGE || v > INT_MAX / 2 || v < INT_MIN / 2) continue;
    last = v;
    found = 1;
  }
  fclose(file);
  if (!found) return IPC_ERR;
  globalConfigValue = static_cast<int32_t>(last * 2);
  return 0;
}
