// The log clearing, log download and log page tasks.
#include "engine/tasks/system_storage/ipc_system_log_tasks.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Three executor-thread tasks share one single-request shape: OnStart sets the ask step, Send
// issues the request on the answer queue and the device's route, OnResponse takes the answer and
// ends the steps with SetStep(-1), and OnStop posts the result. The outcome passes between them in
// iErrorCode and iSubCode. Clearing needs nothing but that outcome, the download holds its address
// text in the task until OnStop, and the page read puts its lines into the device model under the
// device-list lock.
enum { kLogStepAsk = 11 };

}  // namespace

// The page task copies sizeof(query) bytes out of record.caller, so a larger query would read past
// that field.
static_assert(sizeof(QZWLogQuery_s) <= sizeof(QZWLogPage_s::caller), "the query is the page record's first words");

// ---- clean ----

IPCAppDevCleanLogTask::IPCAppDevCleanLogTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                             int32_t listType)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {}

int32_t IPCAppDevCleanLogTask::OnStart() { return SetStep(kLogStepAsk); }

int32_t IPCAppDevCleanLogTask::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->CleanSyslog(CommAnswerQueue(), Route()) : IPC_ERR;
}

// The answer carries nothing to read, so success and failure end the same way with iErrorCode as
// it stands.
int32_t IPCAppDevCleanLogTask::OnResponse(int32_t) { return SetStep(-1); }

int32_t IPCAppDevCleanLogTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }

// ---- download ----

IPCAppDevDownloadLogTask::IPCAppDevDownloadLogTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   IPCDEVICE* device, int32_t listType, int32_t s, int32_t e,
                                                   int32_t t, char* caller)
    : IPCSystemExecutorTask(outRequestId, context, device, listType),
      startTime(s),
      endTime(e),
      type(t),
      callerUrl(caller) {}

int32_t IPCAppDevDownloadLogTask::OnStart() { return SetStep(kLogStepAsk); }

int32_t IPCAppDevDownloadLogTask::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->DownloadLogs(startTime, endTime, type, CommAnswerQueue(), Route()) : IPC_ERR;
}

int32_t IPCAppDevDownloadLogTask::OnResponse(int32_t) {
  // After a failed request there is no answer to read, and url keeps the empty text it was
  // initialised with.
  if (iErrorCode == IPC_OK) {
    char read[QZW_LOG_URL_SIZE] = "";
    iSubCode = Requests()->OnGetDownloadUrl(iCommRequestId, read);
    // The terminator is forced so that the text handed to the caller ends within the buffer,
    // whatever was read.
    read[sizeof(read) - 1] = '\0';
    memcpy(url, read, sizeof(url));
    // An answer without its address is the task's failure.
    if (iSubCode != 0) iErrorCode = IPC_ERR;
  }
  return SetStep(-1);
}

int32_t IPCAppDevDownloadLogTask::OnStop() {
  // This runs after a failure too, and copies all QZW_LOG_URL_SIZE bytes however short the text
  // is; a null buffer skips the copy.
  if (callerUrl != nullptr) memcpy(callerUrl, url, sizeof(url));
  return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr);
}

// ---- one page ----

IPCAppDevGetDeviceLogTask::IPCAppDevGetDeviceLogTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     IPCDEVICE* device, int32_t listType, const QZWLogPage_s& r)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), record(r) {
  memcpy(&query, record.caller, sizeof(query));
}

int32_t IPCAppDevGetDeviceLogTask::OnStart() { return SetStep(kLogStepAsk); }

int32_t IPCAppDevGetDeviceLogTask::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->ReadLogs(&query, CommAnswerQueue(), Route()) : IPC_ERR;
}

int32_t IPCAppDevGetDeviceLogTask::OnResponse(int32_t) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  // A fresh page: only the caller's query words are kept.
  QZWLogPage_s page;
  // Zeroed first, so that entries the answer does not fill reach the device model as zeros and not
  // as stack contents.
  memset(&page, 0, sizeof(page));
  memcpy(page.caller, record.caller, sizeof(page.caller));
  iSubCode = Requests()->OnReadLogs(iCommRequestId, &page, query.pageNum);
  // A page that did not read is the task's failure, and replaces nothing.
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // The answer is already parsed here, so the lock is held just for the store.
  if (LockList()) {
    pDevice->SetDeviceLog(&page);
    UnlockList();
  }
  return SetStep(-1);
}

int32_t IPCAppDevGetDeviceLogTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }
