/*
 * Runs blocking requests on the handler thread and turns the outcome of each into a result
 * message. The three Run methods share one path: clear the reply, check the precondition, Send,
 * wait in WaitForComm, then ReportResult. The steps talk through iErrorCode and iSubCode, which
 * WaitForComm overwrites on each wait and ReportResult turns into text, so whatever is stored
 * there last is what the requester sees. The cloud-service and find-password paths may send a
 * second time, and the second outcome then replaces the first.
 */
#include "engine/tasks/ipc_base_handler_task.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_time.h"

int32_t IPCBaseHandlerTask::ReportResult() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, -1, -1, nullptr);
}

int32_t IPCBaseHandlerTask::PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                                       const char* extraText) {
  if (iErrorCode == IPC_ERR_SERVER && pContext != nullptr) pContext->BroadcastSessionExpired(iSubCode);
  return IPCThreadTask::PostResult(resultText, type, value, payload, extraText);
}

int32_t IPCBaseHandlerTask::WaitForComm(int32_t commId) {
  RecordQueue* queue = pContext != nullptr ? pContext->GetCommOutQueue(1) : nullptr;
  NotifyEvent* bell = pContext != nullptr ? pContext->GetCommResultBell() : nullptr;
  int32_t value = 0;
  // Woken by the result's arrival. Another thread waiting on the same bell
  // may take a ring meant for this one: looking again every 1 ms keeps the
  // wait no longer than polling would make it.
  iErrorCode = IPCUtils::WaitForTaskResultOn(&value, static_cast<uint32_t>(commId), IPC_HANDLER_WAIT_MS, &reply,
                                             queue, bell, kCommResultRecheckMs);
  iSubCode = value;
  return iErrorCode;
}

int32_t IPCBaseCloudCommandTask::Run() {
  QZMessageClear(&reply);
  iErrorCode = CheckPrecondition();
  if (iErrorCode == 0) {
    iCommRequestId = Send();
    // An id below 1 means nothing was queued, so there is no reply to wait for: OnResponse is
    // skipped and IPC_ERR is reported.
    if (iCommRequestId < 1) {
      iErrorCode = IPC_ERR;
    } else {
      WaitForComm(iCommRequestId);
      // The return value is dropped: an OnResponse that finds a bad reply must store its code in
      // iErrorCode to have it reported.
      OnResponse();
    }
  }
  ReportResult();
  return 0;
}

int32_t IPCBaseCloudOrderCommandTask::PostResultFormatted(int32_t successTextId, int32_t failureTextId,
                                                          int32_t timeoutTextId, int32_t type, int32_t value,
                                                          int64_t payload, const char* extraText) {
  // Starts empty, so that without a context an empty text is posted, not stack content.
  char text[ENGINE_TEXT_BYTES] = {};
  if (pContext != nullptr) {
    pContext->SetResultMessage(text, iErrorCode, iSubCode, successTextId, failureTextId, timeoutTextId, 1);
  }
  return PostResult(text, type, value, payload, extraText);
}

int32_t IPCBaseCloudServiceCommandTask::Run() {
  QZMessageClear(&reply);
  iErrorCode = CheckPrecondition();
  while (iErrorCode == 0) {
    iCommRequestId = Send();
    if (iCommRequestId < 1) {
      iErrorCode = IPC_ERR;
      break;
    }
    WaitForComm(iCommRequestId);
    if (iErrorCode == IPC_ERR_SERVER && (iSubCode == kBizTokenExpired || iSubCode == kBizTokenInvalid)) {
      // With the count at 0, a first -81700 fetches a token, the count becomes 1 and the loop
      // sends again. A second -81700 finds the count at 1, fetches nothing, raises it to 2 and
      // falls through to OnResponse with the -10 still set. A failed token fetch also ends there,
      // with its own code in place of the -10.
      if (iReloginCount < 1 && pContext != nullptr) {
        int32_t subCode = 0;
        iErrorCode = pContext->GetBizToken(&subCode);
        iSubCode = subCode;
      }
      ++iReloginCount;
      if (iErrorCode == 0 && iReloginCount <= 1) continue;  // resend once with the new token
    }
    OnResponse();
    break;
  }
  ReportResult();
  return 0;
}

int32_t IPCBASEFINDPASSWORDTASK::ReadTimespan(int32_t commId) {
  QZWCOMMHL* findPwd = pContext != nullptr ? pContext->GetFindPwdComm() : nullptr;
  if (findPwd == nullptr || findPwd->GetComm() == nullptr) return IPC_ERR;
  std::string value;
  if (findPwd->GetComm()->GetValueString(&value, "timespan", commId, nullptr) != 0) return IPC_ERR;
  UtilCopyText(timeStamp, sizeof(timeStamp), value.c_str());
  return 0;
}

int32_t IPCBASEFINDPASSWORDTASK::Run() {
  QZMessageClear(&reply);
  // Seconds with "000" appended make milliseconds: 1700000000 gives "1700000000000", 13 characters
  // plus the terminator in the 16 bytes. It must be set before Send, which carries it.
  snprintf(timeStamp, sizeof(timeStamp), "%lld000", static_cast<long long>(GetTimeSeconds()));
  iErrorCode = CheckPrecondition();
  if (iErrorCode == 0) {
    iCommRequestId = Send();
    if (iCommRequestId < 1) {
      iErrorCode = IPC_ERR;
    } else {
      WaitForComm(iCommRequestId);
      // The server refuses a request whose time differs too much from its
      // own and sends its time: one resend with it.
      if (iSubCode == -5 && ReadTimespan(iCommRequestId) == 0) {
        // Kept because Send may change the task's codes: when the resend queues nothing, the first
        // refusal is what gets reported.
        int32_t first = iErrorCode;
        int32_t firstSub = iSubCode;
        int32_t again = Send();
        if (again >= 1) {
          // Moves on only for a queued resend, so the id stays that of the request whose outcome
          // the codes hold.
          iCommRequestId = again;
          WaitForComm(again);
        } else {
          iErrorCode = first;
          iSubCode = firstSub;
        }
      }
    }
  }
  ReportResult();
  return 0;
}
