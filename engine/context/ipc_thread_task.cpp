#include "engine/context/ipc_thread_task.h"

#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_time.h"

IPCThreadTask::IPCThreadTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : ullStartTick(PlatClockMonotonicMs()), llStartTime(GetTimeSeconds()), pContext(context) {
  SequenceIdGenerator* ids = QZTaskIdGenerator();  // null only after process exit began
  uiRequestID = ids ? ids->Next() : 0;
  if (outRequestId) *outRequestId = uiRequestID;
}

int32_t IPCThreadTask::Cancel() {
  iErrorCode = kTaskCancelled;
  if (!pOutQueue) return -1;
  QZMESSAGE message;
  QZMessageClear(&message);
  message.iID = static_cast<int32_t>(uiRequestID);
  message.iParam0 = kTaskCancelled;
  message.iParam1 = -1;  // no result text stashed
  return QZMessageSend(&message, pOutQueue) == 0 ? 0 : -1;
}

int32_t IPCThreadTask::CheckTimeout() {
  int64_t now = GetTimeSeconds();
  if (now < llStartTime || now - llStartTime > iTimeout) {
    iErrorCode = kTaskTimeout;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCThreadTask:: Executor task timeout reqID = %d, commid = %d\n",
           static_cast<int32_t>(uiRequestID), iCommRequestId);
    return 1;
  }
  return 0;
}

int32_t IPCThreadTask::RestartTimer() {
  llStartTime = GetTimeSeconds();
  return 0;
}

int32_t IPCThreadTask::SetTimeout(int32_t seconds) {
  iTimeout = seconds;
  return 0;
}

int32_t IPCThreadTask::SetRunOnExecutor(int32_t flag) {
  iRunOnExecutor = flag;
  return 0;
}

int32_t IPCThreadTask::ClearReportFlag() {
  iReportFlag = 0;
  return 0;
}

int32_t IPCThreadTask::SetOutQueue(RecordQueue* queue) {
  pOutQueue = queue;
  return 0;
}
