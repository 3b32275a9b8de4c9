// The VMS launch task's steps: start, status polls, the list through the
// launched instance.
#include "engine/tasks/vms/ipc_vms_launch_task.h"

#include <string.h>

#include <vector>

#include "engine/context/enterprise_list_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"
#include "engine/requests/vms/vms_request_table.h"
#include "engine/tasks/ipc_fan_out_task.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// Drives a launch through three chained steps: start, repeated status polls, then the organisation
// list. Send issues the request of the current step, and OnResponse hands its reply to the
// matching reader, which picks the next step or ends with step -1. The request object and id of
// the outstanding request are shared, so a timeout or a stop can withdraw it. The list step may
// re-point the instance object, and bSwitched records that the old address is still owed back.
IPCAppVmsStartLaunchTask::IPCAppVmsStartLaunchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const char* vmsId)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {
  UtilCopyText(acVmsId, sizeof(acVmsId), vmsId != nullptr ? vmsId : "");
}

int32_t IPCAppVmsStartLaunchTask::OnStart() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorVMS:: ##### start launch\n");
  // The launch is bounded by its own status limit and each request's
  // command time-out, not by the task lifetime.
  SetRunOnExecutor(0);
  SetStep(kStepStart);
  return 0;
}

// Returns kNoRequest so that the send methods can end the task and leave in one statement.
int32_t IPCAppVmsStartLaunchTask::Finish(int32_t result, int32_t subCode) {
  iErrorCode = result;
  iSubCode = subCode;
  SetStep(-1);
  return kNoRequest;
}

// A refused id (below 1) is remembered as 0, meaning nothing is pending, while the caller still
// gets the id as it came.
int32_t IPCAppVmsStartLaunchTask::SendOn(QZWCOMMHLCLOUD* object, int32_t commId) {
  pPendingObject = object;
  iPendingComm = commId > 0 ? commId : 0;
  return commId;
}

int32_t IPCAppVmsStartLaunchTask::Send(int32_t step) {
  QZWCOMMHLCLOUD* rest = pContext != nullptr ? pContext->GetVmsRestComm() : nullptr;
  if (step == kStepStart) {
    if (rest == nullptr || pContext->SyncVmsSession(rest) != IPC_OK) return Finish(IPC_ERR, 0);
    return SendOn(rest, rest->StartLaunch(acVmsId, CommAnswerQueue()));
  }
  if (step == kStepStatus) return SendStatus();
  if (step == kStepList) return SendList();
  return Finish(IPC_ERR, 0);
}

// The first pass only starts both clocks and sends nothing. With that pass at 1000 ms, a pass at
// 6000 still waits, one at 6001 sends, and one at 181001 ends the launch with -20002.
int32_t IPCAppVmsStartLaunchTask::SendStatus() {
  uint64_t now = PlatClockMonotonicMs();
  if (!bPolling) {
    bPolling = true;
    ullFirstStatusMs = ullLastStatusMs = now;
    return kNoRequest;
  }
  if (now - ullFirstStatusMs > (uint64_t)kLaunchLimitMs) return Finish(IPC_ERR_SERVER, kLaunchTooLong);
  if (now - ullLastStatusMs <= (uint64_t)kPollIntervalMs) return kNoRequest;
  ullLastStatusMs = now;
  QZWCOMMHLCLOUD* rest = pContext->GetVmsRestComm();
  if (rest == nullptr || pContext->SyncVmsSession(rest) != IPC_OK) return Finish(IPC_ERR, 0);
  return SendOn(rest, rest->GetLaunchStatus(acVmsId, CommAnswerQueue()));
}

int32_t IPCAppVmsStartLaunchTask::SendList() {
  QZWCOMMHLCLOUD* object = pContext->GetVmsRestComm();
  if (!sVmsCloudUrl.empty()) {
    object = pContext->GetVmsInstanceComm();
    if (object == nullptr) return Finish(IPC_ERR, 0);
    // The old host and port must be read before SetHostFromReply replaces them. An empty saved
    // host tells PutInstanceBack that there is no address to restore.
    if (object->GetHost(acSavedHost) != 0) acSavedHost[0] = '\0';
    iSavedPort = object->GetPort();
    if (object->SetHostFromReply(sVmsCloudUrl.c_str(), pContext->GetRegionalCloudHosts()) != 0) {
      // Not an https address of an allowed host: the account's session
      // never follows it.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorVMS:: launched instance address refused\n");
      return Finish(IPC_ERR, 0);
    }
    // Set only once the new address is accepted, so from here on each exit must either restore the
    // old one or adopt the new one.
    bSwitched = true;
  }
  char prefix[VMS_PATH_BYTES];
  if (object == nullptr || pContext->SyncVmsSession(object) != IPC_OK ||
      QZWCOMMHLCLOUD::FormatVmsForwardPrefix(prefix, sizeof(prefix), acVmsId) != 0) {
    PutInstanceBack();
    return Finish(IPC_ERR, 0);
  }
  return SendOn(object, object->GetUserVmsList(CommAnswerQueue(), prefix));
}

// May be called repeatedly: clearing bSwitched turns later calls into no-ops, which lets both the
// list step and OnStop call it.
void IPCAppVmsStartLaunchTask::PutInstanceBack() {
  if (!bSwitched) return;
  QZWCOMMHLCLOUD* instance = pContext->GetVmsInstanceComm();
  if (instance != nullptr && acSavedHost[0] != '\0') instance->SetServer(acSavedHost, iSavedPort, "");
  bSwitched = false;
}

int32_t IPCAppVmsStartLaunchTask::OnResponse(int32_t step) {
  // After a time-out the request is still outstanding, so it is withdrawn here. Clearing the id
  // then keeps OnStop from withdrawing it again.
  if (iErrorCode == IPC_ERR_TIMEOUT) IPCWithdrawCommRequest(pContext, pPendingObject, iPendingComm);
  iPendingComm = 0;
  if (step == kStepStart) {
    ReadStart();
  } else if (step == kStepStatus) {
    ReadStatus();
  } else {
    ReadList();
  }
  return 0;
}

void IPCAppVmsStartLaunchTask::ReadStart() {
  // A request that failed on its way (a refusal, a lapsed session, no
  // answer) keeps its own result: the session check needs the refusal.
  if (iErrorCode != IPC_OK) {
    SetStep(-1);
    return;
  }
  int32_t code = 0;
  int32_t read = pPendingObject->OnStartLaunch(iCommRequestId, &code);
  if (read != 0) {
    Finish(read, code);
  } else if (code != 0) {
    Finish(IPC_ERR_SERVER, code);
  } else {
    SetStep(kStepStatus);
  }
}

void IPCAppVmsStartLaunchTask::ReadStatus() {
  if (iErrorCode != IPC_OK) {
    SetStep(-1);
    return;
  }
  int32_t status = -1;
  int32_t code = 0;
  std::string url;
  int32_t read = pPendingObject->OnGetLaunchStatus(iCommRequestId, &status, &code, &url);
  if (status == QZW_VMS_LAUNCH_FAILED) {
    Finish(IPC_ERR_SERVER, code);
  } else if (read != 0) {
    Finish(read, code);
  } else if (status == QZW_VMS_LAUNCHING) {
    // Choosing the same step again brings control back to SendStatus, where the interval check
    // holds back the next query.
    SetStep(kStepStatus);
  } else if (status == QZW_VMS_LAUNCH_READY) {
    sVmsCloudUrl = url;
    SetStep(kStepList);
  } else {
    SetStep(-1);
  }
}

void IPCAppVmsStartLaunchTask::ReadList() {
  QZArrayList<QZWEnterprises_s> list;
  pPendingObject->OnGetUserVmsList(iCommRequestId, &list);
  EnterpriseListContext* enterprises = pContext->GetEnterpriseListContext();
  if (iErrorCode == IPC_OK && list.Count() == 1 && enterprises != nullptr) {
    enterprises->SetCurrentEnterprise(*list.Get(0), sVmsCloudUrl.c_str());
    // The instance stays the family's address: nothing is put back.
    if (bSwitched) pContext->SetVmsInstanceCurrent(true);
    // Cleared so that the PutInstanceBack in OnStop does not undo the address just adopted.
    bSwitched = false;
  } else {
    PutInstanceBack();
  }
  SetStep(-1);
}

int32_t IPCAppVmsStartLaunchTask::OnStop() {
  IPCWithdrawCommRequest(pContext, pPendingObject, iPendingComm);
  iPendingComm = 0;
  // Covers a task stopped after the list request went out but before ReadList settled the address.
  PutInstanceBack();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorVMS:: ##### start launch end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}
