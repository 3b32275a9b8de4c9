/*
 * Ties the two worker threads to their app context: the executor also hooks its wake event to two
 * of the context's queues, while the handler only stores the pointer.
 */
#include "engine/context/ipc_worker_threads.h"

#include "engine/context/ipc_app_context.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/record_queue.h"

int32_t IPCEXECUTORTHREAD::SetContext(IPCAPPCONTEXT* context) {
  pContext = context;
  // A null context only resets the pointer; no queue is touched.
  if (context != nullptr) {
    RecordQueueAddNotify(GetWakeEvent(), context->GetCommOutQueue(1));
    RecordQueueAddNotify(GetWakeEvent(), context->GetAppOutQueue(1));
  }
  return 0;
}

int32_t IPCEXECUTORTHREAD::CancelTaskById(uint32_t requestId, int32_t lock) {
  int32_t r = QZEXECUTORTHREAD::CancelTaskById(requestId, lock);
  if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: task not found.\n");
  return r;
}

int32_t IPCHANDLERTHREAD::SetContext(IPCAPPCONTEXT* context) {
  pContext = context;
  return 0;
}
