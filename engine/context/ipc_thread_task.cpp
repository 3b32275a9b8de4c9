/*
 * Carries an engine task from its start to its one result message: it draws the request id,
 * measures the time-out, posts the outcome to a queue and reports it to statistics. The error code
 * and sub-code are the shared state: a cancel or time-out sets the code, and posting and
 * statistics both read it. They must therefore hold their final values before a result is posted
 * or the event is ended. Destruction ends an event that is still bound.
 */
#include "engine/context/ipc_thread_task.h"

#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_time.h"

// The start is taken on two clocks: the monotonic tick drives time-outs and phase durations, the
// wall clock only records when the task began. Without a generator the id is 0, and the caller's
// variable receives that 0 too.
IPCThreadTask::IPCThreadTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : ullStartTick(PlatClockMonotonicMs()), llStartTime(GetTimeSeconds()), pContext(context) {
  SequenceIdGenerator* ids = QZTaskIdGenerator();  // null only after process exit began
  uiRequestID = ids ? ids->Next() : 0;
  if (outRequestId) *outRequestId = uiRequestID;
}

IPCThreadTask::~IPCThreadTask() {
  // This must come before the delete, because ending an owned event reads the parameter map and
  // may even create it.
  EndStatisticsEvent();
  delete pStatParams;
}

RecordQueue* IPCThreadTask::GetOutQueue() const {
  if (pOutQueue != nullptr) return pOutQueue;
  return pContext != nullptr ? pContext->GetAppOutQueue(0) : nullptr;
}

// Builds its message directly instead of going through PostResult, so an override of PostResult in
// a derived task does not run for a cancellation.
int32_t IPCThreadTask::Cancel() {
  iErrorCode = IPC_ERR_CANCELLED;
  RecordQueue* queue = GetOutQueue();
  if (!queue) return IPC_ERR;
  QZMESSAGE message;
  QZMessageClear(&message);
  message.iID = static_cast<int32_t>(uiRequestID);
  message.iParam0 = IPC_ERR_CANCELLED;
  message.iParam1 = -1;  // no result text stashed: the receiver shows the default text of -13
  return QZMessageSend(&message, queue) == 0 ? 0 : IPC_ERR;
}

int32_t IPCThreadTask::PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                                  const char* extraText) {
  QZMESSAGE message;
  QZMessageClear(&message);
  // This fills in the code, the sub-code and the text's stash number first; the success branch
  // below then overwrites some of those fields. A failed task skips that branch, so its value and
  // payload arguments are not sent.
  message.SetResult(pContext != nullptr ? pContext->GetErrorMessageStash() : nullptr, iErrorCode, iSubCode,
                    resultText);
  message.iID = static_cast<int32_t>(uiRequestID);
  if (iErrorCode == 0) {
    // Type 3 sends both value and payload, type 4 payload and text, type 5 value and text. A type
    // that leaves iParam1 alone keeps the stash number there.
    if (type == 0 || type == 3 || type == 5) message.iParam1 = value;
    if (type == 1 || type == 3 || type == 4) message.llParam = payload;
  }
  RecordQueue* queue = GetOutQueue();
  if ((type == 2 || type == 4 || type == 5) && extraText != nullptr) {
    // A text longer than the queue carries is cut to fit rather than
    // refused, so the caller still gets its result.
    int32_t limit = queue != nullptr ? queue->maxPayload : 0;
    // One byte of the message buffer stays reserved for the terminator, even if the queue would
    // take more.
    if (limit > QZMESSAGE::kTextBytes - 1) limit = QZMESSAGE::kTextBytes - 1;
    size_t n = UtilTextFitLength(extraText, limit > 0 ? static_cast<size_t>(limit) : 0);
    if (extraText[n] != '\0') {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCThreadTask:: result text of reqID = %d cut to %d bytes\n",
             static_cast<int32_t>(uiRequestID), static_cast<int32_t>(n));
    }
    memcpy(message.acText, extraText, n);
    message.acText[n] = '\0';
    message.iLength = static_cast<int32_t>(n);
  }
  // The first post pins the queue it resolved, so later results of this task go to the same queue
  // without asking the context again.
  if (pOutQueue == nullptr) pOutQueue = queue;
  if (queue == nullptr) return IPC_ERR;
  return QZMessageSend(&message, queue) == 0 ? 0 : IPC_ERR;
}

int32_t IPCThreadTask::PostResultFormatted(int32_t successTextId, int32_t failureTextId, int32_t timeoutTextId,
                                           int32_t type, int32_t value, int64_t payload, const char* extraText) {
  // Without a context the text stays empty, and the result is still passed on to PostResult.
  char text[ENGINE_TEXT_BYTES] = {};
  if (pContext != nullptr) {
    pContext->SetResultMessage(text, iErrorCode, iSubCode, successTextId, failureTextId, timeoutTextId, 0);
  }
  return PostResult(text, type, value, payload, extraText);
}

int32_t IPCThreadTask::AddCloudIpParam() {
  if (acCloudIp[0] != '\0') (*StatisticsParams())["cloudIP"] = acCloudIp;
  return 0;
}

QZDataOptionMap* IPCThreadTask::StatisticsParams() {
  if (pStatParams == nullptr) pStatParams = new QZDataOptionMap();
  return pStatParams;
}

int32_t IPCThreadTask::CheckTimeout() {
  // Monotonic: a wall clock set back or forward neither ends a task early
  // nor keeps it alive.
  uint64_t elapsed = PlatClockMonotonicMs() - ullStartTick;
  // The widening to 64 bits comes before the multiplication, so a large time-out cannot overflow.
  // A negative time-out counts as 0. The comparison is strict: with the default of 15 seconds,
  // 15000 ms still passes and 15001 ms times out.
  if (elapsed > static_cast<uint64_t>(iTimeout < 0 ? 0 : iTimeout) * 1000u) {
    iErrorCode = IPC_ERR_TIMEOUT;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCThreadTask:: Executor task timeout reqID = %d, commid = %d\n",
           static_cast<int32_t>(uiRequestID), iCommRequestId);
    return 1;
  }
  return 0;
}

// Also shortens the duration reported for a statistics phase, which is measured from the same
// tick.
int32_t IPCThreadTask::RestartTimer() {
  llStartTime = GetTimeSeconds();
  ullStartTick = PlatClockMonotonicMs();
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

int32_t IPCThreadTask::SetStatisticsEvent(int32_t eventId, int32_t replacePhase, const char* name,
                                          int32_t beginNew) {
  iReplacePhase = replacePhase;
  iOwnEvent = beginNew ? 1 : 0;
  if (beginNew) {
    if (name == nullptr || name[0] == '\0') return IPC_ERR;
    char user[QZWCOMM_TEXT_SIZE] = {};
    if (pContext != nullptr) pContext->GetCloudUserName(user, sizeof(user));
    iStatEventId = QZDataStatisticsModule::BeginEvent(name, user);
    return 0;
  }
  // The event belongs to another task, so only its id is kept here; EndStatisticsEvent will add a
  // phase to it and leave it open.
  iStatEventId = eventId;
  if (name != nullptr) UtilCopyText(acPhaseName, sizeof(acPhaseName), name);
  return 0;
}

int32_t IPCThreadTask::EndStatisticsEvent() {
  if (iStatEventId == 0) return IPC_ERR;
  int32_t eventId = iStatEventId;
  // Cleared before reporting, so a second call, such as the destructor's after an explicit end,
  // finds no event and returns at once.
  iStatEventId = 0;
  // IPC_ERR_SERVER only says that the other side answered with an error; the sub-code tells which
  // one, so that is what gets reported.
  int32_t result = iErrorCode == IPC_ERR_SERVER ? iSubCode : iErrorCode;
  if (iOwnEvent) {
    // Called from the destructor, this virtual call reaches the base version, not an override in a
    // derived task.
    AddCloudIpParam();
    QZDataStatisticsModule::EndEvent(eventId, result, *StatisticsParams(), -1);
  } else {
    int64_t elapsed = static_cast<int64_t>(PlatClockMonotonicMs() - ullStartTick);
    QZDataStatisticsModule::TrackPhase(eventId, iReplacePhase, acPhaseName, elapsed, result, acCloudIp);
  }
  return 0;
}

// Unbinds without reporting anything, so the destructor leaves the event alone.
int32_t IPCThreadTask::ClearStatisticsEvent() {
  iStatEventId = 0;
  return 0;
}

int32_t IPCThreadTask::FetchPeerIp(QZWCOMMHL* requestObject, int32_t commRequestId) {
  // Ids of 0 and below, including the initial -1 of iCommRequestId, stand for no request and leave
  // the address text unchanged.
  if (requestObject != nullptr && commRequestId > 0) {
    requestObject->GetSuccessMessage(commRequestId, nullptr, 0, acCloudIp, sizeof(acCloudIp));
  }
  return 0;
}

int32_t IPCThreadTask::FetchPeerIpFromComm(QZWCOMMUNICATION* comm, int32_t commRequestId) {
  if (comm != nullptr && commRequestId > 0)
    comm->GetSuccessMessage(commRequestId, nullptr, 0, acCloudIp, sizeof(acCloudIp));
  return 0;
}
