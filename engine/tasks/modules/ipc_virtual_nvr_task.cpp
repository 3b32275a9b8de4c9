// The virtual recorder's notification task.
#include "engine/tasks/modules/ipc_virtual_nvr_task.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/tasks/ipc_fan_out_task.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The notifications are about devices of the LAN list.
const int32_t kNotifiedListType = 1;

}  // namespace

VIRTUALNVRTASK::VIRTUALNVRTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCBaseExecutorTask(outRequestId, context, nullptr, -1) {
  iRunOnExecutor = 0;  // no lifetime: it runs until it is cancelled
  // When the queue cannot be made the task still lives: Put then refuses every record, and Run
  // returns IPC_OK without taking one.
  queueReady = RecordQueueInit(1, 0, IPC_VIRTUAL_NVR_QUEUE_RECORDS, IPC_VIRTUAL_NVR_RECORD_BYTES, &queue) == 0;
  if (!queueReady) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorModule:: virtual NVR queue not made\n");
  }
}

VIRTUALNVRTASK::~VIRTUALNVRTASK() {
  // Freed with its thread, whose queues go with it: a cancel withdraws.
  if (queueReady) RecordQueueDestroy(&queue);
}

int32_t VIRTUALNVRTASK::Put(int32_t kind, int64_t deviceId) {
  if (!queueReady) return IPC_ERR;
  IPCVirtualNvrRecord record;
  memset(&record, 0, sizeof(record));
  record.header.iID = kind;
  // The length counts only the bytes after the header. The record is 48 bytes long, since the
  // 8-byte device id starts at byte 40.
  record.header.iLength = (int32_t)(sizeof(record) - sizeof(record.header));
  record.llDeviceId = deviceId;
  return RecordQueueSend(&record, &queue) == 0 ? IPC_OK : IPC_ERR;
}

int32_t VIRTUALNVRTASK::Run() {
  if (eState == EXECUTOR_TASK_FINISH) return IPC_ERR;
  // Done before the queue is looked at, so answers are cleared even on passes that bring no new
  // record.
  DropAnsweredUpdates();
  if (!queueReady) return IPC_OK;
  // A record of the largest payload: whatever a producer put is taken whole.
  union {
    IPCVirtualNvrRecord record;
    char bytes[sizeof(RecordQueueHeader) + IPC_VIRTUAL_NVR_RECORD_BYTES];
  } in;
  memset(&in, 0, sizeof(in));
  if (RecordQueueTake(&in, &queue) != 0) return IPC_OK;
  iRecordsTaken.fetch_add(1);
  const IPCDeviceId id{in.record.llDeviceId, kNotifiedListType, -1};
  switch (in.record.header.iID) {
    case IPC_VNVR_COMM_STATUS:
      iLastCommStatus.store(pContext->DevGetCommStatus(&id));
      break;
    case IPC_VNVR_UPDATE_TIME: {
      uint32_t requestId = 0;
      // Only a posted request with a nonzero id is remembered, because that id is what later finds
      // its answer or withdraws it.
      if (pContext->DevReqUpdateTime(&requestId, &id) == IPC_OK && requestId != 0) {
        pendingUpdates.push_back(requestId);
        iUpdatesPosted.fetch_add(1);
      }
      break;
    }
    default:
      break;
  }
  return IPC_OK;
}

void VIRTUALNVRTASK::DropAnsweredUpdates() {
  RecordQueue* answers = SubTaskAnswerQueue();
  if (answers == nullptr) return;
  // The index moves on only past an id that is still waiting. With 7, 8 and 9 pending and 8
  // answered, erasing index 1 moves 9 into its place, and the next round looks at index 1 again.
  for (size_t i = 0; i < pendingUpdates.size();) {
    QZMESSAGE m;
    QZMessageClear(&m);
    // A wait of 0 looks once without holding up the executor pass. Any outcome but a timeout
    // counts as answered, failures included.
    if (IPCUtils::WaitForResult(pendingUpdates[i], 0, &m, answers) == IPC_ERR_TIMEOUT) {
      ++i;
      continue;
    }
    pendingUpdates.erase(pendingUpdates.begin() + (ptrdiff_t)i);
    iUpdatesDropped.fetch_add(1);
  }
}

void VIRTUALNVRTASK::WithdrawUpdates() {
  for (uint32_t id : pendingUpdates) IPCWithdrawSubTask(pContext, id, this);
  pendingUpdates.clear();
}

int32_t VIRTUALNVRTASK::Cancel() {
  // Pending updates are withdrawn before the task is marked finished, since Run returns at once in
  // that state and would no longer collect their answers.
  WithdrawUpdates();
  SetState(EXECUTOR_TASK_FINISH);
  return IPC_OK;
}
